/*
 * Tests a single Voice away from the manager: started() triggers it on a region of a test
 * instrument, and render() runs it in spans into arrays it owns. The checks compare output with
 * values worked out in the test, such as sine pitch and level, loop seams, gains, envelope timing
 * and a double-precision low-pass computed from its definition. Some tests also read or set voice
 * fields such as position, increment, baseRatio and the filter state, or call interpolate and
 * computeFilter directly. Every voice is a local value, so no state is shared between tests or
 * cases.
 */
#include "engine/Voice.h"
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
    struct Rendered
    {
        std::vector<float> left, right;
        // Records voice.active after the last span, since render stops early once the voice ends.
        bool stillActive = false;
    };

    // A failed trigger only records a test failure; the voice is still returned, and later checks
    // fail on it.
    Voice started (const Instrument& instrument, int key, double rate = 48000.0, int velocity = 127,
                   LayerVoiceControls controls = {}, size_t regionIndex = 0)
    {
        Voice voice;
        EXPECT_TRUE (
            voice.trigger (instrument, instrument.regions[regionIndex], key, velocity, 1, 1, rate, controls, 1.0));
        return voice;
    }

    // Renders in spans of 256 samples, as the voice manager does between events.
    Rendered render (Voice& voice, int samples)
    {
        // The arrays start at zero and the voice's output goes into them, so frames after the
        // voice ends stay exactly zero.
        Rendered out{std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples)};
        {
            test::AllocationScope allocations;
            // The active check runs once per 256-frame span, so a voice that ends mid-span still
            // gets that whole span.
            for (int done = 0; done < samples && voice.active; done += 256)
                voice.render (out.left.data() + done, out.right.data() + done, std::min (256, samples - done));
            EXPECT_EQ (allocations.count(), 0);
        }
        out.stillActive = voice.active;
        return out;
    }

    LayerVoiceControls withCutoff (float cutoffHz)
    {
        LayerVoiceControls controls;
        controls.cutoffHz = cutoffHz;
        return controls;
    }
} // namespace

