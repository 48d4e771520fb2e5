#include "controls/ViewWheel.h"

namespace kzr::viewwheel
{
juce::Viewport* verticalScrollerAround (const juce::Component& c)
{
    for (auto* view = c.findParentComponentOfClass<juce::Viewport>(); view != nullptr;
         view = view->findParentComponentOfClass<juce::Viewport>())
        if (view->canScrollVertically())
            return view;

    return nullptr;
}

bool passToVerticalScroller (const juce::Component& c, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* view = verticalScrollerAround (c);

    if (view == nullptr)
        return false;

    // The view acts only on events addressed to itself; at its end it passes
    // the wheel on to its parents, never back to the control.
    view->mouseWheelMove (e.getEventRelativeTo (view), wheel);
    return true;
}
} // namespace kzr::viewwheel
