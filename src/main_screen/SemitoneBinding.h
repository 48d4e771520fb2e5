#pragma once

#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

namespace kzr
{
// A control's hold on a parameter counted in whole semitones: listens to it
// while bound and calls `onChange` on the message thread after it changes from
// any thread. Message thread, but for the parameter-listener calls.
class SemitoneBinding : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    explicit SemitoneBinding (std::function<void()> onChange);
    ~SemitoneBinding() override;

    // Stops listening to a parameter bound before (also when it is the same
    // one) and listens to `p`; the parameter must outlive the binding.
    void attachTo (juce::RangedAudioParameter* p);
    juce::RangedAudioParameter* getParameter() const { return parameter; }

    // The rounded value, 0 when unbound.
    int current() const;

    // Sets the value limited to the range, inside one gesture (also when it
    // stays); false and nothing when unbound.
    bool set (int value);

    // Moves the value by `delta` from its rounded value, as `set`.
    bool step (int delta);

    // True while a change callback is still queued.
    bool isChangePending() const { return isUpdatePending(); }

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override;
    void handleAsyncUpdate() override;

    std::function<void()> onChange;
    juce::RangedAudioParameter* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SemitoneBinding)
};
} // namespace kzr
