#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether a component can be seen on the screen, its window's minimising
// included. The toolkit (7.0.5) tells no component on X11 when its window is
// minimised or brought back, and its own answer (`isShowing`) reads the
// window's WM_STATE only through an atom it looked up at start, if a window
// manager had made it by then. Message thread.
namespace kzr::windowstate
{
// `isShowing`, and the window's WM_STATE is not IconicState (asked of the X
// server each time, with the atom looked up now).
bool canBeSeen (const juce::Component& c);
} // namespace kzr::windowstate
