#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kzr
{
// A level the audio thread applies: `raw` is where it should go, `value`
// ramps to it over a fixed number of samples (20 ms in the engine). Audio
// thread, except prepare (while audio is stopped).
template <typename SmoothingType>
struct SmoothedParameter
{
    float raw = 0.0f;
    juce::SmoothedValue<float, SmoothingType> value;

    // Sets the ramp length and jumps to `raw`.
    void prepare (int rampSteps)
    {
        value.reset (rampSteps);
        jumpToRaw();
    }

    void jumpToRaw() noexcept { value.setCurrentAndTargetValue (raw); }

    // Starts a ramp towards `raw`; a change within float precision of the
    // present target keeps the ramp that runs.
    void update() noexcept
    {
        if (!nearlyEqual (raw, value.getTargetValue()))
            value.setTargetValue (raw);
    }

    float next() noexcept { return value.getNextValue(); }
    void skip (int numSamples) noexcept { value.skip (numSamples); }
    bool isRamping() const noexcept { return value.isSmoothing(); }
    float current() const noexcept { return value.getCurrentValue(); }
    float target() const noexcept { return value.getTargetValue(); }

    // Relative tolerance of one float epsilon, with an absolute floor at the
    // smallest normal float.
    static bool nearlyEqual (float a, float b) noexcept
    {
        const float difference = std::abs (a - b);
        return difference < std::numeric_limits<float>::min() ||
               difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }
};

using LinearSmoothedParameter = SmoothedParameter<juce::ValueSmoothingTypes::Linear>;
} // namespace kzr
