#include "engine/PlayerProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestInstruments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>

// The message thread working on a processor while another thread renders
// through processBlock, as a device would. Meant for ThreadSanitizer: any
// plain field shared between the two shows up as a race there. Everywhere it
// checks that the rendering thread allocates nothing and that no thread but
// the message thread frees an instrument or a pad.
namespace kzr
{
namespace
{
    thread_local bool offMessageThread = false;

    struct FreedCounts
    {
        std::atomic<int> total{0};
        std::atomic<int> offMessageThread{0};
    };

    template <typename T>
    std::shared_ptr<const T> tracked (std::shared_ptr<const T> original, FreedCounts& freed)
    {
        return std::shared_ptr<const T> (new T (*original),
                                         [&freed] (const T* p)
                                         {
                                             if (offMessageThread)
                                                 ++freed.offMessageThread;
                                             ++freed.total;
                                             delete p;
                                         });
    }

    std::shared_ptr<const PadFile> padOf (int frames)
    {
        auto pad = std::make_shared<PadFile>();
        pad->sample.allocate (SampleData::Format::int16, 2, frames);
        for (size_t i = 0; i < pad->sample.int16Data.size(); ++i)
            pad->sample.int16Data[i] = (std::int16_t) ((i * 37) % 2000);
        return pad;
    }

    void setReal (juce::RangedAudioParameter* p, float value)
    {
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    struct RenderingThread
    {
        explicit RenderingThread (PlayerProcessor& p)
            : processor (p)
            , thread ([this] { run(); })
        {
        }

        ~RenderingThread() { stopAndJoin(); }

        void stopAndJoin()
        {
            keepGoing = false;
            if (thread.joinable())
                thread.join();
        }

        void run()
        {
            offMessageThread = true;
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (256);
            test::AllocationScope scope (true);

            for (int block = 0; keepGoing || block < 50; ++block)
            {
                midi.clear();
                const int note = 48 + block % 24;
                midi.addEvent (juce::MidiMessage::noteOn (1 + block % 3, note, (juce::uint8) 100), block % 256);
                midi.addEvent (juce::MidiMessage::noteOff (1 + block % 3, note), (block * 7) % 256);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 2 == 0 ? 127 : 0), 3);
                midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 97) % 16384), 5);
                processor.processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (!std::isfinite (buffer.getSample (c, i)))
                            ++notFinite;
                ++blocks;
            }

            allocations = scope.count();
        }

        PlayerProcessor& processor;
        std::atomic<bool> keepGoing{true};
        std::atomic<int> blocks{0};
        std::atomic<int> notFinite{0};
        std::atomic<std::int64_t> allocations{0};
        std::thread thread;
    };

    // Renders one block at a time when the message thread asks. Asking and
    // answering use relaxed atomics only, so the stepping itself orders
    // nothing between the threads: whatever ThreadSanitizer accepts is
    // ordered by the engine's own hand-over.
    struct SteppedRenderer
    {
        explicit SteppedRenderer (PlayerProcessor& p)
            : processor (p)
            , thread ([this] { run(); })
        {
        }

        ~SteppedRenderer()
        {
            quit.store (true, std::memory_order_relaxed);
            thread.join();
        }

        // Message thread: one block, with a note-on for layer 0's channel
        // at its start when asked; returns once it is rendered.
        void renderBlock (bool withNoteOn = false)
        {
            noteOnNext.store (withNoteOn, std::memory_order_relaxed);
            const int target = requested.load (std::memory_order_relaxed) + 1;
            requested.store (target, std::memory_order_relaxed);
            while (done.load (std::memory_order_relaxed) < target)
                std::this_thread::yield();
        }

        void run()
        {
            offMessageThread = true;
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (256);
            test::AllocationScope scope (true);

            int rendered = 0;
            while (!quit.load (std::memory_order_relaxed))
            {
                if (requested.load (std::memory_order_relaxed) == rendered)
                {
                    std::this_thread::yield();
                    continue;
                }
                midi.clear();
                if (noteOnNext.load (std::memory_order_relaxed))
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                processor.processBlock (buffer, midi);
                peak.store (std::max (peak.load (std::memory_order_relaxed), buffer.getMagnitude (0, 256)),
                            std::memory_order_relaxed);
                allocations.store (scope.count(), std::memory_order_relaxed);
                done.store (++rendered, std::memory_order_relaxed);
            }
        }

        PlayerProcessor& processor;
        std::atomic<int> requested{0}, done{0};
        std::atomic<bool> noteOnNext{false}, quit{false};
        std::atomic<float> peak{0.0f};
        std::atomic<std::int64_t> allocations{0};
        std::thread thread;
    };
} // namespace

