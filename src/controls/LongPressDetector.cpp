#include "controls/LongPressDetector.h"

#include "controls/Limits.h"

#include <cmath>

namespace kzr
{
bool isPopupClick (const juce::ModifierKeys& mods)
{
    return mods.isPopupMenu() || mods.isCtrlDown();
}

LongPressDetector::LongPressDetector (std::function<void (juce::Point<int>)> fn)
    : onLongPress (std::move (fn))
{
}

LongPressDetector::~LongPressDetector()
{
    stopTimer();
}

void LongPressDetector::mouseDown (const juce::MouseEvent& e)
{
    downPosition = e.getScreenPosition();
    pressed = e.eventComponent;
    fired = isPopupClick (e.mods);

    if (fired)
    {
        stopTimer();
        release (pressed);
        if (onLongPress)
            onLongPress (downPosition);
        return;
    }

    pressStartMs = clock();
    startTimer (controls::longPressMs);
}

void LongPressDetector::mouseDrag (const juce::MouseEvent& e)
{
    if (fired)
        release (e.eventComponent);

    const auto screen = e.eventComponent != nullptr ? e.eventComponent->localPointToGlobal (e.position) : e.position;
    if ((int) screen.getDistanceFrom (downPosition.toFloat()) >= controls::longPressCancelDistance)
        stopTimer();
}

void LongPressDetector::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
    fired = false;
}

void LongPressDetector::timerCallback()
{
    // The toolkit's timers count from their thread's last tick, so a timer
    // started just after a busy moment can fire early: wait out the rest.
    const auto heldMs = clock() - pressStartMs;
    if (heldMs < controls::longPressMs)
    {
        startTimer (juce::jmax (1, juce::roundToInt (std::ceil (controls::longPressMs - heldMs))));
        return;
    }

    stopTimer();
    fired = true;
    release (pressed);
    if (onLongPress)
        onLongPress (downPosition);
}

void LongPressDetector::release (juce::Component* component)
{
    // The button handled the press before its listeners and counts as held
    // down; a button that is not down at its mouse-up fires no click.
    if (auto* button = dynamic_cast<juce::Button*> (component))
        if (button->getState() == juce::Button::buttonDown)
            button->setState (juce::Button::buttonOver);
}
} // namespace kzr
