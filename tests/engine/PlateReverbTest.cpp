#include "engine/PlateReverb.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

#include <gtest/gtest.h>

#include <vector>

namespace kzr::test
{
namespace
{
    // A mono burst of noise through a freshly prepared plate, then silence.
    struct PlateRun
    {
        PlateRun (double rateToUse, double seconds, double burstSeconds)
            : rate (rateToUse)
        {
            const auto total = (size_t) (seconds * rate);
            input.assign (total, 0.0f);
            left.assign (total, 0.0f);
            right.assign (total, 0.0f);
            juce::Random random (7);
            for (size_t i = 0; i < (size_t) (burstSeconds * rate); ++i)
                input[i] = random.nextFloat() - 0.5f;

            plate.prepare (rate);
            AllocationScope allocations;
            for (size_t start = 0; start < total; start += 512)
            {
                const int n = (int) std::min<size_t> (512, total - start);
                plate.process (input.data() + start, input.data() + start, left.data() + start, right.data() + start,
                               n);
            }
            EXPECT_EQ (allocations.count(), 0);
        }

        int at (double seconds) const { return (int) (seconds * rate); }
        double rmsAt (const std::vector<float>& side, double seconds) const
        {
            return measure::rms (side.data() + at (seconds), at (0.1));
        }

        double rate;
        PlateReverb plate;
        std::vector<float> input, left, right;
    };
} // namespace

// Mono in, wide stereo out: the two sides are different mixes of the tank,
// the output is finite and the tail decays steadily once the input stops.
TEST (PlateReverb, MonoBurstGivesDecayingStereoTail)
{
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (::testing::Message() << rate << " Hz");
        PlateRun run (rate, 8.0, 0.05);
        const int total = (int) run.left.size();
        ASSERT_TRUE (measure::allFinite (run.left.data(), total));
        ASSERT_TRUE (measure::allFinite (run.right.data(), total));

        // Nothing before the 20 ms pre-delay.
        EXPECT_EQ (measure::peak (run.left.data(), run.at (0.019)), 0.0f);

        const int from = run.at (0.1), length = run.at (1.0);
        EXPECT_LT (std::abs (measure::correlation (run.left.data() + from, run.right.data() + from, length)), 0.5);

        for (const auto* side : {&run.left, &run.right})
        {
            double previous = run.rmsAt (*side, 0.2);
            EXPECT_GT (previous, 0.001);
            for (const double seconds : {1.0, 2.0, 3.0, 4.0, 6.0})
            {
                const double now = run.rmsAt (*side, seconds);
                EXPECT_LT (now, previous * 0.7) << "at " << seconds << " s";
                previous = now;
            }
            EXPECT_LT (run.rmsAt (*side, 7.5), run.rmsAt (*side, 0.2) * 1.0e-3);
        }
    }
}

// Line lengths scale with the rate from their lengths at 29761 Hz.
TEST (PlateReverb, TankScalesWithRate)
{
    PlateReverb plate;
    plate.prepare (48000.0);
    EXPECT_EQ (plate.getLeftModulatedBaseDelay(), 1083);
    EXPECT_NEAR (plate.getExcursion(), 25.8f, 0.05f);
}

// reset() silences the tank at once; the next input starts a clean tail.
TEST (PlateReverb, ResetSilencesTheTail)
{
    PlateRun run (48000.0, 0.5, 0.05);
    std::vector<float> silence (4800, 0.0f), left (4800), right (4800);
    run.plate.reset();
    run.plate.process (silence.data(), silence.data(), left.data(), right.data(), 4800);
    EXPECT_EQ (measure::peak (left.data(), 4800), 0.0f);
    EXPECT_EQ (measure::peak (right.data(), 4800), 0.0f);
}
} // namespace kzr::test
