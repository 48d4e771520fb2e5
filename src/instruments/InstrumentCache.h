#pragma once

#include "instruments/FileReference.h"
#include "instruments/Instrument.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kzr
{
// Recently loaded instruments, most recently used first, bounded by a byte
// budget. Instruments are shared, never copied. Message thread only.
class InstrumentCache
{
public:
    struct Entry
    {
        juce::String key;
        InstrumentPtr instrument;
        std::int64_t costBytes = 0;   // costOf the instrument, as if it were alone
        std::int64_t fileSize = -1;   // -1: not checkable (bookmark, or no local file)
        std::int64_t modifiedMs = -1; // -1: not checkable
        // The mapping this entry is charged for (all its samples lie in it),
        // charged once for every entry that shares it; null for owned samples.
        const MappedFile* chargedMapping = nullptr;
    };

    explicit InstrumentCache (std::int64_t budgetBytes);

    // "bookmark|path|presetIndex".
    static juce::String makeKey (const FileReference& ref, int presetIndex);

    // A quarter of the physical memory, at most 8 GiB; 512 MiB below 2 GiB.
    static std::int64_t budgetForPhysicalBytes (std::int64_t physicalBytes);

    // Bytes an instrument is charged alone: its owned sample bytes, or a flat
    // 8 MiB when all of them are mapped; 0 when it holds nothing worth caching.
    static std::int64_t costOf (const Instrument& instrument);

    // The cached instrument for a key, moved to the front; null on a miss.
    // An entry whose local file changed size or time since it was cached is
    // dropped and counts as a miss.
    InstrumentPtr lookUp (const juce::String& key);

    // Caches a freshly loaded instrument under the key of its reference and
    // preset, replacing an entry of that key and evicting from the back until
    // the budget holds. False when the instrument is not cached (no cost, or
    // more than the whole budget).
    bool insert (const FileReference& ref, int presetIndex, InstrumentPtr instrument);

    // Bytes of instruments still in memory that the cache does not hold
    // (replaced ones waiting to be freed): they count against the budget
    // too, so an insert evicts for them. None when not set. Asked again after
    // every eviction: an evicted instrument that is still kept counts there.
    void setOutsideBytes (std::function<std::int64_t()> source) { outsideBytes = std::move (source); }

    // What the entries are charged together: a mapping that several of them
    // share (presets of one file) counts once.
    std::int64_t getTotalBytes() const { return totalBytes; }
    std::int64_t getBudgetBytes() const { return budgetBytes; }
    const std::vector<Entry>& getEntries() const { return entries; }

private:
    bool isFresh (const Entry& entry) const;
    void removeAt (size_t index);
    // What an entry adds to, or takes from, the total: its cost, or nothing
    // while another entry shares its charged mapping.
    std::int64_t charge (const Entry& entry);
    std::int64_t discharge (const Entry& entry);

    std::vector<Entry> entries; // front: most recently used
    std::int64_t totalBytes = 0;
    std::map<const MappedFile*, int> mappingUsers; // entries charged for each mapping
    std::int64_t budgetBytes = 0;
    std::function<std::int64_t()> outsideBytes;
};
} // namespace kzr
