#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace kzr::test
{
// Runs the message loop in short slices until the condition holds or the
// timeout passes; true when it held. The timeout only guards against a hang.
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

// Runs whatever the message loop has queued now.
inline void dispatchPending()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// Runs every message posted before this call, however long they take.
inline bool drainMessages()
{
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    return waitUntil ([ran] { return *ran; });
}
} // namespace kzr::test