TEST (ThreadedRendering, MessageThreadWorksWhileBlocksRender)
{
    FreedCounts freedInstruments, freedPads;
    auto base = test::loopedSineInstrument (220.0, 48000.0, 48000);

    {
        PlayerProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        RenderingThread audio (processor);
        auto& engine = processor.engine;
        auto& params = processor.parameters;
        const auto start = juce::Time::getMillisecondCounter();
        std::uint32_t seenClip = 0;
        float meters = 0.0f;

        for (int i = 0; i < 400; ++i)
        {
            const int layer = i % limits::layerCount;
            engine.setLayerInstrument (layer, i % 7 == 6 ? nullptr : tracked (base, freedInstruments));

            if (i % 5 == 0)
                engine.setAuditionInstrument (i % 10 == 0 ? tracked (base, freedInstruments) : nullptr);
            engine.events.auditionNote (60 + i % 12, i % 2 == 0);
            engine.noteOn (40 + i % 40, 90, 1);
            engine.noteOff (40 + (i + 20) % 40, 1);

            if (i % 9 == 0)
                engine.padPlayer.play (i % 18 == 0 ? tracked (padOf (4000), freedPads) : nullptr, i % 12);

            auto& lp = params.layers[(size_t) layer];
            setReal (lp.volume, (float) (i % 12) - 6.0f);
            setReal (lp.tune, (float) (i % 49) - 24.0f);
            setReal (lp.enabled, i % 4 != 0 ? 1.0f : 0.0f);
            setReal (lp.solo, i % 13 == 0 ? 1.0f : 0.0f);
            setReal (lp.mute, i % 11 == 0 ? 1.0f : 0.0f);
            setReal (lp.midich, (float) (i % 17));
            setReal (lp.vibe, (float) (i % 100));
            setReal (lp.comp, (float) (i % 100));
            setReal (params.master_limiter, i % 3 == 0 ? 0.0f : 1.0f);
            setReal (params.transpose, (float) (i % 25) - 12.0f);
            processor.syncParametersToEngine();

            // The timers' work, with clocks far enough ahead that the collector
            // and the pool let go of whatever they may.
            const auto now = start + 30000u + (std::uint32_t) i * 1000u;
            engine.fadeCollector.collect (now);
            engine.releasePool.releaseExpired (now);

            // What the screens read.
            engine.clippedSince (seenClip);
            meters += engine.masterLevel[0] + engine.layers[(size_t) layer]->level[1];
            meters += (float) engine.layers[(size_t) layer]->activeVoices;
            meters += (float) engine.padPlayer.currentKey.load();

            std::this_thread::yield();
        }

        audio.stopAndJoin();
        EXPECT_GE (audio.blocks.load(), 50);
        EXPECT_EQ (audio.allocations.load(), 0);
        EXPECT_EQ (audio.notFinite.load(), 0);
        EXPECT_TRUE (std::isfinite (meters));
    }

    EXPECT_GT (freedInstruments.total.load(), 0);
    EXPECT_EQ (freedInstruments.offMessageThread.load(), 0);
    EXPECT_GT (freedPads.total.load(), 0);
    EXPECT_EQ (freedPads.offMessageThread.load(), 0);
}

