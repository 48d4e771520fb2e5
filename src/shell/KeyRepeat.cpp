// The toolkit's X declarations (its window system and display) come only with
// the X headers; this file is the only one that needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "shell/KeyRepeat.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::keyrepeat
{
Outcome makeDetectable()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return Outcome::noDisplay;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    Bool supported = False;
    const auto set = XkbSetDetectableAutoRepeat (display, True, &supported);
    return set && supported ? Outcome::detectable : Outcome::refused;
}
} // namespace kzr::keyrepeat
