#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace kzr::test
{
// Records what a host would see of a parameter: gestures and values.
struct HostView : juce::AudioProcessorParameter::Listener
{
    explicit HostView (juce::AudioProcessorParameter& p)
        : param (p)
    {
        param.addListener (this);
    }
    ~HostView() override { param.removeListener (this); }

    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& param;
    std::vector<float> values;
    int begins = 0, ends = 0;
};
} // namespace kzr::test
