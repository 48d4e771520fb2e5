#include "panels/ShowingWatcher.h"

namespace kzr
{
ShowingWatcher::ShowingWatcher (juce::Component& watched, std::function<void (bool)> onChange)
    : juce::ComponentMovementWatcher (&watched)
    , component (watched)
    , changed (std::move (onChange))
{
}

void ShowingWatcher::componentVisibilityChanged()
{
    // The base class calls this only when isShowing() changed.
    if (changed)
        changed (component.isShowing());
}
} // namespace kzr
