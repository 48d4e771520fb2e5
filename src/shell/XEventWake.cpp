// The toolkit's X declarations (its window system and display) come only with
// the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "shell/XEventWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr
{
namespace
{
    ::Display* toolkitDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }
} // namespace

XEventWake::XEventWake (int intervalMs)
{
    auto* display = toolkitDisplay();

    if (display == nullptr)
        return;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Never mapped and takes no input: only our own messages reach it, and
        // the toolkit ignores them as it finds no window of its own there.
        XSetWindowAttributes attributes{};
        window = XCreateWindow (display, DefaultRootWindow (display), -1, -1, 1, 1, 0, 0, InputOnly, nullptr, 0,
                                &attributes);
        XFlush (display);
    }

    if (window != 0)
        startTimer (intervalMs);
}

XEventWake::~XEventWake()
{
    stopTimer();

    if (auto* display = toolkitDisplay(); display != nullptr && window != 0)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XDestroyWindow (display, window);
        XFlush (display);
    }
}

bool XEventWake::wakeIfEventsWait()
{
    auto* display = toolkitDisplay();

    if (display == nullptr || window == 0)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;

    // Also takes in what the connection holds now; never waits for more.
    if (XEventsQueued (display, QueuedAfterReading) == 0)
        return false;

    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.format = 32;
    // With no event mask the server sends it back to us, who made the window.
    XSendEvent (display, window, False, NoEventMask, &message);
    XFlush (display);
    return true;
}
} // namespace kzr
