#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr
{
class MidiLearn;

// The MidiLearn of the first MidiLearnHost among the control's parents (the
// control itself is not asked); null without one.
MidiLearn* findMidiLearnFor (juce::Component& control);

// Opens the MIDI-learn menu for `id` at a screen position, asynchronously;
// nothing outside a host, for an empty id or for one that cannot be learned.
void showMidiLearnMenuForId (juce::Component& control, const juce::String& id, juce::Point<int> screenPosition);

// Fills a dot of `diameter` about `centre`: orange while `id` is being learned,
// blue while it is mapped, nothing otherwise. Controls call it from
// paintOverChildren.
void paintMidiLearnDotForId (juce::Graphics& g, juce::Component& control, const juce::String& id,
                             juce::Point<float> centre, float diameter);

// The menu in two halves, so that it can be tested without a display.
namespace learnMenu
{
    enum Item
    {
        dismissed = 0,
        learn = 1,
        remove = 2,
        cancel = 3,
        unmapped = 4,
        toggleMode = 5,
        followMode = 6
    };

    juce::PopupMenu build (const MidiLearn& learn, const juce::String& id);
    void apply (MidiLearn& learn, const juce::String& id, int item);

    // The menu's result function: finds MidiLearn again from the control, if
    // the control still exists, and applies the chosen item.
    std::function<void (int)> resultHandler (juce::Component& control, const juce::String& id);
} // namespace learnMenu
} // namespace kzr
