#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace kzr
{
struct LibraryEntry;

// The library's search, fast enough to follow typing. It keeps, per entry,
// an unchanging snapshot of the entry (the search's results, so they stay as
// they were whatever the library does later) and the entry's texts folded as
// the search normalises them, one after another with a NUL between them.
// Before each search every record is checked against its entry, field by
// field (the snapshot holds each string, so a string still at the same
// address is the same text), and made again when the entry changed.
// Message thread.
class LibrarySearchIndex
{
public:
    using Results = std::vector<std::shared_ptr<const LibraryEntry>>;

    // The entries of `folder` (LibraryManager::isInFolder) whose normalised
    // name, file name or any preset name contains the normalised query (all
    // of the folder's entries for an empty query), in the entries' order.
    Results search (const std::vector<LibraryEntry>& entries, const juce::String& query, const juce::String& folder);

    // Whether two entries hold the same values in every field.
    static bool sameEntry (const LibraryEntry& a, const LibraryEntry& b);

    // How many records the searches made since the index was built (tests).
    size_t recordsMade() const { return made; }

private:
    struct Record
    {
        std::shared_ptr<const LibraryEntry> entry;
        std::string folded;
    };

    void update (const std::vector<LibraryEntry>& entries);

    std::vector<Record> records;
    size_t made = 0;
};
} // namespace kzr
