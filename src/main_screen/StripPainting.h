#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::stripPainting
{
// The card every strip and master panel stands on: a rounded fill, a 1 px
// outline and a faint highlight line along the top.
void drawCard (juce::Graphics& g, float width, float height, juce::Colour fill);

// The thin coloured bar at the top edge of the mixer-row strips.
void drawColourBar (juce::Graphics& g, float width, juce::Colour colour);
} // namespace kzr::stripPainting
