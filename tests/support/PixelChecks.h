#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace kzr::test
{
// Whether two colours differ by at most `tolerance` in each of red, green and blue.
inline bool nearColour (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Pixels of `area` in `image` within `tolerance` of `colour`: a lit light, a
// value drawn in its colour, text in an accent.
inline int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    int count = 0;
    const auto r = area.getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            count += nearColour (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return count;
}
} // namespace kzr::test
