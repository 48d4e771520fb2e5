/*
 * Keeps the library's entries in memory and in a JSON file. load reads the file, keeping each
 * entry's non-UTF-8 texts, then checks every entry on disk; save writes every entry back with
 * those kept texts restored. readHeaders fills an entry from its sound file's headers and is the
 * step that imports, disk checks and relinks share. An entry whose path or bookmark still equals a
 * kept text is unreachable: it is only marked missing and never looked up.
 */
#include "session/LibraryManager.h"

#include "instruments/LoadTypes.h"
#include "instruments/SoundFileAccess.h"
#include "instruments/SoundFontLoader.h"
#include "session/JsonFile.h"
#include "session/Limits.h"

#include <algorithm>

namespace kzr
{
namespace
{
    const char* const formatTag = "kzr-library";

    juce::String formatText (std::int32_t format)
    {
        if (format == static_cast<int> (InstrumentFormat::sf2))
            return "sf2";

        if (format == static_cast<int> (InstrumentFormat::sfz))
            return "sfz";

        // Any other format number is written as "unknown", which formatFromText reads back as 0.
        return "unknown";
    }

    std::int32_t formatFromText (const juce::String& text)
    {
        if (text == "sf2")
            return static_cast<int> (InstrumentFormat::sf2);

        if (text == "sfz")
            return static_cast<int> (InstrumentFormat::sfz);

        // Any other text, "unknown" included, reads as 0.
        return 0;
    }

    // A 64-bit number read leniently: numbers clamped while still doubles,
    // numeric strings parsed, anything else 0.
    std::int64_t toInt64 (const juce::var& value)
    {
        // Integers are taken as they are, with no clamping.
        if (value.isInt() || value.isInt64())
            return static_cast<juce::int64> (value);

        if (auto number = jsonfile::toNumber (value))
        {
            // A double past the int64 range cannot be converted with a defined result, so it is
            // clamped first: 1e19 becomes 9.2e18.
            constexpr double limit = 9.2e18;
            return static_cast<std::int64_t> (juce::jlimit (-limit, limit, *number));
        }

        // A numeric string such as "1024" gives 1024.
        if (value.isString())
            return value.toString().getLargeIntValue();

        return 0;
    }

    // The file name without its extension, or the whole name when nothing is left.
    juce::String nameWithoutExtension (const juce::String& fileName)
    {
        // "piano.sf2" gives "piano", while ".sf2" leaves nothing before the dot and stays whole.
        auto base = fileName.upToLastOccurrenceOf (".", false, false);
        return base.isEmpty() ? fileName : base;
    }

    juce::var instrumentToVar (const LibraryInstrument& instrument)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("index", instrument.index);
        object->setProperty ("bank", instrument.bank);
        object->setProperty ("program", instrument.program);
        object->setProperty ("name", instrument.name);
        // The var holds a reference to the new object, which lives as long as some var refers to
        // it.
        return juce::var (object);
    }

    juce::var entryToVar (const LibraryEntry& entry)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", entry.id);
        object->setProperty ("path", entry.ref.path);
        object->setProperty ("fileName", entry.ref.fileName);

        // Empty bookmarks and folders are left out of the file rather than written empty.
        if (entry.ref.bookmark.isNotEmpty())
            object->setProperty ("bookmark", entry.ref.bookmark);

        if (entry.ref.treeBookmark.isNotEmpty())
            object->setProperty ("treeBookmark", entry.ref.treeBookmark);

        object->setProperty ("format", formatText (entry.format));
        object->setProperty ("name", entry.name);
        // The casts make the var store 64-bit values.
        object->setProperty ("sizeBytes", static_cast<juce::int64> (entry.sizeBytes));
        object->setProperty ("modifiedMs", static_cast<juce::int64> (entry.modifiedMs));
        object->setProperty ("addedMs", static_cast<juce::int64> (entry.addedMs));
        object->setProperty ("missing", entry.missing);

        if (entry.folder.isNotEmpty())
            object->setProperty ("folder", entry.folder);

        juce::Array<juce::var> instruments;

        for (const auto& instrument : entry.instruments)
            instruments.add (instrumentToVar (instrument));

