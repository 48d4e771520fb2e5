#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kzr
{
// Drop-down of the MIDI channel a layer listens to: id 1 "Todos" (any
// channel; "TD" in the compact form), ids 2..17 the channels 1..16. Item id k
// is the parameter value k - 1. Message thread.
class MidiChannelBox : public juce::ComboBox
{
public:
    MidiChannelBox();
    ~MidiChannelBox() override;

    // Rebuilds the items for the current `compact`, keeping the selected id
    // without touching the parameter.
    void rebuildItems();

    // Whether "Todos" fits the text area the look gives the box at its
    // present size (false before the box has a text area).
    bool fullFormFits() const;

    // Switches to the short form exactly when "Todos" does not fit; the
    // owner calls it after sizing the box.
    void useShortFormWhereNeeded();

    // Binds the box to a parameter; the previous binding goes first, so the
    // new value shown is never written into the old parameter.
    void attachTo (juce::RangedAudioParameter& parameter);

    std::unique_ptr<juce::ComboBoxParameterAttachment> attachment;
    bool compact = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiChannelBox)
};
} // namespace kzr
