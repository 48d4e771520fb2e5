#include "instruments/InstrumentCache.h"

#include "instruments/Limits.h"
#include "instruments/SoundFileAccess.h"

#include <algorithm>

namespace kzr
{
InstrumentCache::InstrumentCache (std::int64_t budget)
    : budgetBytes (budget)
{
}

juce::String InstrumentCache::makeKey (const FileReference& ref, int presetIndex)
{
    return ref.bookmark + "|" + ref.path + "|" + juce::String (presetIndex);
}

std::int64_t InstrumentCache::budgetForPhysicalBytes (std::int64_t physicalBytes)
{
    const auto mib = static_cast<std::int32_t> (physicalBytes >> 20);

    if (mib < limits::cacheSmallMachineMiB)
        return limits::cacheBudgetSmallMachineBytes;

    return std::min (static_cast<std::int64_t> (mib) * 262144, limits::cacheBudgetMaxBytes);
}

std::int64_t InstrumentCache::costOf (const Instrument& instrument)
{
    const auto owned = instrument.ownedSampleBytes();

    if (owned > 0)
        return owned;

    return instrument.mapping != nullptr ? limits::cacheMappedInstrumentCostBytes : 0;
}

bool InstrumentCache::isFresh (const Entry& entry) const
{
    // Overwritten in place under its mapping: only a new load is right. The
    // mapped file itself is asked, so this holds for files reached through
    // a bookmark too, which have no path to compare.
    if (entry.instrument != nullptr && entry.instrument->checkFile())
        return false;

    if (entry.fileSize < 0)
        return true;

    // Checkable entries have no bookmark, so the path sits between the first
    // and the last separator of the key.
    const auto path = entry.key.fromFirstOccurrenceOf ("|", false, false).upToLastOccurrenceOf ("|", false, false);

    // A file that went missing is served from the cache: the instrument in
    // memory is still good.
    if (!SoundFileAccess::isPathUsable (path))
        return true;

    return fileinfo::sizeBytes (path) == entry.fileSize && fileinfo::modifiedMs (path) == entry.modifiedMs;
}

std::int64_t InstrumentCache::charge (const Entry& entry)
{
    if (entry.chargedMapping == nullptr)
        return entry.costBytes;

    return ++mappingUsers[entry.chargedMapping] == 1 ? entry.costBytes : 0;
}

std::int64_t InstrumentCache::discharge (const Entry& entry)
{
    if (entry.chargedMapping == nullptr)
        return entry.costBytes;

    const auto users = mappingUsers.find (entry.chargedMapping);

    if (users == mappingUsers.end() || --users->second > 0)
        return 0;

    mappingUsers.erase (users);
    return entry.costBytes;
}

void InstrumentCache::removeAt (size_t index)
{
    totalBytes -= discharge (entries[index]);
    entries.erase (entries.begin() + static_cast<std::ptrdiff_t> (index));
}

InstrumentPtr InstrumentCache::lookUp (const juce::String& key)
{
    const auto found = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.key == key; });

    if (found == entries.end())
        return nullptr;

    const auto index = static_cast<size_t> (found - entries.begin());

    if (!isFresh (*found))
    {
        removeAt (index);
        return nullptr;
    }

    std::rotate (entries.begin(), found, found + 1);
    return entries.front().instrument;
}

bool InstrumentCache::insert (const FileReference& ref, int presetIndex, InstrumentPtr instrument)
{
    if (instrument == nullptr)
        return false;

    const auto cost = costOf (*instrument);

    if (cost == 0 || cost > budgetBytes)
        return false;

    Entry entry;
    entry.key = makeKey (ref, presetIndex);
    entry.instrument = std::move (instrument);
    entry.costBytes = cost;
    // The samples of every preset of a mapped file lie in one mapping
    // (sharedmappings): it takes its memory once, however many are cached.
    if (entry.instrument->ownedSampleBytes() == 0)
        entry.chargedMapping = entry.instrument->mapping.get();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].key == entry.key)
        {
            removeAt (i);
            break;
        }
    }

    if (ref.bookmark.isEmpty() && SoundFileAccess::isPathUsable (ref.path))
    {
        entry.fileSize = fileinfo::sizeBytes (ref.path);
        entry.modifiedMs = fileinfo::modifiedMs (ref.path);
    }

    totalBytes += charge (entry);
    entries.insert (entries.begin(), std::move (entry));

    // Read again after every eviction: an evicted instrument that is still
    // kept elsewhere (replaced, waiting to be freed) frees nothing and counts
    // outside from then on.
    const auto outside = [this] { return outsideBytes ? std::max<std::int64_t> (0, outsideBytes()) : 0; };
    while (entries.size() > 1 && totalBytes + outside() > budgetBytes)
        removeAt (entries.size() - 1);

    return true;
}
} // namespace kzr
