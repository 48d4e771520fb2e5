#include "controls/MenuFocus.h"

namespace kzr::menufocus
{
namespace
{
    // Lives exactly as long as its menu window: made with it, deleted with it.
    class Watch : private juce::ComponentListener
    {
    public:
        Watch (juce::Component& menuWindow, juce::Component& focused)
            : owner (&focused)
        {
            menuWindow.addComponentListener (this);
        }

    private:
        void componentBeingDeleted (juce::Component& menuWindow) override
        {
            menuWindow.removeComponentListener (this);
            // After the menu's own clean-up has run; a sub-menu's window
            // goes while its menu is still open (modal).
            juce::MessageManager::callAsync (
                [owner = owner]
                {
                    if (owner != nullptr && owner->isShowing() &&
                        juce::Component::getCurrentlyModalComponent() == nullptr &&
                        juce::Component::getCurrentlyFocusedComponent() == nullptr &&
                        juce::Process::isForegroundProcess())
                        owner->grabKeyboardFocus();
                });
            delete this;
        }

        juce::Component::SafePointer<juce::Component> owner;
    };
} // namespace

void giveBackWhenClosed (juce::Component& menuWindow)
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        new Watch (menuWindow, *focused);
}
} // namespace kzr::menufocus
