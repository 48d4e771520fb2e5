/*
 * Shows a warning alert with a single "OK" button, built from message box options and shown
 * asynchronously, and reports whether it could be shown. The toolkit's callback drops the button
 * index and only calls `answered`. Without a primary display it returns false before building
 * anything.
 */
#include "controls/Alerts.h"

namespace kzr::alerts
{
bool showWarning (const juce::String& title, const juce::String& message, juce::Component* over,
                  std::function<void()> answered)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (title)
                             .withMessage (message)
                             .withButton ("OK")
                             .withAssociatedComponent (over);

    if (answered == nullptr)
        juce::AlertWindow::showAsync (options, nullptr);
    else
        juce::AlertWindow::showAsync (options, [answered] (int) { answered(); });

    return true;
}
} // namespace kzr::alerts
