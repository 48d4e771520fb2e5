/*
 * Checks Envelope by driving it directly, stage by stage. A helper sets the settings, sample rate,
 * sustain level and release time, then enters the delay stage. Another helper counts how many
 * next() calls fall in each stage. The tests check stage lengths in samples, the first output
 * values, that zero-length stages are skipped at once, release and decay-to-zero timing, and that
 * render() over uneven chunks matches next() sample for sample. The fields must be set before
 * enterStage(Stage::delay), because the counter and stage read right after it already depend on
 * them.
 */
#include "engine/Envelope.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace kzr
{
namespace
{
    using Stage = Envelope::Stage;

    // The release time is passed apart from the settings, so the release test can use 1 s while
    // settingsOf always stores 0.05.
    Envelope started (const RegionEnvelope& settings, double rate, float releaseTime = 0.05f)
    {
        Envelope envelope;
        envelope.settings = settings;
        envelope.sampleRate = rate;
        envelope.sustainLevel = settings.sustain;
        envelope.releaseTime = releaseTime;
        // Entering the delay stage here runs through any zero-length stages straight away, so a
        // test may find the envelope already in decay or sustain.
        envelope.enterStage (Stage::delay);
        return envelope;
    }

    // Calls spent in each stage (by the stage before the call) until `stop` is
    // reached or the limit runs out.
    std::array<int, 8> stageLengths (Envelope& envelope, Stage stop, int limit)
    {
        // The counts are indexed by the stage's numeric value.
        std::array<int, 8> lengths{};
        for (int i = 0; i < limit && envelope.stage != stop; ++i)
        {
            // A call is counted for the stage the envelope was in before it, so the call that
            // changes stage counts toward the stage it leaves.
            ++lengths[(size_t) envelope.stage];
            envelope.next();
        }
        return lengths;
    }

    RegionEnvelope settingsOf (float delay, float attack, float hold, float decay, float sustain,
                               std::uint8_t decayToSustain)
    {
        // The field order is delay, attack, hold, decay, sustain, a fixed release of 0.05, the
        // decay mode flag, then two zeros.
        return {delay, attack, hold, decay, sustain, 0.05f, decayToSustain, 0.0f, 0.0f};
    }
} // namespace

TEST (Envelope, StageTimesInSamplesAt48kHz)
{
    struct Case
    {
        const char* name;
        RegionEnvelope settings;
        int delay, attack, hold, decay;
        int tolerance; // samples: a float ramp meets its end level a few steps early or late
    };

    // At 48 kHz, 10 ms is 480 samples and 1 ms is 48. Negative times act as zero, so only the
    // decay needs its one call. With decayToSustain set, decay is linear in time, so 1 s is 48000
    // samples. Without it, reaching 0.5 (about -6.02 dB) at 96 dB per second takes 6.02/96*48000 ≈
    // 3010 samples. Reaching 0.1 (-20 dB) over a 2 s decay takes 20/96*96000 = 20000.
    const Case cases[] = {
        {"delay 10 ms", settingsOf (0.01f, 0.001f, 0.0f, 0.0f, 1.0f, 0), 480, 48, 0, 0, 0},
        {"attack 1 ms", settingsOf (0.0f, 0.001f, 0.0f, 0.0f, 1.0f, 0), 0, 48, 0, 0, 0},
        {"attack 0.25 s then hold 0.5 s", settingsOf (0.0f, 0.25f, 0.5f, 0.0f, 1.0f, 0), 0, 12000, 24000, 0, 8},
        {"negative times", settingsOf (-1.0f, -1.0f, -1.0f, -1.0f, 0.5f, 1), 0, 0, 0, 1, 1},
        {"SFZ decay 1 s to 0.5", settingsOf (0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 1), 0, 0, 0, 48000, 480},
        {"SFZ decay 0.2 s to 0.1", settingsOf (0.0f, 0.0f, 0.0f, 0.2f, 0.1f, 1), 0, 0, 0, 9600, 96},
        // 96 dB over the decay time: -6 dB takes 1/16 of it.
        {"SoundFont decay 1 s to 0.5", settingsOf (0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0), 0, 0, 0, 3010, 30},
        {"SoundFont decay 2 s to 0.1", settingsOf (0.0f, 0.0f, 0.0f, 2.0f, 0.1f, 0), 0, 0, 0, 20000, 200},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto envelope = started (c.settings, 48000.0);
        // The large limit only stops a stage that never ends from hanging the test.
        const auto lengths = stageLengths (envelope, Stage::sustain, 10'000'000);

        EXPECT_EQ (lengths[(size_t) Stage::delay], c.delay);
        EXPECT_NEAR (lengths[(size_t) Stage::attack], c.attack, c.tolerance);
        EXPECT_EQ (lengths[(size_t) Stage::hold], c.hold);
        EXPECT_NEAR (lengths[(size_t) Stage::decay], c.decay, c.tolerance);
        EXPECT_EQ (envelope.stage, Stage::sustain);
        EXPECT_FLOAT_EQ (envelope.level, c.settings.sustain);
    }
}

TEST (Envelope, DelayAndAttackValues)
{
    // 0.01 s at 44.1 kHz is 441 delay samples, and all of them output 0. The first attack step of
    // 1/44 corresponds to the 44.1-sample attack taken as 44 steps.
    auto envelope = started (settingsOf (0.01f, 0.001f, 0.0f, 0.0f, 1.0f, 0), 44100.0);
    EXPECT_EQ (envelope.counter, 441);
    for (int i = 0; i < 441; ++i)
        ASSERT_EQ (envelope.next(), 0.0f);
    EXPECT_NEAR (envelope.next(), 1.0f / 44.0f, 1e-6f) << "the 442nd call is the first attack step";

    auto attack = started (settingsOf (0.0f, 0.001f, 0.0f, 0.0f, 1.0f, 0), 48000.0);
    float value = 0.0f;
    for (int i = 0; i < 48; ++i)
        value = attack.next();
    // 48 steps of 1/48 are expected to land on exactly 1.0, not merely near it.
    EXPECT_EQ (value, 1.0f) << "the 48th step lands exactly on 1";
}

TEST (Envelope, ZeroLengthStagesAreSkippedAtOnce)
{
    // With no attack and a sustain of 1, there is nothing to decay, so the envelope rests in
    // sustain at once. With a sustain of 0.5 it stops in decay at level 1 instead.
    auto toSustain = started (settingsOf (0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0), 48000.0);
    EXPECT_EQ (toSustain.stage, Stage::sustain);
    EXPECT_EQ (toSustain.level, 1.0f);

    auto decaying = started (settingsOf (0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0), 48000.0);
    EXPECT_EQ (decaying.stage, Stage::decay);
    EXPECT_EQ (decaying.level, 1.0f);
    EXPECT_LT (decaying.next(), 1.0f);
}

TEST (Envelope, ReleaseFalls96DbPerReleaseTime)
{
    // From 0.5 (-6 dB) down to -100 dB is 94 dB: 94/96 of the release time.
    auto envelope = started (settingsOf (0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0), 48000.0, 1.0f);
    envelope.next(); // a decay of one sample
    ASSERT_EQ (envelope.stage, Stage::sustain);
    envelope.enterStage (Stage::release);
    const auto lengths = stageLengths (envelope, Stage::done, 200'000);
    // 1e-5 is -100 dB. From 0.5 that is 20*log10(1e-5/0.5) ≈ -93.98 dB, so at 96 dB per 1 s
    // release the fall takes about 93.98/96*48000 ≈ 46990 calls.
    EXPECT_NEAR (lengths[(size_t) Stage::release], 48000.0 * (-20.0 * std::log10 (0.00001 / 0.5)) / 96.0, 50.0);
    EXPECT_EQ (envelope.level, 0.0f);

    // A 0.5 s delay keeps the level at 0 when the release is entered.
    Envelope silent = started (settingsOf (0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0), 48000.0);
    ASSERT_EQ (silent.stage, Stage::delay);
    silent.enterStage (Stage::release);
    EXPECT_EQ (silent.stage, Stage::done) << "a release from level 0 is over at once";
}

// A decay towards a sustain level of 0 used to creep on until float underflow.
TEST (Envelope, DecayToZeroSustainEnds)
{
    // Both decay modes must end when the sustain level is 0.
    for (const std::uint8_t decayToSustain : {std::uint8_t (0), std::uint8_t (1)})
    {
        SCOPED_TRACE ((int) decayToSustain);
        auto envelope = started (settingsOf (0.0f, 0.0f, 0.0f, 0.1f, 0.0f, decayToSustain), 48000.0);
        const auto lengths = stageLengths (envelope, Stage::done, 48000);
        EXPECT_EQ (envelope.stage, Stage::done);
        // 100 dB at 96 dB per decay time, plus the sample that ends it.
        EXPECT_NEAR (lengths[(size_t) Stage::decay], 4800 * 100 / 96, 60);
        // Sustain may last at most the one call that ends the envelope.
        EXPECT_LE (lengths[(size_t) Stage::sustain], 1);
    }
}

TEST (Envelope, RenderMatchesNextSampleForSample)
{
    // The shapes cover all four early stages, the linear decay mode, a decay to zero, and a hold
    // with no attack.
    const RegionEnvelope shapes[] = {
        settingsOf (0.002f, 0.003f, 0.001f, 0.05f, 0.3f, 0),
        settingsOf (0.0f, 0.01f, 0.0f, 0.02f, 0.6f, 1),
        settingsOf (0.0f, 0.0f, 0.0f, 0.01f, 0.0f, 1),
        settingsOf (0.001f, 0.0f, 0.004f, 0.0f, 1.0f, 0),
    };

    for (const auto& shape : shapes)
    {
        auto stepped = started (shape, 48000.0, 0.01f);
        // The copy starts from exactly the same state, so any difference comes from render()
        // itself.
        auto rendered = stepped;
        std::vector<float> expected, actual (1000);
        bool releasedStepped = false;
        int total = 0;

        // Render in uneven chunks and release half-way, as a voice does.
        for (int chunk = 0; chunk < 40 && stepped.stage != Stage::done; ++chunk)
        {
            // Chunk sizes run from 7 to 66 samples and change every chunk.
            const int n = 7 + (chunk * 13) % 60;
            // Both copies are released at the same sample, once more than 1500 samples have been
            // produced.
            if (total > 1500 && !releasedStepped)
            {
                stepped.enterStage (Stage::release);
                rendered.enterStage (Stage::release);
                releasedStepped = true;
            }

            int live = 0;
            for (; live < n; ++live)
            {
                const float value = stepped.next();
                // The sample produced by the call that reaches done is not expected in the output;
                // render() stops before it.
                if (stepped.stage == Stage::done)
                    break;
                expected.push_back (value);
            }
            const int got = rendered.render (actual.data(), n);
            // render() returns how many samples it wrote, which is fewer than n when the envelope
            // finishes inside the chunk.
            ASSERT_EQ (got, live);
            for (int i = 0; i < got; ++i)
                ASSERT_EQ (actual[(size_t) i], expected[(size_t) (total + i)]) << "sample " << total + i;
            total += got;
            ASSERT_EQ (rendered.stage, stepped.stage);
        }
    }
}
} // namespace kzr
