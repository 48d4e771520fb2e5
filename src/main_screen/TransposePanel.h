#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "main_screen/SemitoneBinding.h"
#include "main_screen/SignButton.h"

namespace kzr
{
// Content of the TRANSPOSE sheet: the global transpose in a large display,
// one semitone down or up, and back to 0. It repaints when the parameter
// changes from any thread. Message thread, but for the parameter-listener
// calls.
class TransposePanel : public juce::Component
{
public:
    TransposePanel();
    ~TransposePanel() override;

    // Binds the panel (stops listening to a parameter bound before); the
    // parameter must outlive the panel.
    void attachTo (juce::RangedAudioParameter* p);

    // Sets the parameter to the value limited to its range, inside one gesture
    // (also when unchanged); nothing when unbound.
    void setValue (int value);

    // What paint draws: the value ("0" when unbound), its colour and the
    // caption under it.
    juce::String valueText() const;
    juce::Colour valueColour() const;
    juce::String captionText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // "-" and "+", their signs drawn at the buttons' size.
    SignButton minusButton{icons::Kind::minus};
    SignButton plusButton{icons::Kind::plus};
    juce::TextButton zeroButton;
    juce::Label noteLabel;
    // Written by the layout.
    juce::Rectangle<int> displayArea;

private:
    int currentValue() const;
    SemitoneBinding binding{[this] { repaint(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransposePanel)
};
} // namespace kzr
