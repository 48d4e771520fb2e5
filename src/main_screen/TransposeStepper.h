#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "main_screen/SemitoneBinding.h"

namespace kzr
{
// A small minus / value / plus control bound to the global transpose, in
// whole semitones. It repaints when the parameter changes from any thread.
// Message thread.
class TransposeStepper : public juce::Component
{
public:
    TransposeStepper();
    ~TransposeStepper() override;

    // Binds the control (stops listening to a parameter bound before); the
    // parameter must outlive the control.
    void attachTo (juce::RangedAudioParameter* p);

    // Moves the parameter by delta semitones from its rounded value, limited to
    // its range, inside one gesture (also when the value stays); nothing when
    // unbound.
    void step (int delta);

    // What paint draws: the value ("0" when unbound) and the caption
    // ("TRANSPOSE", "TRANSP." when narrow, empty when there is no room).
    juce::String valueText() const;
    juce::String captionText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton minusButton{"-"};
    juce::TextButton plusButton{"+"};
    // Written by the layout.
    juce::Rectangle<int> valueArea;
    juce::Rectangle<int> captionArea;

private:
    SemitoneBinding binding{[this] { repaint(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransposeStepper)
};
} // namespace kzr
