#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::test
{
// Mouse presses and keys handed to a window's peer as the system hands them
// over: the toolkit finds the component under the point, moves the focus and
// sends the key to the focused component and its parents.
struct PeerInput
{
    juce::ComponentPeer& peer;

    juce::Point<float> centreOf (juce::Component& target) const
    {
        return peer.getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    }

    void click (juce::Component& target)
    {
        const auto at = centreOf (target);
        send (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        send (at, {});
    }

    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::Desktop::setMousePosition (peer.localToGlobal (at).roundToInt());
        juce::ModifierKeys::currentModifiers = mods;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }

    bool key (int code, juce::ModifierKeys mods = {}) { return peer.handleKeyPress (juce::KeyPress (code, mods, 0)); }
};
} // namespace kzr::test
