/*
 * Keeps one record per library entry and answers searches from those records. Each record holds a
 * shared, unchanging copy of its entry and that entry's searchable texts, folded into one byte
 * string. search first calls update. update lines the records up with the entries by position,
 * keeps each record whose copy still passes sameEntry, and refolds the others with one
 * SearchFolding made on demand. A record matches when its entry is in the folder and its folded
 * string contains the normalised query.
 */
#include "session/LibrarySearchIndex.h"

#include "session/LibraryManager.h"
#include "session/SearchFolding.h"

#include <cstring>
#include <optional>

namespace kzr
{
namespace
{
    // The same text: the same string data (cheap, and certain while the
    // record holds the string), else equal contents.
    bool sameText (const juce::String& a, const juce::String& b)
    {
        return a.getCharPointer().getAddress() == b.getCharPointer().getAddress() || a == b;
    }

    bool sameReference (const FileReference& a, const FileReference& b)
    {
        return sameText (a.path, b.path) && sameText (a.fileName, b.fileName) && sameText (a.bookmark, b.bookmark) &&
               sameText (a.treeBookmark, b.treeBookmark);
    }

    bool contains (const std::string& haystack, const std::string& needle)
    {
        return ::memmem (haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
    }
} // namespace

bool LibrarySearchIndex::sameEntry (const LibraryEntry& a, const LibraryEntry& b)
{
    // The instrument counts are compared first so that the loop below can index b.instruments with
    // a's indices without running past b's end.
    if (!(sameText (a.id, b.id) && sameReference (a.ref, b.ref) && a.format == b.format && sameText (a.name, b.name) &&
          a.sizeBytes == b.sizeBytes && a.modifiedMs == b.modifiedMs && a.addedMs == b.addedMs &&
          a.missing == b.missing && sameText (a.folder, b.folder) && a.instruments.size() == b.instruments.size() &&
          a.keptTexts == b.keptTexts))
        return false;

    for (size_t i = 0; i < a.instruments.size(); ++i)
    {
        const auto& x = a.instruments[i];
        const auto& y = b.instruments[i];
        if (!(x.index == y.index && x.bank == y.bank && x.program == y.program && sameText (x.name, y.name)))
            return false;
    }
    return true;
}

void LibrarySearchIndex::update (const std::vector<LibraryEntry>& entries)
{
    // Records follow entries by position. A shorter list drops the tail records, and a longer one
    // adds records whose null entry forces a rebuild. An entry that moved to another position is
    // rebuilt there.
    records.resize (entries.size());
    std::optional<SearchFolding> folding; // made only when a record is

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& record = records[i];
        const auto& entry = entries[i];

        if (record.entry != nullptr && sameEntry (*record.entry, entry))
            continue;

        // Created lazily, so an update in which nothing changed builds no folding object.
        if (!folding)
            folding.emplace();

        // A new copy each time; an older copy lives on for as long as any earlier Results hold it.
        auto snapshot = std::make_shared<const LibraryEntry> (entry);
        record.folded.clear();
        folding->append (record.folded, snapshot->name);
        // The NUL keeps a match from running across two texts: name "ab" and file name "cd" fold
        // to "ab\0cd", so the query "bc" finds nothing.
        record.folded.push_back ('\0');
        folding->append (record.folded, snapshot->ref.fileName);
        for (const auto& preset : snapshot->instruments)
        {
            record.folded.push_back ('\0');
            folding->append (record.folded, preset.name);
        }
        record.entry = std::move (snapshot);
        ++made;
    }
}

LibrarySearchIndex::Results LibrarySearchIndex::search (const std::vector<LibraryEntry>& entries,
                                                        const juce::String& query, const juce::String& folder)
{
    update (entries);

    // No text holds a NUL, so the query is found in the folded texts exactly
    // where it would be found in one of them, never across two.
    const auto needle = LibraryManager::normaliseForSearch (query).toStdString();
    Results found;

    for (const auto& record : records)
    {
        if (!LibraryManager::isInFolder (*record.entry, folder))
            continue;

        if (needle.empty() || contains (record.folded, needle))
            found.push_back (record.entry);
    }
    return found;
}
} // namespace kzr
