#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's pictograms: vector paths in a 24 × 24 design box, fitted into
// any rectangle. Message thread (paint calls).
namespace kzr::icons
{
enum class Kind : int
{
    folder = 0,
    star,
    save,
    shuffle,
    gear,
    power,
    empty,
    chevronLeft,
    chevronRight,
    list,
    close,
    midi,
    plus,
    minus,
    keyboard,
    plug,
    wave,
    sliders,
    sharp
};

// The icon in design units; empty for a value outside the enumeration.
juce::Path designPath (Kind kind);

// The icon's path transformed to fit `area` (proportions kept, centred); a
// straight line is scaled along its own axis.
juce::Path fittedPath (Kind kind, juce::Rectangle<float> area);

// Draws the icon fitted into `area`: filled (star, gear, midi) or stroked
// 1.8 px with rounded ends.
void draw (juce::Graphics& g, Kind kind, juce::Rectangle<float> area, juce::Colour colour);
} // namespace kzr::icons
