/*
 * Tests LevelMeterComponent by writing a pair of atomic levels and calling its timer callback by
 * hand, then reading snapshot pixels at each lamp's centre. MeterFixture ties the levels and the
 * meter together. The fixture's `lit` and the stopped-source test's `litLamps` both use the same
 * layout sums: segment 0 at the bottom, or at the left in horizontal form, and a 2 px border. The
 * expected numbers fit a target of (dB + 60) / 60, a peak held for thirty ticks and then
 * multiplied by 0.95 on each tick, and a peak under half a segment set to zero.
 */
#include "controls/LevelMeterComponent.h"
#include "controls/Limits.h"
#include "controls/Theme.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

using namespace kzr;

namespace
{
struct MeterFixture
{
    // By default the meter has one column of twenty lamps.
    explicit MeterFixture (int channels = 1, int segments = 20)
        : meter (levels.data(), channels, segments)
    {
        meter.stopTimer(); // ticks are driven by hand
        // A height of 204 leaves 200 px once 4 px of border are taken off, so 20 segments are 10
        // px apart.
        meter.setSize (20, 204);
    }

    // Both source values are written even for a mono meter, so the mono case can check that the
    // second one is ignored.
    void tick (float left, float right = 0.0f, int times = 1)
    {
        levels[0] = left;
        levels[1] = right;
        for (int i = 0; i < times; ++i)
            meter.timerCallback();
    }

    // Segment s of column 0 is lit when its centre shows the full colour.
    bool lit (int s)
    {
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
        const int S = meter.segments;
        const float sp = ((float) meter.getHeight() - 4.0f) / (float) S;
        // With S = 20 and sp = 10, segment 0 lands at y = 2.5 + 190 + 5 = 197 and segment 19 at y
        // = 7.
        const int y = (int) (2.5f + (float) (S - 1 - s) * sp + sp / 2.0f);
        // The alpha check means a partly blended lamp does not count as lit.
        return image.getPixelAt (meter.getWidth() / 2, y).getAlpha() == 0xff &&
               image.getPixelAt (meter.getWidth() / 2, y) == LevelMeterComponent::segmentColour (s, S);
    }

    // `levels` is declared before `meter`, so it is constructed before the meter is given its
    // address.
    std::array<RelaxedAtomic<float>, 2> levels{};
    LevelMeterComponent meter;
};
} // namespace

TEST (LevelMeterComponent, FullScaleLightsEverySegmentAndMinusSixtyNone)
{
    MeterFixture full;
    full.tick (1.0f);
    // A rising level reaches full scale in one tick.
    EXPECT_FLOAT_EQ (full.meter.levels[0], 1.0f);
    for (int s = 0; s < 20; ++s)
        EXPECT_TRUE (full.lit (s)) << s;

    // 0.001 is −60 dB, the bottom of the scale. Anything at or below it, including negative input,
    // gives a zero target.
    for (float quiet : {0.001f, 0.0001f, 0.0f, -0.5f})
    {
        MeterFixture meter;
        meter.tick (quiet);
        EXPECT_FLOAT_EQ (meter.meter.levels[0], 0.0f) << quiet;
        EXPECT_FLOAT_EQ (meter.meter.peaks[0], 0.0f) << quiet;
        for (int s = 0; s < 20; ++s)
            EXPECT_FALSE (meter.lit (s)) << quiet << " segment " << s;
    }
}

TEST (LevelMeterComponent, ColourBandsFollowTheSegmentCount)
{
    struct Case
    {
        int segments, lastGreen, lastYellow;
    };
    // With 20 segments, green is 0–14, yellow 15–18 and red 19. With 22 segments, red covers
    // 20–21.
    for (const auto c : {Case{20, 14, 18}, Case{18, 12, 16}, Case{22, 15, 19}})
    {
        MeterFixture meter (1, c.segments);
        meter.tick (1.0f);
        for (int s = 0; s < c.segments; ++s)
        {
            const auto expected =
                s <= c.lastGreen ? theme::ledGreen : (s <= c.lastYellow ? theme::ledYellow : theme::ledRed);
            EXPECT_EQ (LevelMeterComponent::segmentColour (s, c.segments), expected) << c.segments << "/" << s;
            EXPECT_TRUE (meter.lit (s)) << c.segments << "/" << s;
        }
    }
}

