#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keyboard focus across a popup menu. On Linux a press on a menu's window
// hands that window the system's input focus, so the window below loses its
// focused component (the on-screen keyboard stops hearing the computer keys),
// and nothing gives it back when the menu closes. Message thread.
namespace kzr::menufocus
{
// Called as `menuWindow` is made: once it is gone and nothing is modal any
// more, the component that has the focus now gets it back, provided nothing
// took the focus meanwhile and the program is still the one in front.
void giveBackWhenClosed (juce::Component& menuWindow);
} // namespace kzr::menufocus
