#include "engine/StereoDelay.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kzr::test
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr double twoPi = 6.283185307179586;

    // Runs the delay over the given inputs in blocks of 256, with no
    // allocation allowed; `beforeBlock (start)` may change its settings.
    template <typename BeforeBlock>
    void run (StereoDelay& delay, const std::vector<float>& inLeft, const std::vector<float>& inRight,
              std::vector<float>& outLeft, std::vector<float>& outRight, BeforeBlock&& beforeBlock)
    {
        outLeft.assign (inLeft.size(), 0.0f);
        outRight.assign (inRight.size(), 0.0f);
        AllocationScope allocations;
        const int total = (int) inLeft.size();
        for (int start = 0; start < total; start += 256)
        {
            beforeBlock (start);
            const int n = std::min (256, total - start);
            delay.process (inLeft.data() + start, inRight.data() + start, outLeft.data() + start,
                           outRight.data() + start, n);
        }
        EXPECT_EQ (allocations.count(), 0);
    }
} // namespace

// The echoes fall by 60 dB over the tail time; feedback never passes 0.95.
TEST (StereoDelay, FeedbackFollowsTailTime)
{
    struct Case
    {
        float timeMs, tailMs, expected;
    };
    for (const auto& c : {Case{380.0f, 2500.0f, 0.350f}, Case{40.0f, 500.0f, 0.575f},
                          Case{1200.0f, 500.0f, (float) std::pow (0.001, 2.4)}, Case{40.0f, 8000.0f, 0.95f}})
    {
        SCOPED_TRACE (::testing::Message() << c.timeMs << " ms, tail " << c.tailMs << " ms");
        EXPECT_NEAR (StereoDelay::feedbackFor (c.timeMs, c.tailMs), c.expected, c.expected * 0.002f);

        StereoDelay delay;
        delay.prepare (rate);
        delay.setTimeAndTail (c.timeMs, c.tailMs);
        EXPECT_NEAR (delay.getFeedback(), c.expected, c.expected * 0.002f);
        EXPECT_NEAR (delay.getTargetDelay(), c.timeMs * 0.001f * (float) rate, 0.01f);
    }
}

// An impulse on one side comes back at 1, 2, 3 ... times the delay, first on
// its own side and then alternating, each echo weaker than the last.
TEST (StereoDelay, EchoesPingPongBetweenSides)
{
    const int period = (int) (0.1 * rate);
    for (const int side : {0, 1})
    {
        SCOPED_TRACE (side == 0 ? "impulse on the left" : "impulse on the right");
        StereoDelay delay;
        delay.prepare (rate);
        delay.setTimeAndTail (100.0f, 2500.0f);
        delay.prepare (rate); // start at the new time without a fade

        std::vector<float> inLeft ((size_t) (period * 7), 0.0f), inRight (inLeft.size(), 0.0f);
        (side == 0 ? inLeft : inRight)[0] = 1.0f;
        std::vector<float> outLeft, outRight;
        run (delay, inLeft, inRight, outLeft, outRight, [] (int) {});

        EXPECT_EQ (measure::peak (outLeft.data(), period - 1), 0.0f);
        EXPECT_EQ (measure::peak (outRight.data(), period - 1), 0.0f);

        float previousPeak = 2.0f;
        for (int echo = 1; echo <= 6; ++echo)
        {
            SCOPED_TRACE (::testing::Message() << "echo " << echo);
            const bool onOwnSide = echo % 2 == 1;
            const auto& expected = (onOwnSide == (side == 0)) ? outLeft : outRight;
            const auto& other = (onOwnSide == (side == 0)) ? outRight : outLeft;
            const int from = echo * period - 2;
            const int length = 40;
            const double here = measure::rms (expected.data() + from, length);
            const double there = measure::rms (other.data() + from, length);
            EXPECT_GT (here, 100.0 * there);

            int loudest = from;
            for (int i = from; i < from + length; ++i)
                if (std::abs (expected[(size_t) i]) > std::abs (expected[(size_t) loudest]))
                    loudest = i;
            EXPECT_GE (loudest, echo * period);
            EXPECT_LE (loudest, echo * period + 2 * echo); // each pass through the low-pass lags a little

            const float echoPeak = measure::peak (expected.data() + from, length);
            EXPECT_LT (echoPeak, previousPeak);
            previousPeak = echoPeak;
        }
        EXPECT_FLOAT_EQ ((side == 0 ? outLeft : outRight)[(size_t) period], 1.0f);
    }
}

// Moving the delay time under a running signal fades the echoes out, jumps
// and fades them in: no step larger than the signal's own, and the new time
// is reached within 15 ms. A move of less than half a sample needs no fade.
TEST (StereoDelay, TimeChangeFadesInsteadOfClicking)
{
    StereoDelay delay;
    delay.prepare (rate);
    delay.setTimeAndTail (380.0f, 2500.0f);
    delay.prepare (rate);

    const int total = (int) (2.0 * rate);
    const int change = (int) (1.5 * rate) + 64; // inside a block: the change lands at the next one
    std::vector<float> input ((size_t) total);
    for (int i = 0; i < total; ++i)
        input[(size_t) i] = 0.5f * (float) std::sin (twoPi * 220.0 * i / rate);

    int changedAt = -1;
    std::vector<float> outLeft, outRight;
    run (delay, input, input, outLeft, outRight,
         [&] (int start)
         {
             if (start >= change && changedAt < 0)
             {
                 delay.setTimeAndTail (390.0f, 2500.0f);
                 changedAt = start;
             }
         });

    const int window = (int) (0.3 * rate);
    const float steadyStep = measure::largestStep (outLeft.data() + changedAt - window, window);
    const float changeStep = measure::largestStep (outLeft.data() + changedAt, window);
    EXPECT_GT (steadyStep, 0.01f);
    EXPECT_LE (changeStep, steadyStep * 1.05f) << "the time change clicked";

    // Faded out: within 15 ms after the change the echoes are nearly gone.
    const int fadeSamples = (int) (0.015 * rate);
    const double dip = measure::rms (outLeft.data() + changedAt + fadeSamples - 24, 48);
    EXPECT_LT (dip, 0.1 * measure::rms (outLeft.data() + changedAt - window, window));
    EXPECT_FLOAT_EQ (delay.getCurrentDelay(), 390.0f * 0.001f * (float) rate);
    EXPECT_FLOAT_EQ (delay.getFadeGain(), 1.0f);

    // Less than half a sample: the read point moves at once, no fade.
    delay.setTimeAndTail (390.01f, 2500.0f);
    float quiet[64]{}, out[2][64];
    delay.process (quiet, quiet, out[0], out[1], 64);
    EXPECT_FLOAT_EQ (delay.getFadeGain(), 1.0f);
    EXPECT_FLOAT_EQ (delay.getCurrentDelay(), 390.01f * 0.001f * (float) rate);
}
} // namespace kzr::test
