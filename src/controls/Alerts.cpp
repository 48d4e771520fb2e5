#include "controls/Alerts.h"

namespace kzr::alerts
{
void showWarning (const juce::String& title, const juce::String& message, juce::Component* over)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (over),
                                  nullptr);
}
} // namespace kzr::alerts