        object->setProperty ("instruments", instruments);
        return juce::var (object);
    }

    // An entry's preset list of another type could not be written back: the
    // next save would lose the presets the user had.
    bool holdsInstrumentList (const juce::var& element)
    {
        const auto* object = element.getDynamicObject();
        // Non-objects and objects without instruments pass; only a present instruments value that
        // is not a list fails, and that makes readFile refuse the whole file.
        return object == nullptr || !object->hasProperty ("instruments") ||
               object->getProperty ("instruments").isArray();
    }

    LibraryEntry entryFromVar (const juce::var& object)
    {
        LibraryEntry entry;
        entry.id = jsonfile::textOf (object["id"]);
        entry.ref.path = jsonfile::textOf (object["path"]);
        entry.ref.fileName = jsonfile::textOf (object["fileName"]);
        entry.ref.bookmark = jsonfile::textOf (object["bookmark"]);
        entry.ref.treeBookmark = jsonfile::textOf (object["treeBookmark"]);
        entry.format = formatFromText (jsonfile::textOf (object["format"]));
        entry.name = jsonfile::textOf (object["name"]);
        entry.sizeBytes = toInt64 (object["sizeBytes"]);
        entry.modifiedMs = toInt64 (object["modifiedMs"]);
        entry.addedMs = toInt64 (object["addedMs"]);
        entry.missing = jsonfile::toBool (object["missing"], false);
        entry.folder = jsonfile::textOf (object["folder"]);

        if (auto* list = object["instruments"].getArray())
        {
            for (const auto& item : *list)
            {
                // Items that are not objects are skipped.
                if (item.getDynamicObject() == nullptr)
                    continue;

                entry.instruments.push_back ({jsonfile::toInt (item["index"], 0), jsonfile::toInt (item["bank"], 0),
                                              jsonfile::toInt (item["program"], 0), jsonfile::textOf (item["name"])});
            }
        }

        return entry;
    }
} // namespace

void LibraryManager::ImportResult::add (const ImportResult& other)
{
    // Counts and problems add up. overLimitCounted stays true only if every part counted fully,
    // limit keeps the largest one seen, and folder is not merged.
    added += other.added;
    updated += other.updated;
    ignored += other.ignored;
    problems.addArray (other.problems);
    overLimit += other.overLimit;
    overLimitCounted = overLimitCounted && other.overLimitCounted;
    limit = std::max (limit, other.limit);
    refusedFull += other.refusedFull;
}

LibraryManager::LibraryManager (const juce::File& libraryFile)
    : file (libraryFile)
{
}

void LibraryManager::load()
{
    // Reading must come first: the disk check works on the entries the file gave.
    readFile();
    checkEntriesOnDisk();
}

void LibraryManager::readFile()
{
    auto read = jsonfile::read (file, limits::maxLibraryFileBytes);

    // A missing file leaves the library empty, and nothing is moved aside.
    if (read.status == jsonfile::ReadStatus::missing)
        return;

    const auto& root = read.value;
    // The all_of is reached only when entries is an array, because && stops at the first false.
    const bool usable =
        read.status == jsonfile::ReadStatus::ok && root.getDynamicObject() != nullptr &&
        jsonfile::textOf (root["format"]) == formatTag && root["entries"].isArray() &&
        std::all_of (root["entries"].getArray()->begin(), root["entries"].getArray()->end(), holdsInstrumentList);

    if (!usable)
    {
        // Keep what the user had: the next save would otherwise replace it.
        jsonfile::logMovedAside ("KZR biblioteca: ", file, jsonfile::moveAside (file));
        return;
    }

    if (read.textsNotUtf8 > 0)
        jsonfile::logTextsNotUtf8 ("KZR biblioteca: ", file, read.textsNotUtf8);

    const auto& list = *root["entries"].getArray();
    // Each entry's kept texts, grouped in one pass over them.
    const auto groups = read.kept.empty() ? 0 : list.size();
    auto kept = jsonfile::keptPerElement (std::move (read.kept), {"entries"}, groups);

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& element = list.getReference (i);

        // Entries past maxLibraryEntries are dropped, and the next save writes the shorter list.
        if (static_cast<int> (entries.size()) >= limits::maxLibraryEntries)
            break;

        if (element.getDynamicObject() == nullptr)
            continue;

        auto entry = entryFromVar (element);

        // kept is indexed by the element's position i, so skipped elements do not shift the match.
        if (i < static_cast<int> (kept.size()) && !kept[static_cast<size_t> (i)].empty())
            entry.keptTexts = std::make_shared<const jsonfile::KeptTexts> (std::move (kept[static_cast<size_t> (i)]));

        // Entries without an id or without anything naming a file are dropped.
        if (entry.id.isEmpty() || !entry.ref.namesAFile())
            continue;

        // A path-only entry takes its file name from the last "/" part: "/sf/piano.sf2" gives
        // "piano.sf2".
        if (entry.ref.path.isNotEmpty() && entry.ref.fileName.isEmpty())
            entry.ref.fileName = entry.ref.path.fromLastOccurrenceOf ("/", false, false);

        if (entry.name.isEmpty())
            entry.name = entry.ref.fileName;

        entries.push_back (std::move (entry));
    }
}

void LibraryManager::checkEntriesOnDisk()
{
    for (auto& entry : entries)
    {
        // The name is always rebuilt from the file name, so a stored name is replaced at load.
        entry.name = nameWithoutExtension (entry.ref.fileName);
        checkOnDisk (entry);
    }
}

