#pragma once

#include "instruments/FileReference.h"
#include "instruments/Instrument.h"
#include "session/JsonFile.h"
#include "session/LibrarySearchIndex.h"
#include "session/SaveFailureLog.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kzr
{
// One preset of an imported file, as its header lists it.
struct LibraryInstrument
{
    std::int32_t index = 0; // position in the file's preset list (bank, then program)
    std::int32_t bank = 0;
    std::int32_t program = 0;
    juce::String name;
};

// One imported sound file. A new field must also be compared by
// LibrarySearchIndex::sameEntry.
struct LibraryEntry
{
    juce::String id; // 32 lower-case hex digits
    FileReference ref;
    std::int32_t format = 0; // InstrumentFormat
    juce::String name;
    std::int64_t sizeBytes = 0;
    std::int64_t modifiedMs = 0;
    std::int64_t addedMs = 0;
    bool missing = false;
    juce::String folder; // folder-import label: "Root" or "Root/Sub/Deeper"
    std::vector<LibraryInstrument> instruments;
    // Its strings that were not UTF-8 in the library file (read with U+FFFD),
    // as they stood there: the file keeps them while they are unchanged.
    std::shared_ptr<const jsonfile::KeptTexts> keptTexts;
};

// The user's instrument library, kept in "library.json". Message thread only;
// nothing here saves on its own.
class LibraryManager
{
public:
    struct ImportResult
    {
        std::int32_t added = 0;
        std::int32_t updated = 0;
        std::int32_t ignored = 0;
        juce::StringArray problems;

        // What a folder import left out for want of room: files found past
        // its per-import limit (`limit`), counted over a bounded walk (when
        // the walk stopped first, `overLimitCounted` is false and the count
        // is a lower bound), and new files refused by the full library (also
        // counted as ignored). `folder` is the imported folder's label.
        std::int32_t overLimit = 0;
        bool overLimitCounted = true;
        std::int32_t limit = 0;
        std::int32_t refusedFull = 0;
        juce::String folder;

        void add (const ImportResult& other);
        // The problems besides those the counts above already tell (the
        // limit text, every "biblioteca cheia").
        juce::StringArray otherProblems() const;
    };

    explicit LibraryManager (const juce::File& libraryFile);

    // Reads the file and looks every entry up on disk again. A file that
    // exists but cannot be used (not a regular file, too large, not JSON, of
    // another format, or an entry's preset list not a list) is moved aside
    // ("library.json.bad") and logged. Strings that are not UTF-8 cost only
    // themselves (one log line for the file): see isUnreachable.
    void load();

    // Looks an entry marked missing up on disk again: a file that is back is
    // no longer missing, its headers read again when its time or size
    // changed. True when the entry is not missing (any more).
    bool findAgain (LibraryEntry& entry);

    // The entry's path or bookmark was not UTF-8 in the library file: read
    // with U+FFFD it names no file of the user's, so the entry stays missing,
    // is never looked up, matched or relinked, and the file keeps its bytes.
    static bool isUnreachable (const LibraryEntry& entry);

    // Rewrites the file safely. Imports and removals change only the entries:
    // their caller saves and shows a false, when the file could not be
    // written (the old file then stays and the failure is logged, once while
    // it fails for the same reason).
    bool save() const;

    // The last save failed: what the screens show differs from the file
    // until a save works.
    bool lastSaveFailed() const { return saveFailures.failing(); }

    // Reads format, name, size, time and presets of the entry's file. On
    // failure false with a user message in `error`; true may still leave the
    // compressed-samples warning there.
    bool readHeaders (LibraryEntry& entry, juce::String& error) const;

    ImportResult importReference (const FileReference& ref, const juce::String& folder);
    void dropMissingDuplicates (const juce::String& id);
    ImportResult importDirectory (const juce::File& dir, bool recursive, int limit);
    ImportResult importTree (const juce::String& treeBookmark, int limit);

    // Snapshots of the matching entries, in library order: they stay as they
    // were whatever the library does later.
    LibrarySearchIndex::Results search (const juce::String& query, const juce::String& folder) const;

    LibraryEntry* findById (const juce::String& id);

    static juce::String normaliseForSearch (const juce::String& text);
    static bool isInFolder (const LibraryEntry& entry, const juce::String& folder);

    const juce::File& getFile() const { return file; }

    std::vector<LibraryEntry> entries;

private:
    void readFile();
    void checkEntriesOnDisk();
    void checkOnDisk (LibraryEntry& entry);
    void sortByName();
    // Imports each file with its folder label, sorting once at the end.
    void importAll (const std::vector<std::pair<FileReference, juce::String>>& files, ImportResult& result);

    juce::File file;
    bool holdingSort = false; // a folder import sorts its new entries in at its end
    mutable SaveFailureLog saveFailures;
    mutable LibrarySearchIndex searchIndex;

    JUCE_DECLARE_NON_COPYABLE (LibraryManager)
};

// "KZR importPasta: ..." summary of one folder import.
void logImport (const juce::String& folder, int found, const LibraryManager::ImportResult& result);
} // namespace kzr
