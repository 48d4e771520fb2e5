#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A control that takes the keyboard focus inside a view that scrolls is
// brought into sight, so the focus never lands where nobody can see it.
// Message thread.
namespace kzr::focusview
{
// What can be seen of `c` inside `top` (one of its parents), in `top`'s
// coordinates: its bounds cut by the bounds of every parent between them.
// Empty when nothing of it shows there.
juce::Rectangle<int> visibleArea (const juce::Component& c, const juce::Component& top);

// Scrolls `view` by as little as shows `area` (in its content's
// coordinates) wholly; an area larger than the view shows its top-left part.
void scrollToShow (juce::Viewport& view, juce::Rectangle<int> area);

// Scrolls every view between `c` and `top`, the innermost first, so that `c`
// shows.
void bringIntoView (const juce::Component& c, const juce::Component& top);
} // namespace kzr::focusview
