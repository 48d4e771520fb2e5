/*
 * Tracks each deleted JACK wake-up mapping across looks, with the time it was first seen, and
 * reports stale once one has lasted settleMs.
 */
#include "shell/StaleWakeUps.h"

namespace kzr
{
bool StaleWakeUps::look (const juce::String& maps, juce::uint32 nowMs)
{
    std::map<juce::String, juce::uint32> found;
    bool stale = false;

    for (const auto& line : juce::StringArray::fromLines (maps))
    {
        if (!isGoneWakeUp (line))
            continue;

        // The same mapping (its address range and file) as an earlier look found.
        const auto it = firstSeen.find (line);
        const auto since = it != firstSeen.end() ? it->second : nowMs;
        found.emplace (line, since);
        // First seen at 5000 and looked at again at 6000 gives 1000, which is stale.
        stale = stale || nowMs - since >= settleMs;
    }

    // Mappings not found this time are forgotten, so one that comes back is timed afresh.
    firstSeen = std::move (found);
    return stale;
}

bool StaleWakeUps::isGoneWakeUp (const juce::String& mapsLine)
{
    return mapsLine.contains ("/dev/shm/jack_sem.") && mapsLine.trimEnd().endsWith ("(deleted)");
}

juce::String StaleWakeUps::ownMaps()
{
    return juce::File ("/proc/self/maps").loadFileAsString();
}
} // namespace kzr
