#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keyboard focus across an alert window. An alert is a window of its own that
// takes the system's input focus while it shows; when it goes, nothing gives
// the focus back to the program's window (without a window manager it falls
// to the screen's root window), so no key reached the program until a click.
// Message thread.
namespace kzr::alertfocus
{
// Called as `alert` is made over `owner` (may be null). Once the alert is gone,
// when it had the focus as it closed and nothing has taken the focus since,
// the component that has the focus now takes it back, together with the
// system's input focus for its window; when that component no longer shows,
// the window of `owner` (or of that component) takes the focus itself.
void giveBackWhenClosed (juce::Component& alert, juce::Component* owner);
} // namespace kzr::alertfocus
