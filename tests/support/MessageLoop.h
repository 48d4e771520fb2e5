#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kzr::test
{
// Runs the test main's message loop until `done` says yes; false when the
// bound passes first (the bound only keeps a broken test from hanging).
inline bool pumpUntil (const std::function<bool()>& done, int boundMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (boundMs);

    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

// Runs every message posted before this call.
inline bool drainMessages()
{
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    return pumpUntil ([ran] { return *ran; });
}
} // namespace kzr::test
