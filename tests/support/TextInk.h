#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <vector>

namespace kzr::test
{
// Rows of `area` in `image` that hold text ink, at least half a pixel's worth
// of `text` over `ground` in a row, collected into runs of neighbouring rows.
// A dot kept apart from its letter shows as a run of its own.
inline std::vector<juce::Range<int>> inkRows (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground,
                                              juce::Colour text)
{
    const float base = ground.getBrightness();
    const float full = text.getBrightness() - base;
    const auto r = area.getIntersection (image.getBounds());
    std::vector<juce::Range<int>> runs;
    for (int y = r.getY(); y < r.getBottom(); ++y)
    {
        float ink = 0.0f;
        for (int x = r.getX(); x < r.getRight(); ++x)
            ink += std::max (0.0f, image.getPixelAt (x, y).getBrightness() - base) / full;
        if (ink < 0.5f)
            continue;
        if (!runs.empty() && runs.back().getEnd() == y)
            runs.back().setEnd (y + 1);
        else
            runs.emplace_back (y, y + 1);
    }
    return runs;
}
} // namespace kzr::test
