#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kzr
{
// Keeps the keys inside one sheet when its focused control goes: disabled or
// hidden, the focus moves on to the next control of the sheet in its Tab
// order (or to the frame itself when none is left), so Escape still reaches
// the frame. Left alone, the toolkit drops the focus of a disabled control to
// nothing, and the window then heard no key at all. It acts while the control
// goes, from the sheet's components themselves (a hidden one through the
// frame's traverser), never from the toolkit's focus notices: those come
// later and merged, so a control that took the focus and was disabled before
// the notice came left only "nothing" to hear. Message thread.
class SheetFocusKeeper : private juce::ComponentListener
{
public:
    // `frame` is the sheet's frame, its keyboard focus container; every
    // component inside it, also those added later, is watched.
    explicit SheetFocusKeeper (juce::Component& frame);
    ~SheetFocusKeeper() override;

    // The control that takes the focus from `going`, the sheet's focused
    // control as it is disabled or hidden: the next one after it in the
    // sheet's Tab order (as it is now, `going` still counted) that can take
    // the focus, or null when there is none.
    juce::Component* successorOf (const juce::Component& going) const;

private:
    void watch (juce::Component& root);
    void componentChildrenChanged (juce::Component& parent) override;
    void componentEnablementChanged (juce::Component& component) override;
    bool canTakeFocus (const juce::Component* c) const;

    juce::Component& frame;
    std::vector<juce::Component::SafePointer<juce::Component>> watched;

    JUCE_DECLARE_NON_COPYABLE (SheetFocusKeeper)
};
} // namespace kzr
