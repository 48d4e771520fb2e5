#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kzr
{
// A level the audio thread applies: `raw` is where it should go, the linear
// smoother takes it there over a fixed number of samples (20 ms). A target that moves by no more than
// float precision starts no new ramp (JUCE 7.0.5 compares targets exactly).
struct MasterSmoother
{
    float raw = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> value;

    // While audio is stopped: sets the ramp length and jumps to `raw`.
    void prepare (int rampSteps)
    {
        value.reset (rampSteps);
        jumpToRaw();
    }

    void jumpToRaw() noexcept { value.setCurrentAndTargetValue (raw); }

    // Audio thread: starts a ramp from the present value towards `raw`.
    void update() noexcept
    {
        const float target = value.getTargetValue();
        const float difference = std::abs (raw - target);
        const float scale = std::max (std::abs (raw), std::abs (target));
        if (difference < std::numeric_limits<float>::min() ||
            difference <= std::numeric_limits<float>::epsilon() * scale)
            return;
        value.setTargetValue (raw);
    }

    float next() noexcept { return value.getNextValue(); }
    void skip (int numSamples) noexcept { value.skip (numSamples); }
    bool isRamping() const noexcept { return value.isSmoothing(); }
    float current() const noexcept { return value.getCurrentValue(); }
};
} // namespace kzr
