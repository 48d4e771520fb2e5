#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace kzr
{
// libjack 1.9 keeps one table for the whole process of the futexes that wake
// each client of the server, by the client's number. A client that leaves
// while one of the process's clients opens stays in it (the opening client
// ignores the removal), and the client that takes that number later is never
// woken: the server's cycle stalls on it, and with it every client's sound.
// The server unlinks a client's futex file as the client leaves, so such an
// entry shows as a deleted mapping in the process's maps. Only a process
// that holds no client at all empties the table. Message thread.
class StaleWakeUps
{
public:
    // Whether the maps given (as /proc/self/maps reads) hold a deleted
    // wake-up that every look for at least settleMs found: the entry of a
    // client that leaves while the process's clients are attached goes a
    // moment after its file, as they hear of the removal.
    bool look (const juce::String& maps, juce::uint32 nowMs);

    // The process's own maps.
    static juce::String ownMaps();
    // A line of the maps that is the mapping of a wake-up whose file the
    // server deleted.
    static bool isGoneWakeUp (const juce::String& mapsLine);

    static constexpr juce::uint32 settleMs = 1000;

private:
    std::map<juce::String, juce::uint32> firstSeen; // a deleted wake-up's mapping, and when it was first found
};
} // namespace kzr
