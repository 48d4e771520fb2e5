/*
 * Tests a layer engine and its three-band EQ at 48 kHz in 512-sample slices. A Layer fixture
 * publishes an instrument, prepares the engine, and then drives it one slice at a time. Each
 * process call through the fixture must make no heap allocation. The tests set LayerParameters
 * fields before or between slices and check the output, the send buses and engine state (flat and
 * bypass flags, modulators, voice counts, the meter) against worked values or against a second
 * layer. Changes made after prepare take effect in the slices that follow.
 */
#include "engine/LayerEngine.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"
#include "support/TestInstruments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kzr
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int sliceSize = 512;

    // The offset is the sample position inside the slice and is passed on unchecked, so tests can
    // give negative offsets or offsets past the slice. Key and velocity are cast to 8 bits.
    TimedMidiEvent timed (MidiEvent::Type type, int key, int offset, int velocity = 100)
    {
        TimedMidiEvent event;
        event.event.type = type;
        event.event.data1 = (std::uint8_t) key;
        event.event.data2 = (std::uint8_t) velocity;
        event.sampleOffset = offset;
        return event;
    }

    TimedMidiEvent noteOn (int key, int offset = 0)
    {
        return timed (MidiEvent::Type::noteOn, key, offset);
    }
    TimedMidiEvent noteOff (int key, int offset = 0)
    {
        // A note-off carries velocity 0.
        return timed (MidiEvent::Type::noteOff, key, offset, 0);
    }

    // One layer engine with its buses, playing a looped 480 Hz sine by default.
    struct Layer
    {
        explicit Layer (std::shared_ptr<const Instrument> played = test::loopedSineInstrument (480.0, rate, 4800))
            : instrument (std::move (played))
        {
        }

        void prepare()
        {
            // The engine gets only a raw pointer; the shared_ptr member keeps the instrument alive
            // for as long as the Layer. The instrument is published before prepare.
            engine.publishedInstrument.store (instrument.get(), std::memory_order_release);
            engine.prepare (rate, sliceSize);
        }

        // The allocation scope covers only the engine call, so an allocation while building the
        // events vector is not counted. An empty vector passes a count of 0. With feedSends false
        // the engine does not write the send buses.
        void process (std::vector<TimedMidiEvent> events = {}, bool feedSends = true, int numSamples = sliceSize)
        {
            test::AllocationScope allocations;
            engine.process (output, reverb, delay, chorus, feedSends, events.data(), (int) events.size(), numSamples);
            EXPECT_EQ (allocations.count(), 0);
        }

        // Plays a held note and renders a second of it; the output holds the last slice.
        void playHeldNote()
        {
            // 1 + 93 slices = 94 × 512 = 48128 samples, about 1.003 s at 48 kHz. No note-off
            // follows, so the note is still held.
            process ({noteOn (60)});
            for (int i = 0; i < 93; ++i)
                process();
        }

        // Tests that compare send buses clear them first, so each bus holds only the latest
        // slice's send.
        void clearBuses()
        {
            reverb.clear();
            delay.clear();
            chorus.clear();
        }

        const float* left() const { return output.getReadPointer (0); }
        const float* right() const { return output.getReadPointer (1); }

        std::shared_ptr<const Instrument> instrument;
        LayerParameters parameters;
        // Members are built in declaration order, so parameters must stay declared above engine,
        // which is given a reference to it.
        LayerEngine engine{0, parameters};
        juce::AudioBuffer<float> output{2, sliceSize}, reverb{2, sliceSize}, delay{2, sliceSize}, chorus{2, sliceSize};
    };

    juce::AudioBuffer<float> sineBuffer (double frequency, int samples, float amplitude = 0.25f)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * 3.14159265358979 * frequency * i / rate));
        return buffer;
    }
} // namespace

