#pragma once

#include "engine/PadLibrary.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace kzr::test
{
// The pad loader thread's answers, held back on their way to the message
// thread until the test lets them through: a decode that ends "later", after
// whatever the test does in between.
struct HeldAnswers
{
    // Before the library's first request.
    void attach (PadLibrary& library)
    {
        library.postAnswer = [this] (std::function<void()> answer)
        {
            const juce::ScopedLock sl (lock);
            held.push_back (std::move (answer));
            ++posted;
            arrived.signal();
        };
    }

    // Runs the answers held so far, on the calling (message) thread.
    void release()
    {
        std::vector<std::function<void()>> now;
        {
            const juce::ScopedLock sl (lock);
            now.swap (held);
        }
        for (auto& answer : now)
            answer();
    }

    // Runs the oldest answer held, if any; true when there was one.
    bool releaseNext()
    {
        std::function<void()> next;
        {
            const juce::ScopedLock sl (lock);
            if (held.empty())
                return false;
            next = std::move (held.front());
            held.erase (held.begin());
        }
        next();
        return true;
    }

    // How many answers the thread posted so far.
    int postedCount() const
    {
        const juce::ScopedLock sl (lock);
        return posted;
    }

    mutable juce::CriticalSection lock;
    std::vector<std::function<void()>> held;
    int posted = 0;
    juce::WaitableEvent arrived;
};
} // namespace kzr::test
