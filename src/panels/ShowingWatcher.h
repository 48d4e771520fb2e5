#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr
{
// Tells its owner whenever a component starts or stops being seen on the
// screen (`juce::Component::isShowing`): its own visibility, any parent's
// (a sheet frame closing) and its place in the hierarchy count. A panel
// starts and stops its timer from it, so nothing of it runs behind a closed
// sheet. The window's minimising is not told on every system (on X11 the
// toolkit ignores it): a panel's tick asks `windowstate::canBeSeen` itself.
// Message thread only.
class ShowingWatcher : private juce::ComponentMovementWatcher
{
public:
    // `onChange` gets the new state; it is not called for the state at construction.
    ShowingWatcher (juce::Component& watched, std::function<void (bool showing)> onChange);

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;

    juce::Component& component;
    std::function<void (bool)> changed;

    JUCE_DECLARE_NON_COPYABLE (ShowingWatcher)
};
} // namespace kzr
