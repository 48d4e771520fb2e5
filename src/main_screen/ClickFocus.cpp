#include "main_screen/ClickFocus.h"

namespace kzr::clickfocus
{
namespace
{
    const juce::Identifier leftAloneId ("kzrClickLeavesFocus");

    void cover (juce::Component& component);

    // Children can come after `leaveAlone` ran: a combo box makes its text box
    // anew whenever its parents or its look change (the window taking the
    // main component is one such change), and that new text box would take
    // the focus on a click or by Tab. Only children not seen before are
    // covered, so a flag an owner set on purpose afterwards stays.
    struct LaterChildren : juce::ComponentListener
    {
        void componentChildrenChanged (juce::Component& parent) override
        {
            for (auto* child : parent.getChildren())
                if (!child->getProperties().contains (leftAloneId))
                    cover (*child);
        }
    };

    // Holds no state: one listener serves every covered component and is
    // never destroyed, so no component outlives it.
    LaterChildren& laterChildren()
    {
        static auto* const listener = new LaterChildren();
        return *listener;
    }

    void cover (juce::Component& component)
    {
        if (dynamic_cast<juce::TextEditor*> (&component) != nullptr)
            return;

        component.getProperties().set (leftAloneId, true);
        component.setMouseClickGrabsKeyboardFocus (false);
        component.setWantsKeyboardFocus (false);
        component.addComponentListener (&laterChildren());
        for (auto* child : component.getChildren())
            cover (*child);
    }
} // namespace

void leaveAlone (juce::Component& root)
{
    cover (root);
}
} // namespace kzr::clickfocus
