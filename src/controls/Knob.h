#pragma once

#include "controls/LongPressDetector.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kzr
{
// A rotary control for one processor parameter with a short caption under
// it. Its name and parameter are what knob pagers and fader banks read. Draws
// the MIDI-learn marker and an "AUTO" overlay when the parameter's text reads
// so. A long press or popup click opens the learn menu. Message thread.
class Knob : public juce::Component
{
public:
    explicit Knob (const juce::String& name);
    ~Knob() override;

    // Binds the knob to `p` (again at any time); the old attachment goes
    // first, so the new value is never written into the old parameter.
    void attachTo (juce::RangedAudioParameter& p);

    // Puts the current value text into the caption (the knob pager does this
    // while it turns the knob and puts the name back itself).
    void setShowingValue (bool showing);

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    // Inside a view that scrolls vertically the wheel scrolls the view.
    class Dial : public juce::Slider
    {
    public:
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    };

    Dial slider;
    juce::Label caption;
    juce::String name;
    juce::RangedAudioParameter* param = nullptr;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    LongPressDetector longPress;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace kzr
