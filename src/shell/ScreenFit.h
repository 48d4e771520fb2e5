#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace kzr::screenfit
{
// Where the main window starts: its logical size and the desktop scale factor
// that makes the whole interface fit a narrow display.
struct Fit
{
    int width = 0;
    int height = 0;
    bool setsGlobalScale = false; // false: leave the desktop's scale factor alone
    float globalScale = 1.0f;
};

// The primary display's user area (logical units; none without a display)
// against the content size. Pure: the window applies the result.
Fit fitToScreen (std::optional<juce::Rectangle<float>> userArea, int contentWidth, int contentHeight);
} // namespace kzr::screenfit
