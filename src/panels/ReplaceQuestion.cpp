/*
 * Asks, without blocking, whether a save may overwrite another preset's file. It shows a
 * two-button warning alert over the owner component. The callback runs the given action only for
 * the first button, and only if the owner was not deleted while the alert was open. When the
 * desktop reports no primary display, nothing is shown and the action never runs.
 */
#include "panels/ReplaceQuestion.h"

namespace kzr::replacequestion
{
void ask (juce::Component& owner, const juce::String& presetName, std::function<void()> onReplace)
{
    // The toolkit cannot place an alert window without a display.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Substituir preset")
                                      .withMessage ("Substituir o preset \"" + presetName + "\"?")
                                      .withButton ("Substituir")
                                      .withButton ("Cancelar")
                                      .withAssociatedComponent (&owner),
                                  [safeOwner = juce::Component::SafePointer<juce::Component> (&owner),
                                   onReplace = std::move (onReplace)] (int result)
                                  {
                                      // Result 1 is the first button added, "Substituir". Any
                                      // other result leaves the file alone, as does an owner
                                      // already gone.
                                      if (safeOwner != nullptr && result == 1 && onReplace)
                                          onReplace();
                                  });
}
} // namespace kzr::replacequestion
