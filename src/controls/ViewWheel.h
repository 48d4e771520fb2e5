#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The mouse wheel over a parameter control inside a view that scrolls
// vertically (the portrait strips) belongs to the view: scrolling past a fader
// or a knob must never change it. Elsewhere (rows that scroll sideways, sheets)
// the control keeps its wheel steps. Message thread.
namespace kzr::viewwheel
{
// The nearest view around `c` whose content is taller than the view now, or null.
juce::Viewport* verticalScrollerAround (const juce::Component& c);

// Hands the wheel event to that view; false when `c` sits in none.
bool passToVerticalScroller (const juce::Component& c, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);
} // namespace kzr::viewwheel
