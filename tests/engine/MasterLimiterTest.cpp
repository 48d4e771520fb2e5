#include "engine/MasterRig.h"
#include "support/AudioMeasure.h"

#include <cmath>

namespace kzr::test
{
namespace
{
    constexpr double twoPi = 6.283185307179586;

    float thresholdOf (const MasterRig& rig)
    {
        return rig.master.getLimiterThreshold();
    }

    struct HotSignal
    {
        const char* name;
        float (*sample) (int index, double rate);
    };

    const HotSignal hotSignals[]{
        {"sine at +12 dBFS", [] (int i, double rate) { return 3.981f * (float) std::sin (twoPi * 997.0 * i / rate); }},
        {"full-scale impulse train", [] (int i, double) { return i % 100 == 0 ? 1.0f : 0.0f; }},
        {"alternating impulses at +6 dBFS",
         [] (int i, double) { return i % 37 == 0 ? (i % 74 == 0 ? 2.0f : -2.0f) : 0.0f; }},
        {"constant 2.0", [] (int, double) { return 2.0f; }},
        {"square at +12 dBFS",
         [] (int i, double rate) { return (int) (i * 50.0 / rate * 2.0) % 2 == 0 ? 4.0f : -4.0f; }},
        {"one spike among quiet samples", [] (int i, double) { return i == 3000 ? 2.0f : 0.5f; }},
        {"loud noise", [] (int i, double)
         { return 8.0f * (float) (((unsigned) i * 1103515245u + 12345u) % 65536u) / 32768.0f - 8.0f; }},
    };
} // namespace

// Whatever goes in, nothing leaves the limiter above its threshold once the
// look-ahead has passed, at any rate or slice size.
TEST (MasterLimiter, HotSignalsNeverExceedThreshold)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        for (const int slice : {64, 512})
        {
            for (const auto& signal : hotSignals)
            {
                SCOPED_TRACE (::testing::Message() << signal.name << " at " << rate << " Hz, slice " << slice);
                MasterRig rig (rate, slice);
                const auto out = rig.render (rig.samples (0.5), [&] (int i) { return Sends{signal.sample (i, rate)}; });
                const float threshold = thresholdOf (rig);
                EXPECT_NEAR (threshold, 0.9441f, 0.0001f); // -0.5 dBFS
                EXPECT_LE (measure::peak (out.left.data(), out.size()), threshold * 1.00001f);
                EXPECT_LE (measure::peak (out.right.data(), out.size()), threshold * 1.00001f);
                EXPECT_GT (measure::peak (out.left.data(), out.size()), 0.9f * threshold) << "crushed, not limited";
            }
        }
    }
}

// A slice longer than the prepared slice size is still limited throughout.
TEST (MasterLimiter, LongerCallIsLimitedThroughout)
{
    MasterRig rig (48000.0, 64);
    for (auto* bus : {&rig.dry, &rig.reverbBus, &rig.delayBus, &rig.chorusBus})
        bus->setSize (2, 1000);
    const auto out = rig.render (4000, [] (int) { return Sends{2.0f}; });
    EXPECT_LE (measure::peak (out.left.data(), out.size()), thresholdOf (rig) * 1.00001f);
    EXPECT_NEAR (out.left.back(), thresholdOf (rig), 1.0e-4f);
}

// The reported latency is the look-ahead: a quiet impulse comes out exactly
// that many samples later, untouched. Without the limiter there is no delay.
TEST (MasterLimiter, LatencyEqualsLookahead)
{
    struct Case
    {
        double rate;
        bool limiter;
        int expectedLatency;
    };
    for (const auto& c :
         {Case{44100.0, true, 44}, Case{48000.0, true, 48}, Case{96000.0, true, 96}, Case{48000.0, false, 0}})
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, limiter " << c.limiter);
        MasterRig rig (c.rate, 128, c.limiter);
        EXPECT_EQ (rig.master.getLatencySamples(), c.expectedLatency);
        if (c.limiter)
        {
            EXPECT_EQ (rig.master.getLimiterLookahead(), c.expectedLatency);
        }

        const auto out = rig.render (1000, [] (int i) { return Sends{i == 100 ? 0.5f : 0.0f}; });
        int at = -1;
        for (int i = 0; i < out.size(); ++i)
            if (out.left[(size_t) i] != 0.0f)
                at = at < 0 ? i : at;
        EXPECT_EQ (at, 100 + c.expectedLatency);
        EXPECT_FLOAT_EQ (out.left[(size_t) at], 0.5f);
        EXPECT_FLOAT_EQ (out.right[(size_t) at], 0.5f);
    }
}

TEST (MasterLimiter, ConstantOverloadSettlesAtThreshold)
{
    MasterRig rig (44100.0, 256);
    const auto out = rig.render (rig.samples (0.2), [] (int) { return Sends{2.0f}; });
    const int latency = rig.master.getLatencySamples();
    for (int i = latency; i < out.size(); ++i)
        ASSERT_NEAR (out.left[(size_t) i], 0.944f, 0.0005f) << "at " << i;
}

// A single spike lowers the gain a look-ahead before it leaves, so it leaves
// at the threshold; afterwards the gain recovers over the 80 ms release.
TEST (MasterLimiter, SpikeIsCaughtAheadAndGainRecovers)
{
    MasterRig rig (44100.0, 256);
    const int spike = 5000;
    const auto out = rig.render (rig.samples (1.0), [&] (int i) { return Sends{i == spike ? 2.0f : 0.5f}; });
    const int latency = rig.master.getLatencySamples();
    const auto& left = out.left;

    EXPECT_NEAR (left[(size_t) (spike - 1)], 0.5f, 1.0e-6f) << "gain fell too early";
    for (int i = spike; i < spike + latency; ++i)
        ASSERT_NEAR (left[(size_t) i], 0.5f * 0.472f, 0.001f) << "quiet samples ahead of the spike at " << i;
    EXPECT_NEAR (left[(size_t) (spike + latency)], 0.944f, 0.001f);

    // One release time after the spike passed, about 1 - 1/e of the way back.
    const int oneRelease = spike + latency + rig.samples (0.08);
    EXPECT_NEAR (left[(size_t) oneRelease], 0.5f * (1.0f - 0.528f * std::exp (-1.0f)), 0.005f);
    for (int i = spike + latency + 2; i < out.size(); ++i)
        ASSERT_GE (left[(size_t) i], left[(size_t) (i - 1)]) << "release not monotonic at " << i;
    EXPECT_NEAR (left.back(), 0.5f, 0.001f);
}

// Switching the limiter off passes the mix without delay; switching it on
// again starts from empty look-ahead lines, dropping one look-ahead.
TEST (MasterLimiter, SwitchingRestartsFromEmptyLines)
{
    MasterRig rig (48000.0, 480);
    const auto source = [] (int) { return Sends{0.5f}; };
    rig.render (4800, source);

    rig.parameters.limiter = false;
    auto off = rig.render (480, source);
    EXPECT_FALSE (rig.master.isLimiterOn());
    EXPECT_EQ (measure::largestStep (off.left.data(), off.size()), 0.0f);
    EXPECT_FLOAT_EQ (off.left.front(), 0.5f);

    rig.parameters.limiter = true;
    auto on = rig.render (480, source);
    const int lookahead = rig.master.getLimiterLookahead();
    EXPECT_EQ (measure::peak (on.left.data(), lookahead), 0.0f);
    EXPECT_FLOAT_EQ (on.left[(size_t) lookahead], 0.5f);
    EXPECT_FLOAT_EQ (on.left.back(), 0.5f);
}
} // namespace kzr::test
