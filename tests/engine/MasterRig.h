#pragma once

#include "engine/MasterProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace kzr::test
{
// What one sample puts on the mix and on the three sends (same on both sides).
struct Sends
{
    float dry = 0.0f, reverb = 0.0f, delay = 0.0f, chorus = 0.0f;
};

struct Stereo
{
    explicit Stereo (int frames)
        : left ((size_t) frames)
        , right ((size_t) frames)
    {
    }
    int size() const { return (int) left.size(); }
    std::vector<float> left, right;
};

// A master section with its four buses, driven slice by slice as the engine
// drives it: a bus without signal in a slice stays marked clear.
struct MasterRig
{
    explicit MasterRig (double rateToUse = 48000.0, int sliceToUse = 512, bool limiter = true)
        : rate (rateToUse)
        , slice (sliceToUse)
    {
        parameters.limiter = limiter;
        for (auto* bus : {&dry, &reverbBus, &delayBus, &chorusBus})
            bus->setSize (2, slice);
        master.prepare (rate, slice);
    }

    int samples (double seconds) const { return (int) (seconds * rate); }

    // Renders `frames` samples from `source (absoluteSampleIndex) -> Sends`,
    // with no allocation allowed. `afterSlice (sliceIndex)` runs after each slice.
    template <typename Source, typename AfterSlice>
    Stereo render (int frames, Source&& source, AfterSlice&& afterSlice)
    {
        Stereo out (frames);
        AllocationScope allocations;
        for (int start = 0, index = 0; start < frames; start += slice, ++index)
        {
            const int n = std::min (slice, frames - start);
            for (auto* bus : {&dry, &reverbBus, &delayBus, &chorusBus})
                bus->clear();
            for (int i = 0; i < n; ++i)
            {
                const Sends s = source (position + i);
                put (dry, i, s.dry);
                put (reverbBus, i, s.reverb);
                put (delayBus, i, s.delay);
                put (chorusBus, i, s.chorus);
            }
            master.process (dry, reverbBus, delayBus, chorusBus, n);
            for (int i = 0; i < n; ++i)
            {
                out.left[(size_t) (start + i)] = dry.getSample (0, i);
                out.right[(size_t) (start + i)] = dry.getSample (1, i);
            }
            position += n;
            afterSlice (index);
        }
        EXPECT_EQ (allocations.count(), 0) << "the master chain allocated while rendering";
        return out;
    }

    template <typename Source>
    Stereo render (int frames, Source&& source)
    {
        return render (frames, source, [] (int) {});
    }

    Stereo renderSilence (int frames)
    {
        return render (frames, [] (int) { return Sends{}; });
    }

    static void put (juce::AudioBuffer<float>& bus, int i, float value)
    {
        if (value != 0.0f)
        {
            bus.setSample (0, i, value);
            bus.setSample (1, i, value);
        }
    }

    double rate;
    int slice;
    int position = 0;
    MasterParameters parameters;
    MasterProcessor master{parameters};
    juce::AudioBuffer<float> dry, reverbBus, delayBus, chorusBus;
};
} // namespace kzr::test