// A replaced instrument may be freed only on a view of the hand-over taken
// in one piece from one slice. Here the slices in which the old voice plays
// its last samples run right after the collector (or the pool's guard for
// the audition) has looked, before it decides. Deciding from that look keeps
// the instrument one more round; a decision that paired the look's
// acknowledgement with a count read afterwards would free it with the
// voice's last reads unordered before the free (ThreadSanitizer reports it;
// the counts below catch it without).
TEST (ThreadedRendering, OldVoicesEndingBetweenTheLookAndTheDecisionKeepTheInstrument)
{
    for (const bool audition : {false, true})
    {
        SCOPED_TRACE (audition ? "audition layer" : "layer 1");
        FreedCounts freed;
        auto base = test::loopedSineInstrument (220.0, 48000.0, 48000);

        {
            PlayerProcessor processor;
            processor.prepareToPlay (48000.0, 256);
            auto& engine = processor.engine;
            setReal (processor.parameters.layers[0].enabled, 1.0f);
            setReal (processor.parameters.layers[0].midich, 0.0f);
            processor.syncParametersToEngine();
            auto& layer = audition ? *engine.auditionLayer : *engine.layers[0];

            if (audition)
            {
                engine.setAuditionInstrument (tracked (base, freed));
                engine.events.auditionNote (60, true);
            }
            else
            {
                engine.setLayerInstrument (0, tracked (base, freed));
            }

            const auto start = juce::Time::getMillisecondCounter();
            SteppedRenderer renderer (processor);
            renderer.renderBlock (!audition);
            renderer.renderBlock();
            ASSERT_GT (renderer.peak.load (std::memory_order_relaxed), 0.01f) << "the old voice sounds";

            // Replaced while its voice still plays; the next slice takes the
            // replacement and counts the old voice.
            if (audition)
                engine.setAuditionInstrument (tracked (base, freed));
            else
                engine.setLayerInstrument (0, tracked (base, freed));
            renderer.renderBlock();
            ASSERT_EQ (layer.previousInstrumentVoices.load(), 1);

            int blocksInBetween = 0;
            layer.onHandOverRead = [&]
            {
                layer.forceRelease.store (true);
                while (layer.previousInstrumentVoices.load() > 0 && blocksInBetween < 20)
                {
                    renderer.renderBlock();
                    ++blocksInBetween;
                }
            };

            const auto later = start + 60000u;
            if (!audition)
                engine.fadeCollector.collect (later);
            engine.releasePool.releaseExpired (later);
            layer.onHandOverRead = nullptr;

            ASSERT_GT (blocksInBetween, 0) << "the decision looked at the hand-over";
            EXPECT_EQ (layer.previousInstrumentVoices.load(), 0) << "the old voice ended in between";
            EXPECT_EQ (freed.total.load(), 0) << "freed on a look taken before the old voice's last slice";

            // The next round sees the slice that ended the voice, and only then lets go.
            if (!audition)
                engine.fadeCollector.collect (later + 250u);
            engine.releasePool.releaseExpired (later + 250u);
            EXPECT_EQ (freed.total.load(), 1);
            EXPECT_EQ (freed.offMessageThread.load(), 0);

            renderer.renderBlock();
            EXPECT_EQ (renderer.allocations.load(), 0);
        }
    }
}

