#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::test
{
// Pixels inside `area` brighter than the dark backgrounds of the main screen:
// text, word mark and accents.
inline int inkIn (const juce::Image& image, juce::Rectangle<int> area, float threshold = 0.3f)
{
    int count = 0;
    const auto r = area.getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > threshold)
                ++count;
    return count;
}

// The smallest rectangle holding every bright pixel of `area`; empty when none.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, float threshold = 0.3f)
{
    juce::Rectangle<int> bounds;
    const auto r = area.getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > threshold)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion (juce::Rectangle<int> (x, y, 1, 1));
    return bounds;
}
} // namespace kzr::test