TEST (ThreeBandEQ, FlatIsBypassedExactly)
{
    ThreeBandEQ eq;
    eq.prepare (rate);
    // Gains of ±0.005 dB still count as flat, and a flat EQ must pass every sample through bit for
    // bit.
    eq.setGains (0.005f, -0.005f, 0.0f);
    EXPECT_TRUE (eq.flat);

    auto buffer = sineBuffer (1000.0, 4096);
    const juce::AudioBuffer<float> original (buffer);
    {
        test::AllocationScope allocations;
        eq.process (buffer, 4096);
        EXPECT_EQ (allocations.count(), 0);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST (ThreeBandEQ, BandsBoostAndCutAroundTheirFrequencies)
{
    struct Case
    {
        float low, mid, high;
        double frequency, expectedGain;
    };
    // 10^(12/20) ≈ 3.981, the amplitude ratio of a 12 dB boost.
    const double plus12 = std::pow (10.0, 12.0 / 20.0);
    const Case cases[] = {
        {12.0f, 0.0f, 0.0f, 40.0, plus12},                                          // well inside the low shelf
        {0.0f, 12.0f, 0.0f, 1000.0, plus12},                                        // the peak's centre
        {0.0f, 0.0f, 12.0f, 18000.0, plus12},                                       // well inside the high shelf
        {-12.0f, 0.0f, 0.0f, 40.0, 1.0 / plus12}, {12.0f, 0.0f, 0.0f, 5000.0, 1.0}, // other bands untouched
        {0.0f, 0.0f, 12.0f, 100.0, 1.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        ThreeBandEQ eq;
        eq.prepare (rate);
        eq.setGains (c.low, c.mid, c.high);
        EXPECT_FALSE (eq.flat);
        auto buffer = sineBuffer (c.frequency, 48000);
        {
            test::AllocationScope allocations;
            eq.process (buffer, 48000);
            EXPECT_EQ (allocations.count(), 0);
        }
        // Only the second half of the second (samples 24000 to 47999 of channel 1) is measured,
        // which leaves out the filters settling. The result is the output RMS over the input RMS,
        // and it must fall within 6 % of the expected value.
        const double gain = test::measure::rms (buffer.getReadPointer (1, 24000), 24000) / (0.25 / std::sqrt (2.0));
        EXPECT_NEAR (gain, c.expectedGain, c.expectedGain * 0.06);
    }
}

TEST (LayerEngine, FlatEqOnALayerLeavesTheSoundBitIdentical)
{
    Layer plain, nearlyFlat;
    nearlyFlat.parameters.low = 0.005f;
    nearlyFlat.parameters.high = -0.004f;
    plain.prepare();
    nearlyFlat.prepare();
    plain.playHeldNote();
    nearlyFlat.playHeldNote();
    // The small low and high gains keep the EQ flat, so this layer must match the plain one
    // exactly.
    EXPECT_TRUE (nearlyFlat.engine.eq.flat);
    for (int i = 0; i < sliceSize; ++i)
        ASSERT_EQ (plain.left()[i], nearlyFlat.left()[i]);
}

TEST (LayerEngine, PanLaw)
{
    struct Case
    {
        float pan, left, right;
    };
    // Levels are relative to a centred layer. The near side stays at 1 and the far side falls
    // linearly: pan 50 gives left 1 − 50/100 = 0.5, right 1.
    const Case cases[] = {{0.0f, 1.0f, 1.0f}, {-100.0f, 1.0f, 0.0f}, {100.0f, 0.0f, 1.0f}, {50.0f, 0.5f, 1.0f}};

    Layer reference;
    reference.prepare();
    reference.playHeldNote();
    const double referenceLevel = test::measure::rms (reference.left(), sliceSize);
    // A real reference level is required so that the ratios below do not divide by near zero.
    ASSERT_GT (referenceLevel, 0.1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        Layer layer;
        layer.parameters.pan = c.pan;
        layer.prepare();
        layer.playHeldNote();
        EXPECT_NEAR (test::measure::rms (layer.left(), sliceSize) / referenceLevel, c.left, 1e-4);
        EXPECT_NEAR (test::measure::rms (layer.right(), sliceSize) / referenceLevel, c.right, 1e-4);
    }
}

TEST (LayerEngine, SendsArePostFader)
{
    Layer layer;
    layer.parameters.volumeDb = -6.0f;
    layer.parameters.reverb = 50.0f;
    layer.parameters.delay = 25.0f;
    layer.parameters.chorus = 100.0f;
    layer.prepare();
    layer.playHeldNote();
    // One more slice after clearing holds a single fresh slice on each bus, well after the note
    // began.
    layer.clearBuses();
    layer.process();

    const struct
    {
        const juce::AudioBuffer<float>& bus;
        float gain;
    } sends[] = {{layer.reverb, 0.5f}, {layer.delay, 0.25f}, {layer.chorus, 1.0f}};

    for (const auto& send : sends)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < sliceSize; ++i)
                ASSERT_EQ (send.bus.getSample (c, i), layer.output.getSample (c, i) * send.gain);

    // The fader turns the sends down with the layer.
    layer.parameters.volumeDb = -60.0f;
    // 4 slices = 2048 samples, about 43 ms, past the 20 ms ramp. Both checks below need exact
    // zero, so −60 dB acts as silence here rather than as a gain of 0.001.
    for (int i = 0; i < 4; ++i)
    {
        layer.clearBuses();
        layer.process();
    }
    EXPECT_EQ (layer.reverb.getMagnitude (0, sliceSize), 0.0f);
    EXPECT_EQ (layer.output.getMagnitude (0, sliceSize), 0.0f);
}

TEST (LayerEngine, SendsKeepTimeWhileNotFed)
{
    Layer layer;
    layer.prepare();
    layer.playHeldNote();

    layer.parameters.reverb = 100.0f;
    layer.clearBuses();
    // The send ramp toward 100 % advances even when the bus is not fed. 1024 samples exceed the
    // 960 samples of a 20 ms ramp.
    layer.process ({}, false);
    layer.process ({}, false); // 1024 samples: past the 20 ms ramp
    EXPECT_EQ (layer.reverb.getMagnitude (0, sliceSize), 0.0f);
    EXPECT_FALSE (layer.engine.reverbSend.isRamping());

    // Once fed again, the bus equals the output exactly, so the send is already at full gain
    // instead of ramping up from zero.
    layer.process ({}, true);
    for (int i = 0; i < sliceSize; ++i)
        ASSERT_EQ (layer.reverb.getSample (0, i), layer.output.getSample (0, i)) << "resumes at the present value";
}

TEST (LayerEngine, EventsPlayAtTheirOffsetsWithinTheSlice)
{
    Layer layer (test::makeInstrument ({test::constantSample (48000, 0.5f)}, {test::plainRegion()}));
    layer.prepare();
    // The offsets −5 and 0 both sound from sample 0, and 300 joins at sample 300. The note at 9999
    // lies past the slice, yet its voice is still counted as active.
    layer.process ({noteOn (60, -5), noteOn (64, 0), noteOn (67, 300), noteOn (72, 9999)});

    // The single-voice level assumed here is the constant sample 0.5 times 0.70711.
    const float oneVoice = 0.5f * 0.70711f;
    EXPECT_NEAR (layer.left()[0], 2.0f * oneVoice, 1e-4f);
    EXPECT_NEAR (layer.left()[299], 2.0f * oneVoice, 1e-4f);
    EXPECT_NEAR (layer.left()[300], 3.0f * oneVoice, 1e-4f);
    EXPECT_NEAR (layer.left()[sliceSize - 1], 3.0f * oneVoice, 1e-4f);
    EXPECT_EQ (layer.engine.activeVoices.load(), 4) << "the last note starts after the slice";
}

TEST (LayerEngine, ReplacedInstrumentVoicesFinishAndCanBeForcedOff)
{
    Layer layer;
    layer.prepare();
    layer.process ({noteOn (60), noteOn (64), noteOn (67)});

    const auto replacement = test::loopedSineInstrument (960.0, rate, 4800);
    // The replacement is published while three voices are sounding. Those voices keep the old
    // instrument and are counted as previous-instrument voices; new notes take the new one.
    layer.engine.publishedInstrument.store (replacement.get(), std::memory_order_release);
    layer.process ({noteOn (72)});

    EXPECT_EQ (layer.engine.activeVoices.load(), 4);
    EXPECT_EQ (layer.engine.previousInstrumentVoices.load(), 3);
    EXPECT_EQ (layer.engine.heldPreviousInstrumentVoices.load(), 3);
    for (const auto& voice : layer.engine.voiceManager.voices)
    {
        if (voice.active && voice.note == 72)
        {
            EXPECT_EQ (voice.instrument, replacement.get()) << "new notes play the new instrument";
        }
    }

    layer.process ({noteOff (60)});
    // Releasing one old note lowers the held count but not the count of sounding old voices.
    EXPECT_EQ (layer.engine.heldPreviousInstrumentVoices.load(), 2);

    layer.engine.forceRelease = true;
    layer.process();
    // The engine consumes the force-release flag within the slice that sees it.
    EXPECT_FALSE (layer.engine.forceRelease.load());
    layer.process();
    EXPECT_EQ (layer.engine.previousInstrumentVoices.load(), 0) << "cut within 5 ms";
    EXPECT_EQ (layer.engine.activeVoices.load(), 1) << "the new instrument's voice plays on";

    // An instrument without regions plays nothing.
    const auto empty = test::makeInstrument ({}, {});
    layer.engine.publishedInstrument.store (empty.get(), std::memory_order_release);
    // With an instrument that has no regions, the voice manager holds no instrument and the new
    // note adds no voice.
    layer.process ({noteOn (50)});
    EXPECT_EQ (layer.engine.voiceManager.instrument, nullptr);
    EXPECT_EQ (layer.engine.activeVoices.load(), 1);
}

TEST (LayerEngine, Compressor)
{
    Layer off, nearlyOff;
    nearlyOff.parameters.comp = 0.05f;
    off.prepare();
    nearlyOff.prepare();
    off.playHeldNote();
    nearlyOff.playHeldNote();
    // Amounts up to at least 0.05 bypass the compressor, which must then leave the output
    // bit-identical.
    EXPECT_TRUE (nearlyOff.engine.compBypassed);
    for (int i = 0; i < sliceSize; ++i)
        ASSERT_EQ (off.left()[i], nearlyOff.left()[i]);

    Layer full;
    full.parameters.comp = 100.0f;
    full.prepare();
    full.playHeldNote();
    EXPECT_FLOAT_EQ (full.engine.compThresholdDb, -32.0f);
    EXPECT_FLOAT_EQ (full.engine.compRatio, 6.0f);
    // The makeup is 0.7 × (1 − 1/6) × 32 ≈ 18.67 dB.
    EXPECT_NEAR (full.engine.compMakeupDb, 0.7f * 5.0f / 6.0f * 32.0f, 1e-4f);
    // A loud tone (-9 dB) is pulled down by about 23 dB × 5/6 and made up by 18.7 dB.
    const double ratio = test::measure::rms (full.left(), sliceSize) / test::measure::rms (off.left(), sliceSize);
    // Expected net change: 18.67 − 23 × 5/6 ≈ 18.67 − 19.17 ≈ −0.5 dB, within 1.5 dB.
    EXPECT_NEAR (20.0 * std::log10 (ratio), 18.67 - (32.0 - 9.0) * 5.0 / 6.0, 1.5);
}

TEST (LayerEngine, TremoloAndAutoPanSwingOncePerSlice)
{
    Layer layer;
    layer.parameters.tremolo = 100.0f;
    layer.parameters.tremoloRate = 5.0f;
    layer.prepare();

    float lowest = 1.0f, highest = 0.0f;
    // 100 slices = 51200 samples, about 1.07 s, or more than five cycles at 5 Hz. Sampling the
    // gain once per slice therefore reaches both extremes.
    for (int i = 0; i < 100; ++i)
    {
        layer.process();
        lowest = std::min (lowest, layer.engine.tremoloGain);
        highest = std::max (highest, layer.engine.tremoloGain);
    }
    EXPECT_LT (lowest, 0.01f);
    EXPECT_GT (highest, 0.99f);

    layer.parameters.tremolo = 50.0f;
    // Only the minimum is reset, because half depth is checked only by how far the gain dips: 50 %
    // depth bottoms out at 0.5.
    lowest = 1.0f;
    for (int i = 0; i < 100; ++i)
    {
        layer.process();
        lowest = std::min (lowest, layer.engine.tremoloGain);
    }
    EXPECT_NEAR (lowest, 0.5f, 0.01f);

    layer.parameters.tremolo = 0.0f;
    layer.parameters.autopan = 100.0f;
    // A single slice with the tremolo off resets its gain to 1 and its phase to 0, and the same
    // slice starts the auto-pan.
    layer.process();
    EXPECT_EQ (layer.engine.tremoloGain, 1.0f);
    EXPECT_EQ (layer.engine.tremoloPhase, 0.0) << "switched off, the cycle starts again at 0";
    EXPECT_NE (layer.engine.autoPanOffset, 0.0f);
    layer.parameters.autopan = 0.0f;
    layer.process();
    EXPECT_EQ (layer.engine.autoPanOffset, 0.0f);
    EXPECT_EQ (layer.engine.autoPanPhase, 0.0);
}

TEST (LayerEngine, VibeFadesOutAndStops)
{
    Layer layer;
    layer.parameters.vibe = 100.0f;
    layer.prepare();
    layer.playHeldNote();
    EXPECT_GT (layer.engine.vibeDepth, 0.99f);
    EXPECT_NE (layer.engine.voiceManager.controls.pitchRatio, 1.0);
    for (int i = 0; i < sliceSize; ++i)
        ASSERT_TRUE (std::isfinite (layer.left()[i]));

    layer.parameters.vibe = 0.0f;
    int slices = 0;
    // The 100-slice bound turns a depth that never reaches exactly zero into a failure instead of
    // a hang. A slice lasts about 10.7 ms, so a 20 ms time constant needs more than two slices.
    while (layer.engine.vibeDepth > 0.0f && slices < 100)
    {
        layer.process();
        ++slices;
    }
    EXPECT_EQ (layer.engine.vibeDepth, 0.0f);
    EXPECT_GT (slices, 2) << "falls with a 20 ms time constant";
}

TEST (LayerEngine, MeterFollowsThePeakAndDecays)
{
    Layer layer;
    layer.prepare();
    layer.playHeldNote();
    // The meter follows the left peak of the last slice to within 0.02.
    EXPECT_NEAR (layer.engine.level[0].load(), test::measure::peak (layer.left(), sliceSize), 0.02f);

    layer.process ({timed (MidiEvent::Type::controller, 120, 0, 0)}); // all sound off
    const float afterStop = layer.engine.level[0];
    layer.process();
    EXPECT_LT (layer.engine.level[0].load(), afterStop);
    // After all sound stops, the meter falls in the next slice, but by less than 10 %.
    EXPECT_GT (layer.engine.level[0].load(), afterStop * 0.9f);
}

TEST (LayerEngine, ProcessingAllocatesNothing)
{
    Layer layer;
    layer.parameters.vibe = 60.0f;
    layer.parameters.comp = 70.0f;
    layer.parameters.low = 4.0f;
    layer.parameters.tremolo = 40.0f;
    layer.parameters.autopan = 40.0f;
    layer.parameters.cutoff = 3000.0f;
    layer.prepare();

    // The scope spans all 200 slices, and the engine is called directly on fixed arrays, so only
    // the engine's own allocations count.
    test::AllocationScope allocations;
    for (int i = 0; i < 200; ++i)
    {
        layer.parameters.reverb = (float) (i % 50);
        // Each slice starts a key from 40 to 79 at offset 0 to 499 and releases the key 20 steps
        // further round at offset 100. Every third slice leaves the sends unfed while the reverb
        // amount changes.
        const TimedMidiEvent events[] = {noteOn (40 + i % 40, i % 500), noteOff (40 + (i + 20) % 40, 100)};
        layer.engine.process (layer.output, layer.reverb, layer.delay, layer.chorus, i % 3 != 0, events, 2, sliceSize);
    }
    EXPECT_EQ (allocations.count(), 0);
}

// A layer that rests through slices without events sounds exactly as one that
// processes every slice: through parameter changes and their ramps, modulation
// switched on and off, notes and their tails, and an instrument published
// while it rests.
TEST (LayerEngine, RestingThroughSilentSlicesChangesNothing)
{
    Layer always, resting;
    for (auto* layer : {&always, &resting})
    {
        layer->parameters.reverb = 30.0f;
        layer->prepare();
    }

    int rested = 0;
    const auto step = [&] (std::vector<TimedMidiEvent> events = {})
    {
        for (auto* layer : {&always, &resting})
            layer->clearBuses();
        always.process (events);
        // restThrough is asked only for slices without events, because the || short-circuits. It
        // returns true when the resting layer may skip the slice.
        if (!events.empty() || !resting.engine.restThrough (sliceSize))
            resting.process (events);
        else
        {
            ++rested;
            resting.output.clear(); // what process() leaves after a silent slice
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < sliceSize; ++i)
            {
                ASSERT_EQ (always.output.getSample (c, i), resting.output.getSample (c, i)) << "sample " << i;
                ASSERT_EQ (always.reverb.getSample (c, i), resting.reverb.getSample (c, i)) << "sample " << i;
            }
        // The meter and vibrato phase must also match exactly, so skipped slices must advance
        // engine state just as processed ones do.
        ASSERT_EQ (always.engine.level[0].load(), resting.engine.level[0].load());
        ASSERT_EQ (always.engine.voiceManager.vibratoPhase, resting.engine.voiceManager.vibratoPhase);
    };
    const auto steps = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            step();
    };
    // A pointer to member sets the same field on both layers.
    const auto set = [&] (RelaxedAtomic<float> LayerParameters::*field, float value)
    {
        always.parameters.*field = value;
        resting.parameters.*field = value;
    };

    steps (10);
    // With no note playing from the start, at least some slices must be skipped.
    EXPECT_GT (rested, 0);

    set (&LayerParameters::volumeDb, -6.0f);
    set (&LayerParameters::low, 6.0f);
    steps (10);
    set (&LayerParameters::low, 0.0f);
    set (&LayerParameters::vibe, 60.0f);
    set (&LayerParameters::autopan, 50.0f);
    steps (10);
    set (&LayerParameters::vibe, 0.0f);
    set (&LayerParameters::autopan, 0.0f);
    // 60 slices, about 0.64 s, let vibe and auto-pan fade out before the note.
    steps (60);

    step ({noteOn (60, 100)});
    steps (20);
    step ({noteOff (60, 7)});
    // 100 slices, about 1.07 s, carry the released note through its tail.
    steps (100);

    // A new instrument arrives while the layer rests; the next note plays it.
    const int restedBefore = rested;
    steps (5);
    EXPECT_GT (rested, restedBefore);
    const auto other = test::loopedSineInstrument (720.0, rate, 4800);
    always.engine.publish (other.get());
    resting.engine.publish (other.get());
    steps (3);
    step ({noteOn (64)});
    steps (10);
    // The note after the publish must be audible, which shows that the resting layer picked up the
    // new instrument.
    EXPECT_GT (always.output.getMagnitude (0, sliceSize), 0.01f);
}
} // namespace kzr
