#pragma once

#include <juce_events/juce_events.h>

namespace kzr
{
// Keeps the toolkit reading its X events. The toolkit handles X events only
// when its connection has new bytes to read, but every question it asks the X
// server on the message thread (the pointer's position, a window's state, a
// finished paint) also reads whatever events arrived before the answer and
// leaves them queued. A click read that way waited, unseen, until the next
// event came: the first click "did nothing", the second brought both. Every
// few milliseconds this looks at the queue and, when events wait in it, sends
// an empty message to a hidden window of its own; its arrival wakes the
// toolkit, which then handles the whole queue in order. Message thread.
class XEventWake : private juce::Timer
{
public:
    // Looks every intervalMs while a display is open; with none it does nothing.
    explicit XEventWake (int intervalMs = 10);
    ~XEventWake() override;

    bool isWatching() const { return window != 0; }

    // One look, as the timer makes it: true when events waited and the
    // wake-up went out.
    bool wakeIfEventsWait();

private:
    void timerCallback() override { wakeIfEventsWait(); }

    unsigned long window = 0; // an X window id; the X headers stay in the .cpp

    JUCE_DECLARE_NON_COPYABLE (XEventWake)
};
} // namespace kzr