TEST (LevelMeterComponent, PeakHoldsThirtyTicksThenFalls)
{
    MeterFixture meter;
    meter.tick (1.0f);
    meter.tick (0.0f, 0.0f, 30);
    // Thirty ticks of silence still leave the peak held.
    EXPECT_FLOAT_EQ (meter.meter.peaks[0], 1.0f);
    EXPECT_TRUE (meter.lit (19)); // the level has fallen, the peak lamp stays
    EXPECT_LT (meter.meter.levels[0], 0.01f);

    meter.tick (0.0f);
    // On the 31st tick the peak decays by one factor of 0.95.
    EXPECT_FLOAT_EQ (meter.meter.peaks[0], 0.95f);

    // A new higher level resets the hold.
    meter.tick (0.0f, 0.0f, 5);
    const float before = meter.meter.peaks[0];
    meter.tick (1.0f);
    // The full-scale tick raises the decayed peak and zeroes the hold counter, so the next 30
    // silent ticks hold it at 1 again.
    EXPECT_GT (meter.meter.peaks[0], before);
    EXPECT_EQ (meter.meter.holdTicks[0], 0);
    meter.tick (0.0f, 0.0f, 30);
    EXPECT_FLOAT_EQ (meter.meter.peaks[0], 1.0f);
}

TEST (LevelMeterComponent, PeakBelowHalfASegmentDrops)
{
    // At −58.8 dB the target is (60 − 58.8) / 60 = 0.02.
    MeterFixture meter; // 20 segments: half a segment is 0.025
    // -58.8 dB gives a target of 0.02.
    meter.tick (juce::Decibels::decibelsToGain (-58.8f, -100.0f));
    EXPECT_FLOAT_EQ (meter.meter.peaks[0], 0.0f);

    meter.tick (juce::Decibels::decibelsToGain (-58.2f, -100.0f)); // 0.03
    EXPECT_NEAR (meter.meter.peaks[0], 0.03f, 1e-4f);
    meter.tick (0.0f, 0.0f, 30);
    // The 0.03 peak is still held after 30 ticks.
    EXPECT_GT (meter.meter.peaks[0], 0.0f);
    // After three ticks the peak is 0.0257, still above 0.025. The fourth tick takes it to 0.0244,
    // which drops it to zero.
    meter.tick (0.0f, 0.0f, 4); // 0.03 * 0.95^4 < 0.025
    EXPECT_FLOAT_EQ (meter.meter.peaks[0], 0.0f);
    EXPECT_FALSE (meter.lit (0));
}

TEST (LevelMeterComponent, EachColumnReadsItsOwnValue)
{
    MeterFixture stereo (2, 20);
    stereo.tick (0.0f, 1.0f);
    EXPECT_FLOAT_EQ (stereo.meter.levels[0], 0.0f);
    EXPECT_FLOAT_EQ (stereo.meter.levels[1], 1.0f);
    stereo.tick (1.0f, 0.0f);
    EXPECT_FLOAT_EQ (stereo.meter.levels[0], 1.0f);
    // A column left with no input falls from 1.0 to 0.85 in one tick.
    EXPECT_FLOAT_EQ (stereo.meter.levels[1], 0.85f);

    MeterFixture mono (1, 20);
    mono.tick (0.0f, 1.0f);
    EXPECT_FLOAT_EQ (mono.meter.levels[0], 0.0f);
    // A one-column meter never reads the second source value.
    EXPECT_FLOAT_EQ (mono.meter.levels[1], 0.0f);
}

