#include "controls/FocusView.h"

#include <algorithm>

namespace kzr::focusview
{
namespace
{
    // The smallest start that shows [low, high) in a window of `size` beginning at `start`.
    int showing (int start, int size, int low, int high)
    {
        if (high > start + size)
            start = high - size;
        return std::min (start, low);
    }
} // namespace

juce::Rectangle<int> visibleArea (const juce::Component& c, const juce::Component& top)
{
    auto area = top.getLocalArea (&c, c.getLocalBounds());

    for (auto* p = c.getParentComponent(); p != nullptr && p != &top; p = p->getParentComponent())
        area = area.getIntersection (top.getLocalArea (p, p->getLocalBounds()));

    return area;
}

void scrollToShow (juce::Viewport& view, juce::Rectangle<int> area)
{
    const auto seen = view.getViewArea();
    // The view keeps the position inside its content's limits itself.
    view.setViewPosition (showing (seen.getX(), seen.getWidth(), area.getX(), area.getRight()),
                          showing (seen.getY(), seen.getHeight(), area.getY(), area.getBottom()));
}

void bringIntoView (const juce::Component& c, const juce::Component& top)
{
    for (auto* p = c.getParentComponent(); p != nullptr && p != &top; p = p->getParentComponent())
        if (auto* view = dynamic_cast<juce::Viewport*> (p))
            if (auto* viewed = view->getViewedComponent(); viewed != nullptr && viewed->isParentOf (&c))
                scrollToShow (*view, viewed->getLocalArea (&c, c.getLocalBounds()));
}
} // namespace kzr::focusview
