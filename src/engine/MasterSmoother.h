#pragma once

#include "engine/Limits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kzr
{
// A level the audio thread applies: `raw` is where it should go, the linear
// smoother takes it there over 20 ms. A target that moves by no more than
// float precision starts no new ramp (JUCE 7.0.5 compares targets exactly).
struct MasterSmoother
{
    float raw = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> value;

    // While audio is stopped: ramp length floor(0.02 * rate) steps.
    void prepare (double sampleRate) { value.reset ((int) std::floor (limits::parameterRampSeconds * sampleRate)); }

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

    void snap() noexcept { value.setCurrentAndTargetValue (raw); }
    float next() noexcept { return value.getNextValue(); }
    void skip (int numSamples) noexcept { value.skip (numSamples); }
    bool isRamping() const noexcept { return value.isSmoothing(); }
    float current() const noexcept { return value.getCurrentValue(); }
};
} // namespace kzr
