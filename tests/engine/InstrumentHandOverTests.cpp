#include "EngineRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The hand-over between the message thread and the audio thread. Run under
// AddressSanitizer these tests catch any read of a released instrument: the
// test keeps only weak references, so the engine holds the last ones.
namespace kzr
{
namespace
{
    using test::EngineRig;

    // The message thread's two timers, driven by hand with a clock the test
    // advances while the audio keeps rendering.
    struct Timers
    {
        explicit Timers (AudioEngine& e)
            : engine (e)
        {
        }

        // Renders `seconds` of audio while the clock moves the same way, the
        // collector looking every 250 ms and the pool every 1000 ms.
        void run (EngineRig& rig, double seconds)
        {
            const int slicesPerTick = (int) (0.25 * EngineRig::rate / EngineRig::slice);
            const int ticks = (int) (seconds / 0.25);
            for (int t = 0; t < ticks; ++t)
            {
                for (int s = 0; s < slicesPerTick; ++s)
                    rig.render();
                tick();
            }
        }

        void tick()
        {
            elapsedMs += 250;
            engine.fadeCollector.collect (now());
            if (elapsedMs % 1000 == 0)
                engine.releasePool.releaseExpired (now());
        }

        std::uint32_t now() const { return start + elapsedMs; }

        AudioEngine& engine;
        const std::uint32_t start = juce::Time::getMillisecondCounter();
        std::uint32_t elapsedMs = 0;
    };

    // Gives the engine the only reference; the test keeps a weak one to watch.
    std::weak_ptr<const Instrument> handOverOnly (AudioEngine& engine, int layer,
                                                  std::shared_ptr<const Instrument> instrument)
    {
        std::weak_ptr<const Instrument> watch = instrument;
        if (layer == limits::auditionLayerIndex)
            engine.setAuditionInstrument (std::move (instrument));
        else
            engine.setLayerInstrument (layer, std::move (instrument));
        return watch;
    }

    int waitingFor (const AudioEngine& engine)
    {
        const juce::ScopedLock sl (engine.fadingLock);
        return (int) engine.fadingInstruments.size();
    }

    TEST (InstrumentHandOver, ReplacedLayerInstrumentLivesUntilItsPedalHeldVoiceEnds)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        Timers timers (engine);
        const auto old = handOverOnly (engine, 0, test::heldTone (300.0, 0.05f));

        rig.render ({test::keyDown (60), test::pedal (true)});
        rig.render ({test::keyUp (60)});
        ASSERT_EQ (engine.layers[0]->activeVoices, 1);

        // Nothing but the engine holds the old instrument now.
        engine.setLayerInstrument (0, test::heldTone (500.0));

        // The audio thread has not seen the switch yet: the counts still say no
        // old voice, which must not send the instrument away.
        timers.tick();
        timers.tick();
        timers.tick();
        timers.tick();
        ASSERT_EQ (waitingFor (engine), 1);
        EXPECT_FALSE (old.expired());

        // Seconds of the held voice; well past the pool's two seconds and the
        // collector's twenty (the voice is still held, so it is not cut).
        timers.run (rig, 25.0);
        EXPECT_FALSE (old.expired());
        EXPECT_EQ (engine.layers[0]->previousInstrumentVoices, 1);
        EXPECT_GT (rig.output.getMagnitude (0, EngineRig::slice), 0.01f);

        // Pedal up: the voice ends, then the instrument goes to the pool and,
        // two seconds later, away.
        rig.render ({test::pedal (false)});
        timers.run (rig, 0.5);
        EXPECT_EQ (waitingFor (engine), 0);
        EXPECT_EQ (engine.releasePool.size(), 1);
        timers.run (rig, 2.5);
        EXPECT_TRUE (old.expired());
        EXPECT_EQ (rig.allocations, 0);
    }

    TEST (InstrumentHandOver, ReplacedAuditionInstrumentLivesUntilItsVoicesEnd)
    {
        struct Case
        {
            const char* name;
            bool stopWithNull;
        };

        for (const auto& c :
             {Case{"replaced while a note is held", false}, Case{"stopped during a long release", true}})
        {
            SCOPED_TRACE (c.name);
            EngineRig rig;
            auto& engine = rig.engine;
            Timers timers (engine);
            const auto old = handOverOnly (engine, limits::auditionLayerIndex, test::heldTone (300.0, 8.0f));

            rig.render ({test::auditionKey (60, true)});
            engine.setAuditionInstrument (c.stopWithNull ? nullptr : test::heldTone (500.0));

            // Before the audio thread has rendered, and for seconds after it,
            // the pool keeps the instrument its voice still plays.
            engine.releasePool.releaseExpired (timers.now() + 5000);
            EXPECT_FALSE (old.expired());
            timers.run (rig, 3.0);
            EXPECT_FALSE (old.expired());
            EXPECT_GT (engine.auditionLayer->previousInstrumentVoices, 0);

            if (!c.stopWithNull)
                rig.render ({test::auditionKey (60, false)});

            timers.run (rig, 12.0);
            EXPECT_EQ (engine.auditionLayer->activeVoices, 0);
            EXPECT_TRUE (old.expired());
            EXPECT_EQ (rig.allocations, 0);
        }
    }

