/*
 * Bounds a close by waiting on an event that the close's own thread signals once the close
 * returns.
 */
#include "shell/BoundedClose.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <thread>

namespace kzr::boundedclose
{
bool run (std::function<void()> close, int waitMs)
{
    // Shared, so a detached thread still signals a live event after run has returned.
    auto done = std::make_shared<juce::WaitableEvent>();
    std::thread closer (
        [close = std::move (close), done]
        {
            close();
            done->signal();
        });

    if (done->wait (waitMs))
    {
        closer.join();
        return true;
    }

    closer.detach();
    return false;
}
} // namespace kzr::boundedclose
