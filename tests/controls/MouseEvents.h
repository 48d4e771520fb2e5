/*
 * Builds synthetic mouse events and replays a press, drag and release on a component and on a
 * listener attached to it. mouseEventOn makes an event whose event component and original
 * component are both `c`, with a click count of 1. MouseDriver keeps references to the component
 * and the listener, so both must outlive it. down stores the press point in downAt, and every
 * later drag and up event carries that point as its mouse-down position. Call down before drag or
 * up; otherwise they report the default point (0, 0) as the press.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::test
{
const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};
const juce::ModifierKeys ctrlLeftButton{juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier};

// A mouse event on `c` at a local position, as the toolkit would deliver it.
inline juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                      juce::Point<float> downPosition = {})
{
    // One timestamp serves as both the event time and the mouse-down time, so the event reports no
    // time elapsed since the press.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, 1, false);
}

// Delivers one event in the toolkit's order: the component's own handler
// first, then the listener registered on it.
struct MouseDriver
{
    MouseDriver (juce::Component& c, juce::MouseListener& l)
        : component (c)
        , listener (l)
    {
    }

    juce::Component& component;
    juce::MouseListener& listener;

    void down (juce::Point<float> p, juce::ModifierKeys mods)
    {
        // Stored before the event is built, so this event and the later drag and up events all
        // report this press point.
        downAt = p;
        const auto e = mouseEventOn (component, p, mods, downAt);
        component.mouseDown (e);
        listener.mouseDown (e);
    }

    void drag (juce::Point<float> p, juce::ModifierKeys mods)
    {
        const auto e = mouseEventOn (component, p, mods, downAt);
        component.mouseDrag (e);
        listener.mouseDrag (e);
    }

    void up (juce::Point<float> p)
    {
        // The release carries no modifiers, so the handlers see no button held.
        const auto e = mouseEventOn (component, p, {}, downAt);
        component.mouseUp (e);
        listener.mouseUp (e);
    }

    juce::Point<float> downAt;
};
} // namespace kzr::test
