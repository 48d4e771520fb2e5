#include "engine/MasterRig.h"
#include "support/AudioMeasure.h"

#include <cmath>

namespace kzr::test
{
namespace
{
    constexpr double twoPi = 6.283185307179586;

    float sine (int i, double frequency, double rate, float amplitude)
    {
        return amplitude * (float) std::sin (twoPi * frequency * i / rate);
    }
} // namespace

// After the sends fall silent each effect plays its tail and then stops
// running: the chorus within its line length, the delay after its time plus
// tail, the reverb after a second of inaudible output. Nothing clicks when
// they stop, the mix is then exactly silent, and the next input starts them
// again in its first slice as cleanly as the very first time.
TEST (MasterChain, EffectTailsStopAndRestartCleanly)
{
    MasterRig rig (48000.0, 256);
    const int burst = rig.samples (0.5);
    int start = 0;
    auto sends = [&] (int i)
    {
        const float s = sine (i - start, 220.0, rig.rate, 0.3f);
        return Sends{0.0f, s, s, s};
    };

    const auto first = rig.render (burst, sends);
    EXPECT_FALSE (rig.master.effectsIdle());
    const float firstStep = measure::largestStep (first.left.data(), first.size());
    ASSERT_GT (firstStep, 0.001f);

    // Silence: note the slice at which each effect stopped running.
    const int maxSlices = rig.samples (12.0) / rig.slice;
    int reverbStop = -1, delayStop = -1, chorusStop = -1, idleAt = -1;
    const auto tail = rig.render (
        maxSlices * rig.slice, [] (int) { return Sends{}; },
        [&] (int slice)
        {
            const auto& m = rig.master;
            if (reverbStop < 0 && !m.isReverbRunning())
                reverbStop = slice;
            if (delayStop < 0 && !m.isDelayRunning())
                delayStop = slice;
            if (chorusStop < 0 && !m.isChorusRunning())
                chorusStop = slice;
            if (idleAt < 0 && m.effectsIdle())
                idleAt = slice;
        });
    ASSERT_TRUE (measure::allFinite (tail.left.data(), tail.size()));
    ASSERT_TRUE (measure::allFinite (tail.right.data(), tail.size()));

    const int chorusLineSlices = (int) std::ceil (rig.rate * 0.026 / rig.slice) + 1;
    EXPECT_GE (chorusStop, 1) << "the chorus must run past the end of its input";
    EXPECT_LE (chorusStop, chorusLineSlices);
    const int delaySlices = (int) ((380.0 + 2500.0) * 0.001 * rig.rate / rig.slice) + 2;
    EXPECT_NEAR (delayStop, delaySlices, 1);
    EXPECT_GE (reverbStop, (int) (rig.rate / rig.slice)) << "the reverb tail was cut short";
    ASSERT_GT (idleAt, 0) << "the effects never stopped";
    EXPECT_EQ (idleAt, std::max ({reverbStop, delayStop, chorusStop}));

    // No click where an effect stops: the step there stays within the
    // signal's own steps just before, or below -80 dBFS (the delay stops
    // once its echoes have fallen by 60 dB).
    std::vector<float> whole (first.left);
    whole.insert (whole.end(), tail.left.begin(), tail.left.end());
    for (const int stop : {chorusStop, delayStop, reverbStop})
    {
        const int at = burst + stop * rig.slice + rig.master.getLatencySamples();
        const float before = measure::largestStep (whole.data() + at - 4 * rig.slice, 3 * rig.slice);
        EXPECT_LE (measure::largestStep (whole.data() + at - rig.slice, 2 * rig.slice),
                   std::max (before * 1.5f, 1.0e-4f))
            << "click where an effect stopped, slice " << stop;
    }
    const int idleSample = idleAt * rig.slice;
    EXPECT_LT (measure::peak (tail.left.data() + idleSample - rig.samples (0.1), rig.samples (0.1)), 1.0e-3f);
    const int afterLatency = idleSample + rig.master.getLatencySamples();
    EXPECT_EQ (measure::peak (tail.left.data() + afterLatency, tail.size() - afterLatency), 0.0f);
    EXPECT_EQ (measure::peak (tail.right.data() + afterLatency, tail.size() - afterLatency), 0.0f);

    // Input returns.
    start = rig.position;
    bool allRanInFirstSlice = false;
    const auto again = rig.render (burst, sends,
                                   [&] (int slice)
                                   {
                                       const auto& m = rig.master;
                                       if (slice == 0)
                                           allRanInFirstSlice =
                                               m.isReverbRunning() && m.isDelayRunning() && m.isChorusRunning();
                                   });
    EXPECT_TRUE (allRanInFirstSlice);
    ASSERT_TRUE (measure::allFinite (again.left.data(), again.size()));
    EXPECT_LE (measure::largestStep (again.left.data(), again.size()), firstStep * 1.1f);
    EXPECT_LE (measure::largestStep (again.right.data(), again.size()), firstStep * 1.1f);
    EXPECT_NEAR (measure::rms (again.left.data(), again.size()), measure::rms (first.left.data(), first.size()),
                 0.25 * measure::rms (first.left.data(), first.size()));
}

// A mono signal on the chorus send comes back wide (the two sides differ)
// around its own pitch.
TEST (MasterChain, ChorusTurnsMonoIntoStereoAtTheSamePitch)
{
    MasterRig rig (48000.0, 512);
    rig.parameters.reverb = 0.0f;
    rig.parameters.delay = 0.0f;
    rig.master.prepare (rig.rate, rig.slice);

    const auto out = rig.render (rig.samples (2.7),
                                 [&] (int i) {
                                     return Sends{0, 0, 0, sine (i, 440.0, rig.rate, 0.3f)};
                                 });
    ASSERT_TRUE (measure::allFinite (out.left.data(), out.size()));
    ASSERT_TRUE (measure::allFinite (out.right.data(), out.size()));

    const int from = rig.samples (0.1), length = rig.samples (2.5); // two cycles at 0.8 Hz
    const float* left = out.left.data() + from;
    const float* right = out.right.data() + from;
    EXPECT_LT (measure::correlation (left, right, length), 0.95);
    std::vector<float> difference ((size_t) length);
    for (int i = 0; i < length; ++i)
        difference[(size_t) i] = left[i] - right[i];
    EXPECT_GT (measure::rms (difference.data(), length), 0.1 * measure::rms (left, length));

    // Centred on the input pitch, detuned by no more than about 2 %.
    for (const float* side : {left, right})
    {
        EXPECT_NEAR (measure::centreFrequency (side, length, rig.rate, 380.0, 500.0, 0.4), 440.0, 1.0);
        EXPECT_GT (measure::powerShareNear (side, length, rig.rate, 380.0, 500.0, 0.4, 440.0, 10.0), 0.95);
    }
    EXPECT_LE (measure::peak (left, length), 0.6f * 2.0f * 0.3f);
}

// Master volume: dB to gain by 10^(dB/20), -60 dB or less is silence.
TEST (MasterChain, VolumeSetsTheLevel)
{
    struct Case
    {
        float db, gain;
    };
    for (const auto& c : {Case{0.0f, 1.0f}, Case{-6.0f, 0.50119f}, Case{-20.0f, 0.1f}, Case{6.0f, 1.99526f},
                          Case{-59.0f, 0.00112f}, Case{-60.0f, 0.0f}, Case{-80.0f, 0.0f}})
    {
        SCOPED_TRACE (::testing::Message() << c.db << " dB");
        MasterRig rig (48000.0, 512);
        rig.parameters.volumeDb = c.db;
        rig.master.prepare (rig.rate, rig.slice);
        const auto out =
            rig.render (rig.samples (0.2), [&] (int i) { return Sends{sine (i, 1000.0, rig.rate, 0.1f)}; });
        const int from = rig.samples (0.05), length = rig.samples (0.1);
        EXPECT_NEAR (measure::rms (out.left.data() + from, length), 0.1 / std::sqrt (2.0) * c.gain,
                     0.1 / std::sqrt (2.0) * c.gain * 0.01 + 1.0e-7);
    }
}

// A volume change glides over 20 ms: no step larger than the signal's own.
TEST (MasterChain, VolumeChangeRampsWithoutClick)
{
    MasterRig rig (48000.0, 256);
    auto source = [&] (int i) { return Sends{sine (i, 1000.0, rig.rate, 0.5f)}; };
    const auto before = rig.render (rig.samples (0.2), source);
    const float steadyStep = measure::largestStep (before.left.data(), before.size());

    rig.parameters.volumeDb = -60.0f;
    const auto after = rig.render (rig.samples (0.1), source);
    const int latency = rig.master.getLatencySamples();
    EXPECT_LE (measure::largestStep (after.left.data(), after.size()), steadyStep);
    const int ramp = rig.samples (0.02);
    EXPECT_GT (measure::peak (after.left.data() + latency + ramp / 2 - 48, 96), 0.15f) << "changed at once";
    EXPECT_EQ (measure::peak (after.left.data() + latency + ramp, after.size() - latency - ramp), 0.0f);
}

// The master EQ bands: shelves at 120 Hz and 6000 Hz, a peak at 1000 Hz.
TEST (MasterChain, EqBandsShapeTheMix)
{
    struct Case
    {
        float low, mid, high;
        double frequency, expectedDb, toleranceDb;
    };
    for (const auto& c :
         {Case{0, 0, 0, 1000.0, 0.0, 0.001}, Case{12, 0, 0, 40.0, 12.0, 1.0}, Case{12, 0, 0, 5000.0, 0.0, 0.3},
          Case{0, 12, 0, 1000.0, 12.0, 0.2}, Case{0, -12, 0, 1000.0, -12.0, 0.2}, Case{0, 0, -12, 16000.0, -12.0, 1.0},
          Case{0, 0, 12, 100.0, 0.0, 0.3}, Case{20, 0, 0, 40.0, 12.0, 1.0}})
    {
        SCOPED_TRACE (::testing::Message()
                      << c.low << "/" << c.mid << "/" << c.high << " dB at " << c.frequency << " Hz");
        MasterRig rig (48000.0, 512);
        rig.parameters.lowDb = c.low;
        rig.parameters.midDb = c.mid;
        rig.parameters.highDb = c.high;
        rig.master.prepare (rig.rate, rig.slice);
        const auto out =
            rig.render (rig.samples (0.5), [&] (int i) { return Sends{sine (i, c.frequency, rig.rate, 0.1f)}; });
        const int from = rig.samples (0.25), length = rig.samples (0.2);
        const double gainDb = measure::toDb (measure::rms (out.left.data() + from, length) / (0.1 / std::sqrt (2.0)));
        EXPECT_NEAR (gainDb, c.expectedDb, c.toleranceDb);
    }
}

// A return at 0 % keeps the effect out of the mix even while it runs.
TEST (MasterChain, ReturnsAtZeroAddNothing)
{
    MasterRig rig (48000.0, 512);
    rig.parameters.reverb = 0.0f;
    rig.parameters.delay = 0.0f;
    rig.parameters.chorus = 0.0f;
    rig.master.prepare (rig.rate, rig.slice);
    const auto out = rig.render (rig.samples (1.0),
                                 [&] (int i)
                                 {
                                     const float s = sine (i, 220.0, rig.rate, 0.3f);
                                     return Sends{0.0f, s, s, s};
                                 });
    EXPECT_FALSE (rig.master.effectsIdle());
    EXPECT_EQ (measure::peak (out.left.data(), out.size()), 0.0f);
}
} // namespace kzr::test

namespace kzr::test
{
// Stopping audio drops the reverb and delay tails and the look-ahead: the
// first block after a restart is silent.
TEST (MasterChain, ReleaseResourcesDropsTails)
{
    MasterRig rig (48000.0, 512);
    rig.render (rig.samples (0.5),
                [&] (int i)
                {
                    const float s = i % 1000 == 0 ? 0.8f : 0.0f;
                    return Sends{s, s, s, 0.0f};
                });
    rig.master.releaseResources();
    const auto out = rig.renderSilence (rig.samples (0.5));
    EXPECT_EQ (measure::peak (out.left.data(), out.size()), 0.0f);
    EXPECT_EQ (measure::peak (out.right.data(), out.size()), 0.0f);
}
} // namespace kzr::test