// A sound server that goes away and comes back, again and again, while the
// message thread replaces layer instruments and pads, plays keys and does the
// timers' work. Blocks render under the processor's callback lock, as the
// device's player renders them; a stop takes that lock on a thread of its own,
// as a server's shut-down reaches the program on the client's thread; a start
// runs where the program starts a device, on the message thread: here on the
// thread that holds `messageThread`. The threads pace each other through
// relaxed atomics only, so whatever ThreadSanitizer accepts is ordered by the
// engine and by the locks a device takes. Every replaced instrument must be
// freed, only on the message thread, and nothing from before a stop (a voice,
// a held note, a key pressed while stopped) may sound in the first block after
// the start.
TEST (ThreadedRendering, DeviceStopsAndStartsWhileInstrumentsAndPadsAreReplaced)
{
    constexpr int restarts = 150;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    SCOPED_TRACE ("random seed " + std::to_string (seed));

    FreedCounts freedInstruments, freedPads;
    int madeInstruments = 0, madePads = 0;
    auto base = test::loopedSineInstrument (220.0, rate, 4800);

    {
        PlayerProcessor processor;
        auto& engine = processor.engine;
        // The pads play and read their files, at a level that adds nothing.
        setReal (processor.parameters.pads_volume, -40.0f);
        processor.prepareToPlay (rate, blockSize);

        const juce::CriticalSection& callbackLock = processor.getCallbackLock();
        std::mutex messageThread;
        // Guarded by callbackLock: whether the device calls back, and how
        // often it started.
        bool running = true;
        int starts = 0;

        constexpr auto relaxed = std::memory_order_relaxed;
        std::atomic<int> blocks{0}, handOvers{0};
        std::atomic<bool> deviceDone{false}, quit{false};
        std::atomic<int> soundingBlocks{0}, soundingFirstBlocks{0}, notFinite{0};
        std::atomic<std::int64_t> allocations{0};

        std::thread rendering (
            [&]
            {
                offMessageThread = true;
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                midi.ensureSize (256);
                int startsSeen = 0;
                test::AllocationScope scope (true);

                for (int block = 0; !quit.load (relaxed); ++block)
                {
                    {
                        const juce::ScopedLock sl (callbackLock);
                        if (running)
                        {
                            // The first block after a start brings no note of its own.
                            const bool firstAfterStart = startsSeen != starts;
                            startsSeen = starts;
                            midi.clear();
                            if (!firstAfterStart)
                            {
                                const int note = 48 + block % 24;
                                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100),
                                               block % blockSize);
                                midi.addEvent (juce::MidiMessage::noteOff (1, note - 7), (block * 7) % blockSize);
                                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 5 < 3 ? 127 : 0), 3);
                            }
                            processor.processBlock (buffer, midi);

                            const float peak =
                                std::max (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
                            if (!std::isfinite (peak))
                                notFinite.fetch_add (1, relaxed);
                            if (peak > 0.01f)
                                soundingBlocks.fetch_add (1, relaxed);
                            if (firstAfterStart && peak != 0.0f)
                                soundingFirstBlocks.fetch_add (1, relaxed);
                            blocks.fetch_add (1, relaxed);
                        }
                    }
                    std::this_thread::yield();
                }
                allocations.store (scope.count(), relaxed);
            });

        std::thread device (
            [&]
            {
                offMessageThread = true;
                juce::Random random (seed);

                for (int i = 0; i < restarts; ++i)
                {
                    const int renderedBy = blocks.load (relaxed) + 1 + random.nextInt (8);
                    while (blocks.load (relaxed) < renderedBy)
                        std::this_thread::yield();
                    {
                        const juce::ScopedLock sl (callbackLock);
                        running = false;
                        processor.releaseResources();
                    }

                    const int handedOverBy = handOvers.load (relaxed) + 1 + random.nextInt (4);
                    while (handOvers.load (relaxed) < handedOverBy)
                        std::this_thread::yield();
                    if (i == restarts - 1)
                        break; // it ends stopped

                    const std::lock_guard<std::mutex> onMessageThread (messageThread);
                    const juce::ScopedLock sl (callbackLock);
                    processor.prepareToPlay (rate, blockSize);
                    running = true;
                    ++starts;
                }
                deviceDone.store (true, relaxed);
            });

        // The message thread, with clocks far enough ahead that the collector
        // and the pool let go of whatever they may.
        auto clock = juce::Time::getMillisecondCounter() + 30000u;
        for (int i = 0; !deviceDone.load (relaxed); ++i)
        {
            {
                const std::lock_guard<std::mutex> onMessageThread (messageThread);
                const bool empties = i % 11 == 10;
                engine.setLayerInstrument (i % limits::layerCount,
                                           empties ? nullptr : tracked (base, freedInstruments));
                madeInstruments += empties ? 0 : 1;

                if (i % 3 == 0)
                {
                    const bool stops = i % 9 == 0;
                    engine.padPlayer.play (stops ? nullptr : tracked (padOf (4000), freedPads), stops ? -1 : i % 12);
                    madePads += stops ? 0 : 1;
                }

                // A key pressed while no device runs is forgotten at the start.
                if (!engine.isPrepared())
                    engine.noteOn (40 + i % 40, 100, 1);

                clock += 1000u;
                engine.fadeCollector.collect (clock);
                engine.releasePool.releaseExpired (clock);
            }
            handOvers.fetch_add (1, relaxed);
            std::this_thread::yield();
        }

        device.join();
        quit.store (true, relaxed);
        rendering.join();

        EXPECT_GT (soundingBlocks.load(), 0) << "the notes sounded while the device ran";
        EXPECT_EQ (soundingFirstBlocks.load(), 0) << "something from before a stop sounded after the start";
        EXPECT_EQ (notFinite.load(), 0);
        EXPECT_EQ (allocations.load(), 0);

        // Stopped: whatever waits in the hand-over goes at the next look.
        clock += 60000u;
        engine.fadeCollector.collect (clock);
        engine.releasePool.releaseExpired (clock);
        const auto playing = std::count_if (engine.instruments.begin(), engine.instruments.end(),
                                            [] (const auto& instrument) { return instrument != nullptr; });
        EXPECT_EQ (freedInstruments.total.load(), madeInstruments - (int) playing)
            << "replaced instruments still kept while no device runs";
    }

    EXPECT_EQ (freedInstruments.total.load(), madeInstruments);
    EXPECT_EQ (freedInstruments.offMessageThread.load(), 0);
    EXPECT_EQ (freedPads.total.load(), madePads);
    EXPECT_EQ (freedPads.offMessageThread.load(), 0);
}
} // namespace kzr
