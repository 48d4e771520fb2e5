#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace kzr
{
// Keeps objects that the audio thread may still have been reading (replaced
// instruments, pad files) and drops them on the message thread once the pool
// holds the last reference and they are old enough. Message thread only.
class ReleasePool : private juce::Timer
{
public:
    static constexpr int timerMs = 1000;
    static constexpr std::uint32_t minimumAgeMs = 2000;

    ReleasePool();
    ~ReleasePool() override;

    // Takes over a reference. `keepWhile`, when given, must answer false
    // before the object may go (for example: no voice plays it any more).
    // An object kept already keeps its one entry: its age starts again, and
    // each of its guards that still holds it must let it go.
    template <typename T>
    void retain (std::shared_ptr<const T> object, std::function<bool()> keepWhile = {})
    {
        retainObject (std::static_pointer_cast<const void> (std::move (object)), std::move (keepWhile), typeid (T));
    }

    // The kept objects of one type, oldest first (what still takes memory).
    template <typename T>
    std::vector<std::shared_ptr<const T>> objectsOf() const
    {
        std::vector<std::shared_ptr<const T>> found;
        const juce::ScopedLock sl (lock);
        for (const auto& entry : entries)
            if (entry.object != nullptr && *entry.type == typeid (T))
                found.push_back (std::static_pointer_cast<const T> (entry.object));
        return found;
    }

    // Drops every entry that is old enough and held by nobody else; the
    // timer calls this with the current millisecond counter.
    void releaseExpired (std::uint32_t nowMs);

    // Drops every entry, last first, whatever its age (engine shut-down).
    void releaseAll();

    int size() const;

private:
    struct Entry
    {
        std::shared_ptr<const void> object;
        std::uint32_t retainedMs = 0;
        std::function<bool()> keepWhile;
        const std::type_info* type = &typeid (void);
    };

    void retainObject (std::shared_ptr<const void> object, std::function<bool()> keepWhile, const std::type_info& type);
    void timerCallback() override;

    juce::CriticalSection lock;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (ReleasePool)
};
} // namespace kzr
