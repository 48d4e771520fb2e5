#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr
{
// A popup click: the right button, or a click with ctrl held (JUCE's
// isPopupMenu leaves ctrl out on Linux).
bool isPopupClick (const juce::ModifierKeys& mods);

// Turns a press held for 600 ms, or a popup click, on one component into one
// call with the screen position of the press. The owner adds it with
// addMouseListener (detector, false) and removes it before either goes.
// It only listens, except that a button it watches ignores the click of a
// press that fired (a popup press or a long press opens the MIDI-learn menu,
// it must not also toggle or step). Message thread.
class LongPressDetector : public juce::MouseListener, private juce::Timer
{
public:
    explicit LongPressDetector (std::function<void (juce::Point<int>)> onLongPress);
    ~LongPressDetector() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isPressPending() const { return isTimerRunning(); }

    // The timer's work: fires once the press has been held long enough by
    // `clock`, else waits out the rest. Tests call it in place of the timer.
    void timerCallback() override;

    std::function<void (juce::Point<int>)> onLongPress;
    // Milliseconds the hold is measured in; tests put their own clock here.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    static void release (juce::Component* pressed);

    juce::Point<int> downPosition;
    double pressStartMs = 0.0;
    juce::Component::SafePointer<juce::Component> pressed;
    // The press fired: the rest of it belongs to the menu.
    bool fired = false;

    JUCE_DECLARE_NON_COPYABLE (LongPressDetector)
};
} // namespace kzr