void LibraryManager::checkOnDisk (LibraryEntry& entry)
{
    // Unreachable entries are marked missing without touching the disk.
    if (isUnreachable (entry) || !SoundFileAccess::exists (entry.ref))
    {
        entry.missing = true;
        return;
    }

    entry.missing = false;

    // Headers are read again only when the time or size differs from the stored one; a failure
    // message here is dropped, and the entry stays marked present.
    if (SoundFileAccess::getModifiedMs (entry.ref) != entry.modifiedMs ||
        SoundFileAccess::getSize (entry.ref) != entry.sizeBytes)
    {
        juce::String ignored;
        readHeaders (entry, ignored);
    }
}

bool LibraryManager::findAgain (LibraryEntry& entry)
{
    // Only missing entries are checked; a present one is taken as it is.
    if (entry.missing)
        checkOnDisk (entry);

    return !entry.missing;
}

bool LibraryManager::isUnreachable (const LibraryEntry& entry)
{
    if (entry.keptTexts == nullptr)
        return false;

    const auto& kept = *entry.keptTexts;
    // An entry is unreachable when its non-empty path or bookmark equals the text kept at that
    // key, meaning it is still the U+FFFD reading.
    return (entry.ref.path.isNotEmpty() && jsonfile::keptAt (kept, {"path"}, entry.ref.path) != nullptr) ||
           (entry.ref.bookmark.isNotEmpty() && jsonfile::keptAt (kept, {"bookmark"}, entry.ref.bookmark) != nullptr);
}

bool LibraryManager::save() const
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("format", formatTag);
    root->setProperty ("version", 1);

    juce::Array<juce::var> list;

    for (const auto& entry : entries)
    {
        auto element = entryToVar (entry);

        if (entry.keptTexts != nullptr)
            jsonfile::putBack (element, *entry.keptTexts);

        list.add (element);
    }

    root->setProperty ("entries", list);

    // The parent folder is created first, since a first save may find none.
    file.getParentDirectory().createDirectory();
    // The write's outcome passes through saveFailures.note; lastSaveFailed reads saveFailures.
    return saveFailures.note (file, jsonfile::write (file, juce::var (root)));
}

bool LibraryManager::readHeaders (LibraryEntry& entry, juce::String& error) const
{
    if (!SoundFileAccess::exists (entry.ref))
    {
        // The checks stop at the first failure and leave the later fields untouched, so on failure
        // the entry keeps its stored presets.
        error = describe (LoadError::fileNotFound);
        return false;
    }

    entry.format = static_cast<std::int32_t> (SoundFontLoader::detectFormat (entry.ref));

    if (entry.format == static_cast<int> (InstrumentFormat::unknown))
    {
        error = describe (LoadError::invalidFormat);
        return false;
    }

    SF2Info info;

    if (const auto answer = SoundFontLoader::listPresets (entry.ref, info); answer != LoadError::ok)
    {
        error = describe (answer, causeOf (answer, entry.ref));
        return false;
    }

    const auto display = SoundFileAccess::getDisplayName (entry.ref);
    // The display name replaces the stored file name and gives the entry's name without its
    // extension.
    entry.ref.fileName = display;
    entry.name = nameWithoutExtension (display);
    entry.sizeBytes = SoundFileAccess::getSize (entry.ref);
    entry.modifiedMs = SoundFileAccess::getModifiedMs (entry.ref);
    entry.missing = false;

    // The presets are replaced only here, after every check has passed.
    entry.instruments.clear();

    for (const auto& preset : info.presets)
    {
        // At most maxLibraryInstrumentsPerEntry presets are kept; the rest of the file's list is
        // dropped.
        if (static_cast<int> (entry.instruments.size()) >= limits::maxLibraryInstrumentsPerEntry)
            break;

        entry.instruments.push_back ({preset.index, preset.bank, preset.program, preset.name});
    }

    // An sf2 with compressed samples still returns true, with the unsupported message left as a
    // warning.
    if (entry.format == static_cast<int> (InstrumentFormat::sf2) && info.hasCompressedSamples)
        error = describe (LoadError::unsupported);

    return true;
}

LibraryEntry* LibraryManager::findById (const juce::String& id)
{
    auto it = std::find_if (entries.begin(), entries.end(), [&id] (const LibraryEntry& e) { return e.id == id; });
    // The pointer refers into entries, so it holds only until entries changes.
    return it != entries.end() ? &*it : nullptr;
}

void LibraryManager::sortByName()
{
    // Sorted by name with case ignored. std::sort is not stable, so entries with equal names may
    // change order.
    std::sort (entries.begin(), entries.end(),
               [] (const LibraryEntry& a, const LibraryEntry& b) { return a.name.compareIgnoreCase (b.name) < 0; });
}
} // namespace kzr
