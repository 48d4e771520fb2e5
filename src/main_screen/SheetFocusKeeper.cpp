#include "main_screen/SheetFocusKeeper.h"

#include <algorithm>

namespace kzr
{
SheetFocusKeeper::SheetFocusKeeper (juce::Component& f)
    : frame (f)
{
}

bool SheetFocusKeeper::canTakeFocus (const juce::Component* c) const
{
    return c != nullptr && frame.isParentOf (c) && c->isShowing() && c->isEnabled() && c->getWantsKeyboardFocus();
}

juce::Component* SheetFocusKeeper::successorAt (size_t index) const
{
    for (size_t step = 1; step <= order.size(); ++step)
        if (auto* c = order[(index + step) % order.size()].getComponent(); canTakeFocus (c))
            return c;

    return nullptr;
}

juce::Component* SheetFocusKeeper::successorOf (const juce::Component& going) const
{
    const auto found = std::find_if (order.begin(), order.end(), [&going] (const auto& c) { return c == &going; });
    return found == order.end() ? nullptr : successorAt ((size_t) std::distance (order.begin(), found));
}

void SheetFocusKeeper::focusChanged (juce::Component* focused)
{
    if (!frame.isVisible())
    {
        order.clear();
        return;
    }

    if (focused == nullptr)
    {
        // The focused control was disabled (the toolkit then drops the focus);
        // the window losing the focus to another program, or an alert that
        // was answered, leave a control that can still take it.
        if (order.empty() || canTakeFocus (order[at].getComponent()) || !juce::Process::isForegroundProcess() ||
            frame.isCurrentlyBlockedByAnotherModalComponent())
            return;

        if (auto* next = successorAt (at))
            next->grabKeyboardFocus();
        else
            frame.grabKeyboardFocus();

        return;
    }

    // An alert or a menu over the sheet: the sheet's order stays as it was.
    if (!frame.isParentOf (focused))
        return;

    auto traverser = frame.createKeyboardFocusTraverser();
    const auto all = traverser->getAllComponents (&frame);
    order.assign (all.begin(), all.end());

    // A text field inside a control of its own (a value box's editor) has the
    // place of that control.
    for (auto* c = focused; c != &frame && c != nullptr; c = c->getParentComponent())
    {
        if (const auto found = std::find (all.begin(), all.end(), c); found != all.end())
        {
            at = (size_t) std::distance (all.begin(), found);
            return;
        }
    }

    order.clear();
}
} // namespace kzr
