#include "controls/AlertFocus.h"

namespace kzr::alertfocus
{
namespace
{
    void giveBack (juce::Component* before, juce::Component* window)
    {
        // Another alert or a menu still has the keys, or something took them.
        if (juce::Component::getCurrentlyModalComponent() != nullptr ||
            juce::Component::getCurrentlyFocusedComponent() != nullptr)
            return;

        // Taking the focus also asks the system's input focus for the window.
        if (before != nullptr && before->isShowing())
            before->grabKeyboardFocus();

        if (juce::Component::getCurrentlyFocusedComponent() == nullptr && window != nullptr && window->isShowing())
            window->toFront (true);
    }

    // Lives exactly as long as its alert window: made with it, deleted with it.
    class Watch : private juce::ComponentListener
    {
    public:
        Watch (juce::Component& alert, juce::Component* focused, juce::Component* owner)
            : before (focused)
        {
            if (auto* over = owner != nullptr ? owner : focused)
                window = over->getTopLevelComponent();

            alert.addComponentListener (this);
        }

    private:
        void componentBeingDeleted (juce::Component& alert) override
        {
            alert.removeComponentListener (this);

            // Answered with the keys, not left behind while another program
            // had them (the alert gives its own focus away before this); handed
            // back after the alert's window is gone.
            if (auto* peer = alert.getPeer(); peer != nullptr && peer->isFocused())
                juce::MessageManager::callAsync ([before = before, window = window] { giveBack (before, window); });

            delete this;
        }

        juce::Component::SafePointer<juce::Component> before;
        juce::Component::SafePointer<juce::Component> window;
    };
} // namespace

void giveBackWhenClosed (juce::Component& alert, juce::Component* owner)
{
    new Watch (alert, juce::Component::getCurrentlyFocusedComponent(), owner);
}
} // namespace kzr::alertfocus
