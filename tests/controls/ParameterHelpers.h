#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kzr::test
{
// Sets a parameter to a value in its own units, as a host would.
inline void setReal (juce::RangedAudioParameter& p, float value)
{
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

inline float realValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

inline float realDefault (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getDefaultValue());
}

// Counts the writes that reach one parameter.
class WriteCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit WriteCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~WriteCounter() override { parameter.removeListener (this); }

    int writes = 0;

private:
    void parameterValueChanged (int, float) override { ++writes; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
};
} // namespace kzr::test
