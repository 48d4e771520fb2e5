#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Clicks that leave the keyboard focus where it is. The on-screen keyboard
// plays from the computer keys only while it holds the focus; a click on a
// button, fader, combo box or chip of the main screen would otherwise take the
// focus from it. Message thread.
namespace kzr::clickfocus
{
// From now on a click on `root` or on anything inside it, also on children
// added later, leaves the keyboard focus alone; text fields still take it.
// A component inside that should take the focus again says so after this
// call and keeps it. Tab still reaches every control.
void leaveAlone (juce::Component& root);
} // namespace kzr::clickfocus
