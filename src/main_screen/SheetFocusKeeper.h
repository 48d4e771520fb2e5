#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kzr
{
// Keeps the keys inside one sheet when its focused control goes: disabled or
// hidden, the focus moves on to the next control of the sheet in its Tab
// order (or to the frame itself when none is left), so Escape still reaches
// the frame. Left alone, the toolkit drops the focus of a disabled control to
// nothing, and the window then heard no key at all. Message thread.
class SheetFocusKeeper
{
public:
    // `frame` is the sheet's frame, its keyboard focus container.
    explicit SheetFocusKeeper (juce::Component& frame);

    // Told by the frame of every change of the keyboard focus (the toolkit's
    // asynchronous notice, `focused` null when nothing has it).
    void focusChanged (juce::Component* focused);

    // The control that takes the focus from `going`, the sheet's focused
    // control as it is hidden: the next one after it that can take the focus,
    // or null when the sheet's order does not hold `going`.
    juce::Component* successorOf (const juce::Component& going) const;

private:
    bool canTakeFocus (const juce::Component* c) const;
    juce::Component* successorAt (size_t index) const;

    juce::Component& frame;
    // The sheet's controls in Tab order when the focus last moved among
    // them, and the place of the focused one.
    std::vector<juce::Component::SafePointer<juce::Component>> order;
    size_t at = 0;

    JUCE_DECLARE_NON_COPYABLE (SheetFocusKeeper)
};
} // namespace kzr
