/*
 * Tests PadPlayer, which loops a sample pad into stereo float slices and fades between pads when
 * the key changes. Each test builds a ReleasePool, hands it to the player, sets the volume, calls
 * prepare and then play with a pad and a key, and renders in slices. `sinePad` makes a mono int16
 * sine whose deleter reports the thread that frees it. `render` can also count heap allocations
 * made during rendering. The assertions read `currentKey`, `sounding` and `activeVoices`, and
 * measure peaks and the largest sample-to-sample step of the output.
 */
#include "engine/PadPlayer.h"
#include "engine/ReleasePool.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace kzr;

namespace
{
// Used both as the device rate and as each pad's own rate, so no resampling happens unless a test
// overrides `sampleRate`.
constexpr double rate = 44100.0;

// A mono sine pad; `onDestroyed` learns on which thread it was freed.
PadFilePtr sinePad (int frames, double period, std::function<void()> onDestroyed = {})
{
    // Allocated raw so that the custom deleter below can call the hook before it deletes the pad,
    // on whichever thread drops the last reference.
    auto* pad = new PadFile();
    pad->name = "pad";
    pad->sampleRate = rate;
    pad->sample.allocate (SampleData::Format::int16, 1, frames);

    // An amplitude of 16000 is about 0.49 of int16 full scale, and the period is given in samples:
    // a period of 100 at 44100 Hz gives 441 Hz.
    for (int i = 0; i < frames; ++i)
        pad->sample.int16Data[(size_t) i] = (std::int16_t) std::lround (16000.0 * std::sin (2.0 * M_PI * i / period));

    // The deleter captures the hook by value, so it stays valid after `sinePad` returns.
    return PadFilePtr (pad,
                       [onDestroyed] (const PadFile* p)
                       {
                           if (onDestroyed)
                               onDestroyed();
                           delete p;
                       });
}

struct Rendered
{
    std::vector<float> left, right;
};

// Splits the buffer into slices of `slice` samples, with a shorter final slice. For example, 7 s
// at 44100 Hz is 308700 samples, which gives 1205 slices of 256 and a final slice of 220.
Rendered render (PadPlayer& player, int samples, int slice = 256, bool countAllocations = false)
{
    Rendered out{std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples)};
    // The scope is created only after both output vectors exist, so their allocation is not
    // counted; only allocations made by renderSlice are.
    std::optional<test::AllocationScope> allocations;

    if (countAllocations)
        allocations.emplace();

    for (int start = 0; start < samples; start += slice)
    {
        const int n = std::min (slice, samples - start);
        player.renderSlice (out.left.data() + start, out.right.data() + start, n);
    }

    if (allocations)
    {
        EXPECT_EQ (allocations->count(), 0);
    }

    return out;
}

float largestStep (const std::vector<float>& x)
{
    return test::measure::largestStep (x.data(), (int) x.size());
}

float peak (const std::vector<float>& x, size_t from, size_t to)
{
    // Only the end is clamped to the buffer; `from` must already lie inside it.
    to = std::min (to, x.size());
    return test::measure::peak (x.data() + from, (int) (to - from));
}
} // namespace

TEST (PadPlayer, LoopsWithoutADiscontinuityAtTheSeam)
{
    ReleasePool pool;
    PadPlayer player (&pool);
    player.setVolumeDb (0.0f);
    player.prepare (rate);

    // 2 s of a sine whose period does not divide the pad: the seam would click without the crossfade.
    player.play (sinePad (88200, 97.3), 3);
    // 308700 samples cover three and a half passes over the 2 s pad, so the loop seam is crossed
    // several times while allocations are counted.
    const auto out = render (player, 44100 * 7, 256, true);

    EXPECT_EQ (player.currentKey.load(), 3);
    // For a sine of amplitude A and period P, the largest step between samples is about 2π/P·A.
    // With A = 16000/32768 ≈ 0.488 and P = 97.3 this gives about 0.0315, and the test allows 20%
    // above that.
    const float natural = float (2.0 * M_PI / 97.3 * 16000.0 / 32768.0);
    EXPECT_LT (largestStep (out.left), natural * 1.2f);
    EXPECT_GT (peak (out.left, 44100 * 5, 44100 * 7), 0.3f); // still sounding after several passes
}

TEST (PadPlayer, KeyChangeCrossfadesOverTwoSeconds)
{
    ReleasePool pool;
    PadPlayer player (&pool);
    player.setVolumeDb (0.0f);
    player.prepare (rate);

    player.play (sinePad (100000, 100.0), 0);
    // Three seconds is longer than the two-second fade-in, so afterwards only one voice remains.
    render (player, 44100 * 3);
    EXPECT_EQ (player.activeVoices(), 1);

    player.play (sinePad (100000, 50.0), 7);
    // This one second lies inside the two-second crossfade, so both the old and the new voice are
    // still active.
    const auto during = render (player, 44100);
    EXPECT_EQ (player.currentKey.load(), 7);
    EXPECT_EQ (player.activeVoices(), 2);
    EXPECT_LT (largestStep (during.left), 0.1f); // no jump at the hand-over

    render (player, 44100 + 4410); // two seconds and a little float drift
    EXPECT_EQ (player.activeVoices(), 1);

    // Quick changes: never more than three voices, and no jump at any hand-over.
    for (int key : {1, 2, 4, 6})
    {
        // Each change renders only 0.25 s, far less than the fade time, so older voices are still
        // fading out when the next pad arrives; the player must keep at most three.
        player.play (sinePad (100000, 60.0 + key), key);
        const auto quick = render (player, 11025);
        EXPECT_LE (player.activeVoices(), 3);
        EXPECT_LT (largestStep (quick.left), 0.1f);
    }

    EXPECT_EQ (player.currentKey.load(), 6);

    // A null pad with key -1 fades the current pad out. `sounding` stays true while that fade is
    // running and turns false once it ends.
    player.play (nullptr, -1);
    render (player, 44100);
    EXPECT_EQ (player.currentKey.load(), -1);
    EXPECT_TRUE (player.sounding.load()) << "the fading pad still sounds";
    render (player, 44100 + 4410);
    EXPECT_EQ (player.activeVoices(), 0);
    EXPECT_FALSE (player.sounding.load());
}

