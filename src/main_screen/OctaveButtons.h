#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "main_screen/SemitoneBinding.h"

namespace kzr
{
// The layer sheet's octave control: "+8va" above and "-8va" below move a
// layer's tune by an octave; between them the tune in octaves when it is a
// whole number of them, else in semitones. It repaints when the parameter
// changes from anywhere (preset, fader, reset). Message thread, but for the
// parameter-listener calls.
class OctaveButtons : public juce::Component
{
public:
    OctaveButtons();
    ~OctaveButtons() override;

    // Binds the control (stops listening to a parameter bound before, also
    // when it is the same one); the parameter must outlive the binding.
    void attachTo (juce::RangedAudioParameter* p);
    juce::RangedAudioParameter* getParameter() const { return binding.getParameter(); }

    // Moves the tune by `semitones` from its rounded value, limited to the
    // range, inside one gesture (also when the value stays); nothing unbound.
    void step (int semitones);

    // True while a repaint asked for by a parameter change is still queued.
    bool isRepaintPending() const { return binding.isChangePending(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton upButton;
    juce::TextButton downButton;
    // Between the buttons; written by the layout.
    juce::Rectangle<int> valueArea;

private:
    SemitoneBinding binding{[this] { repaint(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveButtons)
};

namespace octave
{
    // What the octave control shows for a tune in semitones: "+1" "OITAVAS",
    // "+7" "SEMITONS", "0" "NO TOM".
    struct Display
    {
        juce::String number;
        juce::String unit;
    };
    Display display (int semitones);

    // Height of each of the two buttons in a control `height` pixels high.
    int buttonHeight (int height);
} // namespace octave
} // namespace kzr