    TEST (InstrumentHandOver, SameInstrumentAgainAddsNothing)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        const auto tone = test::heldTone (300.0);
        engine.setLayerInstrument (2, tone);
        engine.setLayerInstrument (2, tone);

        EXPECT_EQ (waitingFor (engine), 0);
        EXPECT_EQ (engine.layers[2]->publishedInstrument.load(), tone.get());
    }

    TEST (InstrumentHandOver, InstrumentWithoutRegionsPublishesNothing)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        const auto empty = test::makeInstrument ({test::sineSample (300.0, EngineRig::rate, 4800)}, {});
        engine.setLayerInstrument (1, empty);

        EXPECT_EQ (engine.instruments[1], empty);
        EXPECT_EQ (engine.layers[1]->publishedInstrument.load(), nullptr);
        rig.render ({test::keyDown (60)});
        EXPECT_EQ (engine.layers[1]->activeVoices, 0);
    }

    TEST (InstrumentHandOver, EmptiedLayerFinishesItsNotesThenReleasesTheInstrument)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        Timers timers (engine);
        const auto old = handOverOnly (engine, 0, test::heldTone (300.0, 0.5f));
        rig.render ({test::keyDown (60)});
        rig.render ({test::keyUp (60)});

        engine.setLayerInstrument (0, nullptr);
        timers.run (rig, 0.25);
        EXPECT_EQ (waitingFor (engine), 1) << "its release still sounds";
        timers.run (rig, 0.5);
        EXPECT_EQ (waitingFor (engine), 0);
        EXPECT_FALSE (old.expired()) << "younger than two seconds in the pool";
        timers.run (rig, 2.5);
        EXPECT_TRUE (old.expired());
        EXPECT_EQ (rig.allocations, 0);
    }

    TEST (InstrumentHandOver, PilingReplacementsCutTheOldVoices)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        Timers timers (engine);
        engine.setLayerInstrument (0, test::heldTone (300.0));
        rig.render ({test::keyDown (60)});

        // Each replacement while the key stays down.
        for (int i = 0; i < 5; ++i)
        {
            engine.setLayerInstrument (0, test::heldTone (310.0 + 10.0 * i));
            rig.render();
            rig.render ({test::keyDown (61 + i)});
            if (i < 3)
            {
                timers.tick();
                EXPECT_EQ (engine.layers[0]->forceRelease.load(), false) << i;
            }
        }

        timers.tick();
        EXPECT_TRUE (engine.layers[0]->forceRelease.load());
        rig.render();
        EXPECT_EQ (engine.layers[0]->heldPreviousInstrumentVoices, 0);
        timers.run (rig, 0.5);
        EXPECT_EQ (waitingFor (engine), 0);
        EXPECT_EQ (engine.layers[0]->activeVoices, 1) << "the newest note plays on";
        EXPECT_EQ (rig.allocations, 0);
    }

    TEST (InstrumentHandOver, VoicesHangingInALongReleaseAreCutAfterTwentySeconds)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        Timers timers (engine);
        engine.setLayerInstrument (0, test::heldTone (300.0, 60.0f));
        rig.render ({test::keyDown (60)});
        rig.render ({test::keyUp (60)});
        engine.setLayerInstrument (0, test::heldTone (500.0));

        timers.run (rig, 19.5);
        EXPECT_EQ (waitingFor (engine), 1);
        EXPECT_GT (engine.layers[0]->previousInstrumentVoices, 0);
        timers.run (rig, 1.0);
        EXPECT_EQ (engine.layers[0]->previousInstrumentVoices, 0);
        EXPECT_EQ (waitingFor (engine), 0);
        EXPECT_EQ (rig.allocations, 0);
    }

    TEST (InstrumentHandOver, InstrumentHeldElsewhereStaysInThePool)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        Timers timers (engine);
        auto cached = test::heldTone (300.0);
        engine.setLayerInstrument (0, cached);
        engine.setLayerInstrument (0, nullptr);

        timers.run (rig, 4.0);
        EXPECT_EQ (engine.releasePool.size(), 1);
        std::weak_ptr<const Instrument> watch = cached;
        cached.reset();
        timers.run (rig, 1.0);
        EXPECT_TRUE (watch.expired());
        EXPECT_EQ (rig.allocations, 0);
    }

    // No device renders the engine (never opened, or lost): a replaced
    // instrument has no voice and no slice that could read it, so it goes,
    // however many replacements come. A prepared engine still waits for
    // the audio thread as usual.
    TEST (InstrumentHandOver, ReplacedWhileNoDeviceRendersIsFreed)
    {
        constexpr int replacements = 20;

        struct Case
        {
            const char* name;
            bool everPrepared; // the device ran, then stopped
        };

        for (const auto& c : {Case{"device never opened", false}, Case{"device stopped", true}})
        {
            SCOPED_TRACE (c.name);
            AudioEngine engine;
            Timers timers (engine);
            if (c.everPrepared)
            {
                engine.prepare (EngineRig::rate, EngineRig::slice);
                juce::AudioBuffer<float> output (2, EngineRig::slice);
                engine.setLayerInstrument (0, test::heldTone (300.0, 4.0f));
                engine.noteOn (60, 100, 1);
                const int count = engine.collectEvents ({});
                engine.processSlice (output, 0, EngineRig::slice, engine.events.blockEvents.data(), count);
                ASSERT_EQ (engine.layers[0]->activeVoices, 1);
                engine.releaseResources();
            }

            std::vector<std::weak_ptr<const Instrument>> replaced;
            for (int i = 0; i < replacements; ++i)
                replaced.push_back (handOverOnly (engine, 0, test::heldTone (200.0 + 10.0 * i)));
            replaced.push_back (handOverOnly (engine, limits::auditionLayerIndex, test::heldTone (100.0)));
            engine.setLayerInstrument (0, nullptr);
            engine.setAuditionInstrument (nullptr);

            for (int t = 0; t < 12; ++t)
                timers.tick();

            int alive = 0;
            for (const auto& watch : replaced)
                alive += watch.expired() ? 0 : 1;
            EXPECT_EQ (alive, 0) << "of " << replaced.size() << " replaced instruments";
            EXPECT_EQ (waitingFor (engine), 0);
            EXPECT_EQ (engine.releasePool.size(), 0);
        }

        // With a device: the slices decide, as always; without one rendering
        // the replacement, the old instrument stays.
        EngineRig rig;
        Timers timers (rig.engine);
        const auto old = handOverOnly (rig.engine, 0, test::heldTone (300.0));
        rig.engine.setLayerInstrument (0, test::heldTone (400.0));
        for (int t = 0; t < 12; ++t)
            timers.tick();
        EXPECT_FALSE (old.expired()) << "freed before the audio thread took the replacement";
        EXPECT_EQ (waitingFor (rig.engine), 1);
        timers.run (rig, 3.0);
        EXPECT_TRUE (old.expired());
    }

    // What still takes memory after a replacement: the old layer instrument
    // while it waits and while the pool keeps it, a replaced audition
    // instrument, each once; never a pad file the pool also keeps.
    TEST (InstrumentHandOver, KeptInstrumentsAreListedUntilFreed)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        Timers timers (engine);
        const auto old = handOverOnly (engine, 0, test::heldTone (300.0, 0.05f));
        const auto oldAudition = handOverOnly (engine, limits::auditionLayerIndex, test::heldTone (350.0));
        rig.render ({test::keyDown (60)});
        engine.setLayerInstrument (0, test::heldTone (400.0));
        engine.setAuditionInstrument (nullptr);
        engine.releasePool.retain (std::make_shared<const PadFile>());

        auto listed = [&]
        {
            std::vector<const Instrument*> found;
            for (const auto& instrument : engine.keptInstruments())
                found.push_back (instrument.get());
            return found;
        };

        ASSERT_EQ (waitingFor (engine), 1);
        EXPECT_EQ (listed(), (std::vector<const Instrument*>{oldAudition.lock().get(), old.lock().get()}));

        rig.render ({test::keyUp (60)});
        timers.run (rig, 0.5);
        EXPECT_EQ (waitingFor (engine), 0);
        EXPECT_EQ (listed().size(), 2u) << "moved to the pool, still in memory";

        timers.run (rig, 3.0);
        EXPECT_TRUE (old.expired());
        EXPECT_TRUE (oldAudition.expired());
        EXPECT_TRUE (listed().empty());
    }
} // namespace
} // namespace kzr