TEST (PadPlayer, ReplacedPadsAreFreedOnTheMessageThread)
{
    ReleasePool pool;
    PadPlayer player (&pool);
    player.setVolumeDb (0.0f);
    player.prepare (rate);

    // These are atomics because the hook may run on the render thread while the test thread reads
    // them.
    std::atomic<int> freedOnAudioThread{0}, freed{0};
    std::thread::id audioThread;

    const auto track = [&]
    {
        ++freed;
        if (std::this_thread::get_id() == audioThread)
            ++freedOnAudioThread;
    };

    const auto renderOnAudioThread = [&] (int samples)
    {
        // Each call renders on a new thread and records its id, so a pad freed during rendering
        // shows up in `freedOnAudioThread`.
        std::thread t (
            [&]
            {
                audioThread = std::this_thread::get_id();
                render (player, samples, 256, true);
            });
        t.join();
    };

    player.play (sinePad (50000, 80.0, track), 1);
    renderOnAudioThread (44100);
    player.play (sinePad (50000, 90.0, track), 2);
    // Three seconds after the switch, the first pad's fade-out is over. Its last reference must
    // then go to the pool rather than be deleted, so nothing has been freed yet.
    renderOnAudioThread (44100 * 3); // the first pad's voice ends here
    EXPECT_EQ (freed.load(), 0);

    // Passing a time five seconds ahead makes every pending entry count as expired. Exactly one
    // pad is freed here, because the second pad is still playing.
    pool.releaseExpired (juce::Time::getMillisecondCounter() + 5000);
    EXPECT_EQ (freed.load(), 1);
    EXPECT_EQ (freedOnAudioThread.load(), 0);
}

TEST (PadPlayer, VolumeAndShortPads)
{
    struct Case
    {
        float db;
        float minPeak, maxPeak;
    };

    // At 0 dB the pad peaks at about 0.488. At -39.9 dB that is about 0.0049, inside 0.001 to
    // 0.01, and at +6 dB it is about 0.97, inside 0.9 to 1.0. At -40 dB the output must be exactly
    // silent.
    for (auto c : {Case{-40.0f, 0.0f, 0.0f}, Case{-39.9f, 0.001f, 0.01f}, Case{6.0f, 0.9f, 1.0f}})
    {
        ReleasePool pool;
        PadPlayer player (&pool);
        player.setVolumeDb (c.db);
        player.prepare (rate);
        player.play (sinePad (100000, 100.0), 5);
        const auto out = render (player, 44100 * 3);
        // Measuring starts 1000 samples after the two-second fade-in ends.
        const float p = peak (out.left, 44100 * 2 + 1000, out.left.size());
        EXPECT_GE (p, c.minPeak) << c.db;
        EXPECT_LE (p, c.maxPeak) << c.db;
    }

    ReleasePool pool;
    PadPlayer player (&pool);
    player.prepare (rate);
    // With a 1000-frame pad, no voice is left after 512 samples, yet the key is still recorded as
    // 9.
    player.play (sinePad (1000, 100.0), 9);
    render (player, 512);
    EXPECT_EQ (player.activeVoices(), 0);
    EXPECT_EQ (player.currentKey.load(), 9);
}

TEST (PadPlayer, ResamplesToTheDeviceRate)
{
    ReleasePool pool;
    PadPlayer player (&pool);
    player.setVolumeDb (0.0f);
    player.prepare (44100.0);

    // The pad's rate is raised to 48 kHz, so the player has to resample it down to the 44.1 kHz
    // device rate.
    auto pad = std::const_pointer_cast<PadFile> (sinePad (200000, 48.0)); // 1000 Hz at 48 kHz
    pad->sampleRate = 48000.0;
    player.play (pad, 0);
    const auto out = render (player, 44100 * 3);

    int crossings = 0;
    // Counts upward zero crossings over the last second only (samples 88201 to 132299), after the
    // fade-in has finished; a 1000 Hz tone gives about 1000 of them.
    for (size_t i = 44100 * 2 + 1; i < out.left.size(); ++i)
        if (out.left[i - 1] < 0.0f && out.left[i] >= 0.0f)
            ++crossings;

    EXPECT_NEAR (crossings, 1000, 3); // one second: 1000 Hz kept
}

TEST (PadPlayer, AbsurdFileRateStaysInsideThePad)
{
    // A header may claim any rate up to 2^32 Hz: each output sample then
    // steps over the whole loop many times, and the position must still wrap
    // into the pad instead of running off and reading past the loop.
    for (double fileRate : {4.0e9, 3.0e6})
    {
        ReleasePool pool;
        PadPlayer player (&pool);
        player.setVolumeDb (0.0f);
        player.prepare (rate);

        // A 2000-frame pad at these file rates is stepped over many times per output sample.
        auto pad = std::const_pointer_cast<PadFile> (sinePad (2000, 100.0));
        pad->sampleRate = fileRate;
        player.play (pad, 0);
        const auto out = render (player, 44100 * 3, 256, true);

        float largest = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
            largest = std::max ({largest, std::abs (out.left[i]), std::abs (out.right[i])});

        // Both channels are checked for every sample. Any sample above 1.0 would come from reading
        // outside the pad.
        EXPECT_LE (largest, 1.0f) << fileRate;
    }
}
