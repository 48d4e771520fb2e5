#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Clicks and Tab that leave the keyboard focus where it is. The on-screen
// keyboard plays from the computer keys only while it holds the focus; a click
// on a button, fader, combo box or chip of the main screen, or Tab stopping at
// one, would otherwise take the focus from it (and Return or Space would then
// press a control that shows no ring). Message thread.
namespace kzr::clickfocus
{
// From now on nothing inside `root` (`root` included, also children added
// later) takes the keyboard focus, neither by a click nor by Tab; text fields
// still take it. A component inside that should take the focus says so after
// this call and keeps it.
void leaveAlone (juce::Component& root);
} // namespace kzr::clickfocus