TEST (Voice, PlaysTheSamplePitchAtRootKeyAndOctavesAbove)
{
    struct Case
    {
        SampleData::Format format;
        int channels;
        double sampleRate;
        int key;
        double expectedHz;
    };
    const Case cases[] = {
        {SampleData::Format::float32, 1, 48000.0, 60, 440.0},
        {SampleData::Format::float32, 1, 48000.0, 72, 880.0},
        {SampleData::Format::int16, 1, 48000.0, 60, 440.0},
        {SampleData::Format::int16, 1, 48000.0, 48, 220.0},
        {SampleData::Format::float32, 1, 44100.0, 60, 440.0}, // recorded at another rate
        {SampleData::Format::float32, 1, 44100.0, 72, 880.0},
        {SampleData::Format::int16, 2, 48000.0, 60, 440.0},
        {SampleData::Format::int16, 2, 44100.0, 72, 880.0},
        {SampleData::Format::float32, 2, 48000.0, 67, 440.0 * std::pow (2.0, 7.0 / 12.0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << " rate " << c.sampleRate << " channels " << c.channels);
        // The int16 amplitude of 16000 is 16000 / 32768, about 0.488 of full scale; the float one
        // is 0.5.
        const float amplitude = c.format == SampleData::Format::int16 ? 16000.0f : 0.5f;
        const auto instrument = test::makeInstrument (
            {test::sineSample (440.0, c.sampleRate, 96000, c.format, c.channels, amplitude)}, {test::plainRegion()});
        // The output is always measured at 48 kHz, so samples recorded at 44.1 kHz must be played
        // at a rate that makes up the difference.
        auto voice = started (*instrument, c.key);
        // The increment is read before rendering so that the expected sine below uses the ratio
        // the voice started with.
        const double ratio = voice.increment;
        const auto out = render (voice, 24000);
        // Full velocity, centre pan: 0.7071 of the sample's level on each side.
        const float fullScale = c.format == SampleData::Format::int16 ? 32768.0f : 1.0f;
        for (const auto* side : {out.left.data(), out.right.data()})
        {
            EXPECT_NEAR (test::measure::pitchHz (side, 24000, 48000.0), c.expectedHz, c.expectedHz * 0.001);
            // For a float sample of amplitude 0.5 the expected peak is 0.5 × 0.70711, about 0.354
            // on each side.
            EXPECT_NEAR (test::measure::peak (side, 24000), amplitude / fullScale * 0.70711f, 0.01f);
        }
        // Between the frames the curve follows the sine closely.
        const double level = amplitude / fullScale * 0.70711;
        double worst = 0.0;
        for (int n = 8; n < 4000; ++n) // past the first frame, where the curve holds the start
        {
            // Output frame n reads source frame n × ratio, so the sine's phase is 2 pi × 440 × n ×
            // ratio over the sample's own rate.
            const double expected = level * std::sin (2.0 * 3.14159265358979 * 440.0 * n * ratio / c.sampleRate);
            worst = std::max (worst, std::abs (out.right[(size_t) n] - expected));
        }
        // The worst error must stay under 0.1% of the level.
        EXPECT_LT (worst, level * 1e-3);
    }
}

TEST (Voice, MappedSamplesPlayLikeOwnedOnes)
{
    const auto owned = test::sineSample (440.0, 48000.0, 4000, SampleData::Format::int16, 2, 9000.0f, true);
    auto mapped = owned;
    // The vector must outlive both voices, since mapped only points into it.
    const std::vector<std::int16_t> mapping = owned.int16Data; // stands in for the file's mapped frames
    mapped.int16Data.clear();
    mapped.mapped = mapping.data();

    const auto a = test::makeInstrument ({owned}, {test::plainRegion()});
    const auto b = test::makeInstrument ({mapped}, {test::plainRegion()});
    // Key 67 gives a ratio that is not a whole number, so interpolation runs between frames.
    auto voiceA = started (*a, 67);
    auto voiceB = started (*b, 67);
    const auto outA = render (voiceA, 3000);
    const auto outB = render (voiceB, 3000);
    // Whole vectors are compared, so the two paths must agree bit for bit.
    EXPECT_EQ (outA.left, outB.left);
    EXPECT_EQ (outA.right, outB.right);
    EXPECT_GT (test::measure::peak (outB.right.data(), 3000), 0.1f);
}

TEST (Voice, BaseRatioFollowsKeyTuneAndRates)
{
    auto region = test::plainRegion();
    const auto instrument = test::makeInstrument ({test::sineSample (440.0, 44100.0, 1000)}, {region});
    auto voice = started (*instrument, 72);
    // Key 72 is one octave above the root, and the 44.1 kHz sample plays at 48 kHz output: 2 ×
    // 44100 / 48000 = 1.8375.
    EXPECT_NEAR (voice.baseRatio, 1.8375, 1e-12);

    auto fixedPitch = test::plainRegion();
    // With key tracking at 0, every key gives the same ratio, here 2^(1200/1200) = 2 for a 48 kHz
    // sample at 48 kHz output.
    fixedPitch.keytrackCents = 0;
    fixedPitch.tuneCents = 1200.0f;
    const auto fixedInstrument = test::makeInstrument ({test::sineSample (440.0, 48000.0, 1000)}, {fixedPitch});
    EXPECT_NEAR (started (*fixedInstrument, 30).baseRatio, 2.0, 1e-12);
    EXPECT_NEAR (started (*fixedInstrument, 90).baseRatio, 2.0, 1e-12);
}

TEST (Voice, VelocityVolumeAndPanGains)
{
    struct Case
    {
        float veltrack, pan, volumeDb;
        int velocity;
        float left, right;
    };
    // At 100% velocity tracking the gain follows the square of velocity / 127; 64 gives about
    // 0.254.
    const float v64 = (64.0f / 127.0f) * (64.0f / 127.0f);
    const Case cases[] = {
        {100.0f, 0.0f, 0.0f, 64, v64 * 0.70711f, v64 * 0.70711f},
        {-100.0f, 0.0f, 0.0f, 10, 0.70711f, 0.70711f}, // the clamp cuts the rise
        {0.0f, -1.0f, 0.0f, 1, 1.0f, 0.0f},
        {0.0f, 2.0f, 0.0f, 100, 0.0f, 1.0f}, // beyond the right counts as right
        {0.0f, 0.0f, -6.0206f, 100, 0.35355f, 0.35355f},
        {0.0f, 0.0f, -60.0f, 100, 0.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        auto region = test::plainRegion();
        region.ampVeltrackPercent = c.veltrack;
        region.pan = c.pan;
        region.volumeDb = c.volumeDb;
        const auto instrument = test::makeInstrument ({test::constantSample (100, 0.5f)}, {region});
        const auto voice = started (*instrument, 60, 48000.0, c.velocity);
        EXPECT_NEAR (voice.gainLeft, c.left, 1e-4f);
        EXPECT_NEAR (voice.gainRight, c.right, 1e-4f);
    }
}

TEST (Voice, LoopedSamplePlaysPastItsEndWithoutAClickAtTheSeam)
{
    // 480 Hz at 48 kHz: 100 frames per period, looped over whole periods.
    const auto instrument = test::loopedSineInstrument (480.0, 48000.0, 4800);
    auto voice = started (*instrument, 60);
    const auto out = render (voice, 48000);
    EXPECT_TRUE (out.stillActive);

    // A smooth sine of amplitude A changes its slope by at most A w^2 per sample.
    const float smoothLimit = 0.5f * 0.70711f * std::pow (2.0f * 3.14159265f * 480.0f / 48000.0f, 2.0f);
    EXPECT_LT (test::measure::largestSecondDifference (out.left.data(), 48000), smoothLimit * 1.05f);
    // The last 8000 frames must still sound at full level: RMS 0.354 / sqrt 2 ≈ 0.25.
    EXPECT_NEAR (test::measure::rms (out.left.data() + 40000, 8000), 0.5 * 0.70711 / std::sqrt (2.0), 0.001);

    // The same check catches a loop that cuts the wave half-way.
    auto badRegion = test::plainRegion();
    // A loop of 4650 frames is 46.5 periods, so the seam jumps half a wave and the second
    // difference must exceed five times the limit.
    test::withLoop (badRegion, 100, 4750);
    const auto badInstrument = test::makeInstrument ({test::sineSample (480.0, 48000.0, 4800)}, {badRegion});
    auto badVoice = started (*badInstrument, 60);
    const auto bad = render (badVoice, 12000);
    EXPECT_GT (test::measure::largestSecondDifference (bad.left.data(), 12000), smoothLimit * 5.0f);
}

TEST (Voice, LoopIndicesWrapIntoTheLoop)
{
    auto region = test::plainRegion();
    test::withLoop (region, 1000, 2000);
    SampleData ramp = test::constantSample (3000, 0.0f);
    // Each value equals its index, so the interpolated output reads as a position.
    for (size_t i = 0; i < ramp.floatData.size(); ++i)
        ramp.floatData[i] = (float) i;
    const auto instrument = test::makeInstrument ({ramp}, {region});
    auto voice = started (*instrument, 60);

    // The four points at 1999 are 1998, 1999, 1000, 1001: the curve reaches 1000 at the next index.
    EXPECT_FLOAT_EQ (voice.interpolate (ramp.floatData.data(), 1999, 0.0f), 1999.0f);
    EXPECT_FLOAT_EQ (voice.interpolate (ramp.floatData.data(), 1999, 1.0f), 1000.0f);
    // Below the start the first point is held.
    EXPECT_FLOAT_EQ (voice.interpolate (ramp.floatData.data(), 0, 0.0f), 0.0f);

    voice.position = 1999.5;
    voice.increment = 1.0;
    render (voice, 1);
    // From 1999.5, one step reaches 2000.5, at or past the loop end of 2000, so one loop length of
    // 1000 is taken off: 1000.5.
    EXPECT_DOUBLE_EQ (voice.position, 1000.5);
}

TEST (Voice, NonLoopingVoiceStopsBeforeTheLastFrame)
{
    auto region = test::plainRegion();
    region.end = 100;
    // The sample has 200 frames, but the region ends at 100, so the voice must stop well before
    // the sample's end.
    const auto instrument = test::makeInstrument ({test::constantSample (200, 0.5f)}, {region});
    auto voice = started (*instrument, 60);
    const auto out = render (voice, 200);
    EXPECT_FALSE (out.stillActive);
    EXPECT_NE (out.left[98], 0.0f);
    EXPECT_EQ (out.left[99], 0.0f) << "positions 0 to 98 sound, then the voice is over";
}

TEST (Voice, LoopUntilReleasePlaysOnToTheEndAfterRelease)
{
    auto region = test::plainRegion();
    region.ampEnv.release = 5.0f;
    test::withLoop (region, 1000, 2000, Region::LoopMode::untilRelease);
    const auto instrument = test::makeInstrument ({test::constantSample (3000, 0.5f)}, {region});
    auto voice = started (*instrument, 60);

    render (voice, 5000);
    ASSERT_TRUE (voice.active) << "loops while held";
    // After the note-off the voice no longer loops and plays past 2000 toward the sample's end.
    voice.release (Voice::ReleaseStyle::noteOff);
    EXPECT_FALSE (voice.looping);
    const auto tail = render (voice, 5000);
    // 5000 samples is about 0.1 s, far less than the 5 s release, so the voice must have ended by
    // reaching the sample's end.
    EXPECT_FALSE (tail.stillActive);
    EXPECT_GE (voice.position, 2999.0);
}

TEST (Voice, ReleaseTimeComesFromTheLayerOrTheRegion)
{
    struct Case
    {
        float layerRelease, regionRelease, expected;
    };
    // The cases show the larger of the layer and region times kept between 0.3 and 10 seconds:
    // 0.02 rises to 0.3, 1.5 and 2.0 pass, 30 falls to 10.
    const Case cases[] = {{0.01f, 0.02f, 0.3f}, {0.01f, 1.5f, 1.5f}, {2.0f, 0.02f, 2.0f}, {30.0f, 1.0f, 10.0f}};

    for (const auto& c : cases)
    {
        auto region = test::plainRegion();
        region.ampEnv.release = c.regionRelease;
        region.filterEnv.release = 0.7f;
        const auto instrument = test::makeInstrument ({test::constantSample (100, 0.5f)}, {region});
        LayerVoiceControls controls;
        controls.releaseSeconds = c.layerRelease;
        const auto voice = started (*instrument, 60, 48000.0, 127, controls);
        EXPECT_FLOAT_EQ (voice.ampEnvelope.releaseTime, c.expected);
        // The filter envelope keeps its region release of 0.7 in every case.
        EXPECT_FLOAT_EQ (voice.filterEnvelope.releaseTime, 0.7f);
    }
}

TEST (Voice, KeyScalesHoldAndDecay)
{
    auto region = test::plainRegion();
    region.ampEnv.hold = 1.0f;
    region.ampEnv.decay = 1.0f;
    // The expectations below scale the time by 2^((60 - key) × cents / 1200), with key 60 as the
    // reference.
    region.ampEnv.keynumToHold = 100.0f; // cents per key
    region.ampEnv.keynumToDecay = -100.0f;
    const auto instrument = test::makeInstrument ({test::constantSample (100, 0.5f)}, {region});
    EXPECT_FLOAT_EQ (started (*instrument, 60).ampEnvelope.settings.hold, 1.0f);
    // Key 48 at 100 cents per key: 2^(12 × 100 / 1200) = 2, so the hold doubles to 2 seconds.
    EXPECT_FLOAT_EQ (started (*instrument, 48).ampEnvelope.settings.hold, 2.0f);
    // Key 72 at -100 cents per key: 2^((60 - 72) × -100 / 1200) = 2, so the decay doubles too.
    EXPECT_FLOAT_EQ (started (*instrument, 72).ampEnvelope.settings.decay, 2.0f);
}

// A decay towards a sustain level of 0 used to keep the voice alive until float underflow.
TEST (Voice, DecayToZeroSustainFreesTheVoice)
{
    auto region = test::plainRegion();
    region.ampEnv.decay = 0.05f;
    region.ampEnv.sustain = 0.0f;
    region.ampEnv.decayToSustain = 1;
    const auto instrument = test::loopedSineInstrument (480.0, 48000.0, 4800);
    // The looped sine would otherwise sound forever, so only the envelope can end this voice.
    auto looped = *instrument;
    looped.regions[0].ampEnv = region.ampEnv;
    auto voice = started (looped, 60);
    const auto out = render (voice, 48000);
    EXPECT_FALSE (out.stillActive);
    // 4000 frames is about 83 ms, past the 50 ms decay, after which the output must be exactly
    // zero.
    EXPECT_EQ (test::measure::peak (out.left.data() + 4000, 44000), 0.0f);
}

TEST (Voice, FilterBypassAtHighCutoffIsBitIdentical)
{
    const auto reference = test::makeInstrument (
        {test::sineSample (5000.0, 44100.0, 20000, SampleData::Format::float32, 2, 0.5f, true)}, {test::plainRegion()});
    auto highRegion = test::plainRegion();
    highRegion.cutoffHz = 19500.0f;
    highRegion.resonanceDb = 12.0f;
    const auto high = test::makeInstrument (reference->samples, {highRegion});

    auto plain = started (*reference, 60, 44100.0);
    // The layer's 19000 Hz is below the region's 19500 Hz and still high enough for no filter to
    // run, so the 12 dB resonance has no effect.
    auto bypassed = started (*high, 60, 44100.0, 127, withCutoff (19000.0f));
    EXPECT_FALSE (bypassed.filterActive);
    const auto a = render (plain, 8000);
    const auto b = render (bypassed, 8000);
    // Whole vectors are compared, so the bypassed voice must match the plain one bit for bit.
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (Voice, LowPassCutsAboveTheCutoffAndStaysInOnceActive)
{
    const auto instrument = test::makeInstrument ({test::sineSample (8000.0, 44100.0, 30000)}, {test::plainRegion()});
    auto open = started (*instrument, 60, 44100.0);
    auto filtered = started (*instrument, 60, 44100.0, 127, withCutoff (1000.0f));
    EXPECT_TRUE (filtered.filterActive);
    // A voice that starts with its filter active is expected to have filterReset set.
    EXPECT_TRUE (filtered.filterReset);

    const auto dry = render (open, 20000);
    const auto wet = render (filtered, 20000);
    // Two poles, three octaves above the cutoff: about -36 dB.
    EXPECT_LT (test::measure::rms (wet.left.data() + 1000, 19000),
               test::measure::rms (dry.left.data() + 1000, 19000) * 0.03);

    // Raising the cutoff into the range that was bypassed at start only moves the cutoff; the
    // filter stays in use.
    filtered.computeFilter (withCutoff (19500.0f));
    EXPECT_TRUE (filtered.filterActive) << "an active filter is not bypassed again";
    EXPECT_FLOAT_EQ (filtered.lastCutoff, 19500.0f);
}

TEST (Voice, LowPassMatchesTheStateVariableFilterSampleBySample)
{
    // Noise, so that every frequency counts; two sides that differ.
    SampleData noise;
    noise.channels = 2;
    noise.frames = 12000;
    noise.sampleRate = 44100.0;
    noise.floatData.resize (24000);
    // A fixed seed makes the noise the same on every run.
    juce::Random random (7);
    for (auto& value : noise.floatData)
        value = random.nextFloat() - 0.5f;
    const auto instrument = test::makeInstrument ({noise}, {test::plainRegion()});

    struct Case
    {
        float cutoffHz, resonanceDb;
    };
    for (const auto c :
         {Case{40.0f, 0.0f}, Case{440.0f, 0.0f}, Case{1000.0f, 12.0f}, Case{6000.0f, -3.0f}, Case{15000.0f, 20.0f}})
    {
        SCOPED_TRACE (testing::Message() << c.cutoffHz << " Hz, " << c.resonanceDb << " dB");
        auto region = test::plainRegion();
        region.resonanceDb = c.resonanceDb;
        const auto resonant = test::makeInstrument (instrument->samples, {region});
        auto open = started (*instrument, 60);
        auto filtered = started (*resonant, 60, 48000.0, 127, withCutoff (c.cutoffHz));

        // Uneven spans, so that whole groups of samples and single ones mix.
        const int total = 10000;
        std::vector<float> dry[2], wet[2];
        for (auto* side : {dry, wet})
            side[0] = side[1] = std::vector<float> ((size_t) total);
        // Spans run 1, 7, 13 and so on up to 55, then wrap to 8 and climb again, mixing long and
        // short spans.
        for (int done = 0, span = 1; done < total; done += span, span = span % 53 + 6)
        {
            const int n = std::min (span, total - done);
            open.render (dry[0].data() + done, dry[1].data() + done, n);
            filtered.render (wet[0].data() + done, wet[1].data() + done, n);
        }

        // The filter in double, from its definition, on the unfiltered voice.
        const double q = 0.7071 * std::pow (10.0, std::max (c.resonanceDb, 0.0f) / 20.0);
        const double k = c.resonanceDb < 0.0f ? 1.0 / 0.7071 : 1.0 / q;
        // The reference uses the output rate of 48 kHz, the rate the voices were started at.
        const double g = std::tan (3.14159265358979 * c.cutoffHz / 48000.0);
        const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        for (int side = 0; side < 2; ++side)
        {
            // The second state starts at the first input value, so the reference begins settled at
            // the input's first sample.
            double ic1 = 0.0, ic2 = dry[side][0], worst = 0.0, peak = 0.0;
            for (size_t n = 0; n < (size_t) total; ++n)
            {
                const double v3 = dry[side][n] - ic2;
                const double v1 = a1 * ic1 + a2 * v3;
                // v2 is the low-pass output that the voice's filtered samples are checked against.
                const double v2 = ic2 + a2 * ic1 + a3 * v3;
                ic1 = 2.0 * v1 - ic1;
                ic2 = 2.0 * v2 - ic2;
                worst = std::max (worst, std::abs (v2 - wet[side][n]));
                peak = std::max (peak, std::abs (v2));
            }
            // The error must stay under 1e-4 of the reference's peak on each side.
            EXPECT_LT (worst, peak * 1e-4) << "side " << side;
        }
    }
}

TEST (Voice, OneOutputArrayTakesBothSidesAddedToWhatItHeld)
{
    // A mono device buffer hands the voice one array for both sides.
    struct Case
    {
        SampleData::Format format;
        int channels;
        float cutoffHz;
    };
    for (const auto c : {Case{SampleData::Format::int16, 1, 20000.0f}, Case{SampleData::Format::int16, 2, 2000.0f},
                         Case{SampleData::Format::float32, 1, 900.0f}, Case{SampleData::Format::float32, 2, 20000.0f}})
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, " << c.cutoffHz << " Hz");
        const float amplitude = c.format == SampleData::Format::int16 ? 16000.0f : 0.5f;
        auto region = test::plainRegion();
        // Pan 0.4 makes the two gains differ, so adding them is not the same as doubling one side.
        region.pan = 0.4f; // two different gains
        const auto instrument = test::makeInstrument (
            {test::sineSample (310.0, 44100.0, 9000, c.format, c.channels, amplitude, true)}, {region});
        auto apart = started (*instrument, 64, 48000.0, 127, withCutoff (c.cutoffHz));
        // Both voices are started the same way so that their outputs line up frame for frame.
        auto together = started (*instrument, 64, 48000.0, 127, withCutoff (c.cutoffHz));

        const int total = 6000;
        // left and one start at 0.25, so the voice must add to what the array held and not
        // overwrite it.
        std::vector<float> left ((size_t) total, 0.25f), right ((size_t) total, 0.0f), one ((size_t) total, 0.25f);
        for (int done = 0, span = 3; done < total; done += span, span = span % 41 + 5)
        {
            const int n = std::min (span, total - done);
            apart.render (left.data() + done, right.data() + done, n);
            // Passing the same array twice makes the voice write both sides into one place.
            together.render (one.data() + done, one.data() + done, n);
        }
        // The right side must carry real signal, or the sum below would check only one side.
        EXPECT_GT (test::measure::peak (right.data(), total), 0.1f);
        for (size_t i = 0; i < (size_t) total; ++i)
            ASSERT_NEAR (one[i], left[i] + right[i], 1e-6f) << "sample " << i;
    }
}

TEST (Voice, FilterFollowingItsEnvelopeInSmallStepsKeepsItsExactCoefficients)
{
    // Each short span moves the cutoff a little; the factor and the tangent
    // are carried from span to span and must not drift from their formulas.
    auto region = test::plainRegion();
    region.cutoffHz = 1500.0f;
    region.filterEnvDepthCents = 3600.0f;
    region.filterEnv.attack = 0.05f;
    region.filterEnv.decay = 4.0f;
    region.filterEnv.sustain = 0.1f;
    const auto instrument = test::makeInstrument ({test::sineSample (220.0, 48000.0, 400000)}, {region});
    auto voice = started (*instrument, 60);
    const LayerVoiceControls controls;

    std::vector<float> left (16), right (16);
    int checks = 0;
    for (int span = 0; span < 20000 && voice.active; ++span)
    {
        // Passing controls on every span makes the voice follow its filter envelope from span to
        // span.
        voice.render (left.data(), right.data(), 16, &controls);
        if (span % 500 != 499)
            continue;
        ++checks;
        // The factor is two to the power of 3600 cents times the envelope level, over 1200: at
        // full level 2^3 = 8, which takes 1500 Hz to 12000 Hz.
        const double factor = std::exp2 (3600.0 * voice.envelopeLevelTaken / 1200.0);
        ASSERT_NEAR (voice.envelopeFactor, factor, factor * 1e-12) << "span " << span;
        const double tangent = std::tan (3.14159265358979323846 * voice.gainFrequency / 48000.0);
        ASSERT_NEAR (voice.filterGain, tangent, tangent * 1e-12) << "span " << span;
        // The frequency is capped at 20000 Hz; 0.5 Hz of slack allows for rounding in how it is
        // stored.
        ASSERT_NEAR (voice.gainFrequency, std::min (1500.0 * factor, 20000.0), 0.5) << "span " << span;
    }
    // 20000 spans checked every 500th gives 40 checks, so the voice must stay active throughout.
    EXPECT_EQ (checks, 40);
}

TEST (Voice, StereoSampleReadsTheSecondChannelAfterTheFirst)
{
    const auto instrument = test::makeInstrument (
        {test::sineSample (440.0, 48000.0, 1000, SampleData::Format::float32, 2, 0.5f, true)}, {test::plainRegion()});
    auto voice = started (*instrument, 60);
    const auto out = render (voice, 500);
    // Centre pan gives both sides the same gain, so left equal to minus right means each side
    // takes its own channel of the sample, and the two channels are opposite in sign.
    for (size_t i = 0; i < 500; ++i)
        ASSERT_FLOAT_EQ (out.left[i], -out.right[i]);
    EXPECT_GT (test::measure::peak (out.left.data(), 500), 0.3f);
}

TEST (Voice, QuickReleaseAndKill)
{
    const auto instrument = test::loopedSineInstrument (480.0, 48000.0, 4800);
    auto voice = started (*instrument, 60);
    render (voice, 1000);
    voice.quickRelease();
    const auto out = render (voice, 1000);
    EXPECT_FALSE (out.stillActive);
    // 300 frames is 6.25 ms at 48 kHz; from there on the output must be exactly zero.
    EXPECT_EQ (test::measure::peak (out.left.data() + 300, 700), 0.0f) << "gone within 5 ms";

    auto killed = started (*instrument, 60);
    killed.kill();
    EXPECT_FALSE (killed.active);
    // kill ends the voice in the call itself, with no render in between.
    EXPECT_EQ (killed.ampEnvelope.stage, Envelope::Stage::done);
}

TEST (Voice, RenderingAllocatesNothing)
{
    const auto instrument = test::makeInstrument (
        {test::sineSample (440.0, 44100.0, 20000, SampleData::Format::int16, 2, 8000.0f)}, {test::plainRegion()});
    // Velocity 100, an int16 stereo sample at another rate and an active 2000 Hz filter run
    // together, in one call of 4096 frames instead of spans of 256.
    auto voice = started (*instrument, 64, 48000.0, 100, withCutoff (2000.0f));
    std::vector<float> left (4096), right (4096);

    test::AllocationScope allocations;
    voice.render (left.data(), right.data(), 4096);
    EXPECT_EQ (allocations.count(), 0);
}
} // namespace kzr