TEST (LevelMeterComponent, HorizontalFormLightsFromTheLeft)
{
    MeterFixture meter (1, 20);
    meter.meter.setSize (204, 20);
    meter.meter.setHorizontal (true);
    meter.tick (juce::Decibels::decibelsToGain (-30.0f)); // half: ten segments
    const auto image = meter.meter.createComponentSnapshot (meter.meter.getLocalBounds(), true, 1.0f);
    // The horizontal form uses 200 px of width over 20 segments, so segment 0 is centred at x = 7.
    const float sp = 200.0f / 20.0f;
    for (int s = 0; s < 20; ++s)
    {
        const auto pixel = image.getPixelAt ((int) (2.5f + (float) s * sp + sp / 2.0f), 10);
        // −30 dB is a target of 0.5, so exactly segments 0–9 must show their colour.
        EXPECT_EQ (pixel == LevelMeterComponent::segmentColour (s, 20), s < 10) << s;
    }
}

// While nobody writes the levels (no device runs the engine), the meter falls
// from full scale to dark within a second of ticks, the peak lamp with it,
// although the last values stay in the source; once the source runs again it
// follows it at once.
TEST (LevelMeterComponent, StoppedSourceFallsToSilenceWithinASecond)
{
    struct Case
    {
        int channels, segments;
    };

    for (const auto c : {Case{1, 18}, Case{1, 20}, Case{2, 20}, Case{2, 22}})
    {
        SCOPED_TRACE (juce::String (c.channels) + " x " + juce::String (c.segments));
        std::array<RelaxedAtomic<float>, 2> levels{};
        std::atomic<bool> running{true};
        // The running flag is passed by pointer, so the test can flip it between ticks.
        LevelMeterComponent meter (levels.data(), c.channels, c.segments, &running);
        meter.stopTimer();
        meter.setSize (24, 204);

        // Lamps showing their full colour at their centres.
        const auto litLamps = [&]
        {
            const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
            // Columns are split by 2 px gaps. Two columns in 24 px are each 11 px wide.
            const float cw = ((float) meter.getWidth() - 2.0f * (float) (c.channels - 1)) / (float) c.channels;
            const float sp = ((float) meter.getHeight() - 4.0f) / (float) c.segments;
            int lit = 0;
            for (int col = 0; col < c.channels; ++col)
                for (int s = 0; s < c.segments; ++s)
                {
                    // For two columns, column 1's lamp centre is at x = 13 + 1.5 + 4 = 18.
                    const int x = (int) ((float) col * (cw + 2.0f) + 1.5f + (cw - 3.0f) / 2.0f);
                    const int y = (int) (2.5f + (float) (c.segments - 1 - s) * sp + sp / 2.0f);
                    lit += image.getPixelAt (x, y) == LevelMeterComponent::segmentColour (s, c.segments) ? 1 : 0;
                }
            return lit;
        };

        levels[0] = 1.0f;
        levels[1] = 1.0f;
        for (int i = 0; i < 3; ++i)
            meter.timerCallback();
        ASSERT_EQ (litLamps(), c.channels * c.segments);

        running = false; // the last levels stay in the source
        meter.timerCallback();
        EXPECT_NEAR (meter.levels[0], 0.85f, 1e-6f) << "falls rather than going dark at once";

        // One tick has already passed, so the loop starts at 1 to make the total one second's
        // worth.
        const int ticksInASecond = 1000 / controls::meterIntervalMs;
        for (int i = 1; i < ticksInASecond; ++i)
            meter.timerCallback();

        for (int col = 0; col < c.channels; ++col)
        {
            // A level under half a segment lights no lamp.
            EXPECT_LT (meter.levels[col] * (float) c.segments, 0.5f) << col;
            EXPECT_EQ (meter.peaks[col], 0.0f) << col;
        }
        EXPECT_EQ (litLamps(), 0);

        running = true;
        meter.timerCallback();
        // Once the source runs again, the level jumps straight back to full scale in one tick.
        EXPECT_FLOAT_EQ (meter.levels[0], 1.0f);
    }
}
