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

namespace
{
    // Both guards' answer, or only the newer one once the older lets go.
    std::function<bool()> joinGuards (std::function<bool()> older, std::function<bool()> newer)
    {
        if (!older || !older())
            return newer;
        if (!newer)
            return older;
        return [older = std::move (older), newer = std::move (newer)] { return older() || newer(); };
    }
} // namespace

void ReleasePool::retainObject (std::shared_ptr<const void> object, std::function<bool()> keepWhile,
                                const std::type_info& type)
{
    const auto now = juce::Time::getMillisecondCounter();
    const juce::ScopedLock sl (lock);

    // An object kept already (replaced again after it came back from the
    // instrument cache, a pad played twice) keeps one entry, renewed: a second
    // entry's reference would count as somebody else's for the first, so
    // neither could ever let it go, and the list would grow with each return.
    if (object != nullptr)
    {
        const auto kept =
            std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.object == object; });
        if (kept != entries.end())
        {
            kept->retainedMs = now;
            kept->keepWhile = joinGuards (std::move (kept->keepWhile), std::move (keepWhile));
            return; // the entry holds a reference: this one is not the last
        }
    }

    entries.push_back ({std::move (object), now, std::move (keepWhile), &type});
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
