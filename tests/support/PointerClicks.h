#pragma once

#include "support/WaitUntil.h"
#include "support/XMouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::test
{
// Moves the real pointer to a point of the screen until the toolkit sees it
// over `target`. False when it did not in time.
inline bool moveOnto (XMouse& mouse, juce::Component& target, juce::Point<int> screenPoint)
{
    return waitUntil (
        [&]
        {
            mouse.moveTo (screenPoint.x, screenPoint.y);
            dispatchPending();
            return target.isMouseOver (true);
        },
        5000);
}

// Moves the real pointer onto `target` at a point of the screen, then
// presses and releases the left button there, each half once the toolkit has
// seen it. False when any of it did not happen in time.
inline bool clickAt (XMouse& mouse, juce::Component& target, juce::Point<int> screenPoint)
{
    if (!moveOnto (mouse, target, screenPoint))
        return false;

    const auto down = [] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); };
    mouse.press();
    if (!waitUntil (down, 5000))
        return false;
    mouse.release();
    return waitUntil ([&] { return !down(); }, 5000);
}

// The same over the middle of a component on the screen.
inline bool clickOn (XMouse& mouse, juce::Component& target)
{
    return clickAt (mouse, target, target.getScreenBounds().getCentre());
}
} // namespace kzr::test
