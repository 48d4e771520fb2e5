#include "controls/LongPressDetector.h"

#include "controls/Limits.h"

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
    popupPress = isPopupClick (e.mods);

    if (popupPress)
    {
        stopTimer();
        releaseButtonOf (e);
        if (onLongPress)
            onLongPress (downPosition);
        return;
    }

    startTimer (controls::longPressMs);
}

void LongPressDetector::mouseDrag (const juce::MouseEvent& e)
{
    if (popupPress)
        releaseButtonOf (e);

    const auto screen = e.eventComponent != nullptr ? e.eventComponent->localPointToGlobal (e.position) : e.position;
    if ((int) screen.getDistanceFrom (downPosition.toFloat()) >= controls::longPressCancelDistance)
        stopTimer();
}

void LongPressDetector::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
    popupPress = false;
}

void LongPressDetector::timerCallback()
{
    stopTimer();
    if (onLongPress)
        onLongPress (downPosition);
}

void LongPressDetector::releaseButtonOf (const juce::MouseEvent& e)
{
    // The button handled this event before its listeners and counts as held
    // down; a button that is not down at its mouse-up fires no click.
    if (auto* button = dynamic_cast<juce::Button*> (e.eventComponent))
        if (button->getState() == juce::Button::buttonDown)
            button->setState (juce::Button::buttonOver);
}
} // namespace kzr
