#include "main_screen/ClickFocus.h"

namespace kzr::clickfocus
{
void leaveAlone (juce::Component& root)
{
    if (dynamic_cast<juce::TextEditor*> (&root) != nullptr)
        return;

    root.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : root.getChildren())
        leaveAlone (*child);
}
} // namespace kzr::clickfocus
