// The toolkit's X declarations (its window system and display) come only with
// the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/XNotices.h"

#include "shell/XEventWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::test
{
namespace
{
    ::Display* toolkitDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }
} // namespace

void syncToolkitRequests()
{
    if (auto* display = toolkitDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
    }
}

bool handleXNotices (int timeoutMs)
{
    auto* display = toolkitDisplay();

    if (display == nullptr)
        return true;

    {
        // Every event sent before the answer is in the queue afterwards.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
    }

    // Wakes the toolkit while events wait; it then handles the whole queue.
    XEventWake wake (1);
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;

            if (XEventsQueued (display, QueuedAlready) == 0)
                return true;
        }

        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        wake.wakeIfEventsWait();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
}
} // namespace kzr::test
