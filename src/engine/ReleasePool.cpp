#include "engine/ReleasePool.h"

#include <algorithm>

namespace kzr
{
ReleasePool::ReleasePool()
{
    startTimer (timerMs);
}

ReleasePool::~ReleasePool()
{
    stopTimer();
    releaseAll();
}

void ReleasePool::retainObject (std::shared_ptr<const void> object, std::function<bool()> keepWhile,
                                const std::type_info& type)
{
    const juce::ScopedLock sl (lock);
    entries.push_back ({std::move (object), juce::Time::getMillisecondCounter(), std::move (keepWhile), &type});
}

void ReleasePool::releaseExpired (std::uint32_t nowMs)
{
    const juce::ScopedLock sl (lock);

    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [nowMs] (const Entry& e)
                                   {
                                       // Unsigned difference: a wrap of the counter is harmless.
                                       const std::uint32_t age = nowMs - e.retainedMs;
                                       const bool soleOwner = e.object == nullptr || e.object.use_count() == 1;
                                       return soleOwner && age >= minimumAgeMs && !(e.keepWhile && e.keepWhile());
                                   }),
                   entries.end());
}

void ReleasePool::releaseAll()
{
    const juce::ScopedLock sl (lock);

    while (!entries.empty())
        entries.pop_back();
}

int ReleasePool::size() const
{
    const juce::ScopedLock sl (lock);
    return static_cast<int> (entries.size());
}

void ReleasePool::timerCallback()
{
    releaseExpired (juce::Time::getMillisecondCounter());
}
} // namespace kzr
