// Loading instruments into layers: requests and their answers, finding moved
// files, stepping through instruments, the memory count and the random pool.
#include "session/SessionController.h"

#include "engine/PlayerProcessor.h"
#include "instruments/FolderListing.h"
#include "instruments/SoundFileAccess.h"
#include "instruments/SoundFontLoader.h"
#include "session/AppSettings.h"
#include "session/LibraryManager.h"
#include "session/Limits.h"

#include <algorithm>

namespace kzr
{
namespace
{
    // Built once, on first use, from UTF-8 bytes; requestLoad and showFileNotUtf8 both append the
    // file's name in parentheses to it.
    const juce::String& notFoundText()
    {
        static const auto text =
            juce::String::fromUTF8 ("Arquivo n\xc3\xa3o encontrado. Ele pode ter sido movido ou removido.");
        return text;
    }

    // The detail checkInstrumentFiles puts on a ready layer, or on a playing audition, whose file
    // changed under its instrument.
    const juce::String& changedOnDiskText()
    {
        static const juce::String text ("Arquivo alterado no disco: recarregue o instrumento");
        return text;
    }

    // The layer is logged counted from 1, so auditionLayer (10) appears as 11.
    void logChangedOnDisk (int layer, const FileReference& file)
    {
        juce::Logger::writeToLog ("KZR load: layer=" + juce::String (layer + 1) + " \"" + file.fileName +
                                  "\" alterado no disco");
    }

    // A remainder that stays in 0..n-1 for negative values too: value -1, n 5 gives (-1 % 5) = -1,
    // then (-1 + 5) % 5 = 4. Callers pass n of at least 1.
    int wrapIndex (int value, int n)
    {
        return ((value % n) + n) % n;
    }

    // True only for an existing file; a folder of the same name does not count.
    bool isPlainFile (const juce::File& file)
    {
        return file.existsAsFile();
    }

    // The entry named exactly `name` inside `folder`, when it is a file.
    juce::File childFile (const juce::File& folder, const juce::String& name)
    {
        // The entry must exist as a file and its name must equal the asked name exactly; anything
        // else gives an empty File.
        const auto child = folderlisting::childFile (folder, name);
        return isPlainFile (child) && child.getFileName() == name ? child : juce::File{};
    }

    // The file in `folder`, or one level below it.
    juce::File findInFolder (const juce::File& folder, const juce::String& name)
    {
        // A file directly in the folder is taken before the folder is listed.
        if (auto direct = childFile (folder, name); direct != juce::File{})
            return direct;

        juce::File found;
        // A subfolder is checked for a file of exactly the name, one level down; a file in the
        // folder itself matches ignoring case, unlike the direct check. The callback returns true
        // only while nothing has been found.
        folderlisting::forEach (folder,
                                [&] (const folderlisting::Entry& entry)
                                {
                                    const auto file = folderlisting::childFile (folder, entry.name);

                                    if (entry.isFolder)
                                        found = childFile (file, name);
                                    else if (entry.name.equalsIgnoreCase (name))
                                        found = file;

                                    return found == juce::File{};
                                });
        return found;
    }

    // One shape for presets read from a library entry and from a SoundFont's own listing, so
    // stepInstrument can step through either.
    struct PresetChoice
    {
        int index = 0;
        int bank = 0;
        int program = 0;
        juce::String name;
    };

    std::vector<PresetChoice> presetsOf (const LibraryEntry& entry)
    {
        std::vector<PresetChoice> list;
        for (const auto& i : entry.instruments)
            list.push_back ({i.index, i.bank, i.program, i.name});
        return list;
    }

    std::vector<PresetChoice> presetsOf (const SF2Info& info)
    {
        std::vector<PresetChoice> list;
        for (const auto& p : info.presets)
            list.push_back ({p.index, p.bank, p.program, p.name});
        return list;
    }
} // namespace

// The first entry matching by bookmark or by path; an empty bookmark or path never matches, so two
// references with empty paths are not taken as the same file. Entries with no instruments are
// skipped.
const LibraryEntry* SessionController::findLibraryEntry (const FileReference& ref) const
{
    if (library == nullptr)
        return nullptr;

    for (const auto& entry : library->entries)
    {
        const bool sameBookmark = ref.bookmark.isNotEmpty() && entry.ref.bookmark == ref.bookmark;
        const bool samePath = ref.path.isNotEmpty() && entry.ref.path == ref.path;

        if ((sameBookmark || samePath) && !entry.instruments.empty())
            return &entry;
    }

    return nullptr;
}

// For an SF2 file the library lists, presetIndex is turned into the bank and program of that
// listed instrument; otherwise both stay 0. requestLoad then uses bank and program to find the
// preset again.
void SessionController::loadIntoLayer (int layer, const FileReference& file, int presetIndex, const juce::String& name)
{
    int bank = 0;
    int program = 0;

    if (SoundFontLoader::detectFormat (file) == InstrumentFormat::sf2)
    {
        if (const auto* entry = findLibraryEntry (file))
        {
            if (juce::isPositiveAndBelow (presetIndex, static_cast<int> (entry->instruments.size())))
            {
                const auto& chosen = entry->instruments[static_cast<size_t> (presetIndex)];
                bank = chosen.bank;
                program = chosen.program;
            }
        }
    }

    requestLoad (layer, file, presetIndex, bank, program, name);
}

// A layer outside the status array is ignored. The status is shown as loading before the load
// runs, and the loader's answer arrives later through handleLoadAnswer.
void SessionController::requestLoad (int layer, const FileReference& file, int presetIndex, int bank, int program,
                                     const juce::String& name)
{
    if (!juce::isPositiveAndBelow (layer, static_cast<int> (statuses.size())))
        return;

    LayerStatus status;
    status.state = LayerStatus::loading;
    status.file = file;
    status.presetIndex = presetIndex;
    status.bank = bank;
    status.program = program;
    status.title = name;

    // What the loader receives; it takes the new path when the file was found elsewhere.
    auto target = file;
    bool found = false;

    // A bookmarked file is only checked for existence, never searched for by name.
    if (SoundFileAccess::usesBookmark (file))
    {
        found = SoundFileAccess::exists (file);
    }
    else if (const auto onDisk = resolveFile (file); isPlainFile (onDisk))
    {
        found = true;

        // When the file was found in another folder, the layer keeps the new path and that folder
        // joins the search folders, so later lookups try it directly.
        if (onDisk.getFullPathName() != file.path)
        {
            status.file.path = onDisk.getFullPathName();
            settings.addSearchDirectory (onDisk.getParentDirectory());
        }

        target = status.file;
    }

    // Nothing was found: the layer shows the error and is emptied in the engine at once.
    if (!found)
    {
        status.state = LayerStatus::error;
        status.detail = notFoundText() + " (" + file.fileName + ")";
        // An earlier load of this layer must not fill it afterwards.
        loader.cancelLayer (layer);
        processor.engine.setLayerInstrument (layer, nullptr);
        setStatus (layer, status);
        return;
    }

    auto index = presetIndex;

    // The listed instrument with the same bank and program wins over the index, so a layer follows
    // its preset when its position in the file changed. Without such a match an index out of range
    // falls back to 0: with 3 listed and presetIndex 5, index becomes 0.
    if (SoundFontLoader::detectFormat (target) == InstrumentFormat::sf2)
    {
        if (const auto* entry = findLibraryEntry (target))
        {
            const auto& listed = entry->instruments;
            const auto count = static_cast<int> (listed.size());
            const auto same =
                std::find_if (listed.begin(), listed.end(),
                              [&] (const LibraryInstrument& i) { return i.bank == bank && i.program == program; });

            if (same != listed.end() && same->index >= 0)
                index = same->index;
            else if (!juce::isPositiveAndBelow (presetIndex, count))
                index = 0;

            // The chosen index also picks the listed instrument whose bank and program fill the
            // status; a title the caller gave is kept.
            if (index < count)
            {
                const auto& chosen = listed[static_cast<size_t> (index)];
                status.presetIndex = index;
                status.bank = chosen.bank;
                status.program = chosen.program;

                if (status.title.isEmpty())
                    status.title = chosen.name;
            }
        }
    }

    // Screens see the loading state before the request is handed to the loader.
    setStatus (layer, status);

    LoadRequest request;
    request.layer = layer;
    request.presetIndex = index;
    request.name = status.title;
    request.reference = target;

    // The answer is dropped once this controller is destroyed, through the expired weak token.
    loader.load (request,
                 [this, layer, token = aliveToken()] (const LoadResult& result)
                 {
                     if (!token.expired())
                         handleLoadAnswer (layer, result);
                 });
}

// A cancelled answer was superseded by a newer request or a clear of the layer, whose status
// stays. Otherwise the current status is copied, so the file and the titles set by requestLoad
// carry over into the result.
void SessionController::handleLoadAnswer (int layer, const LoadResult& result)
{
    if (result.error == LoadError::cancelled)
        return;

    auto status = statuses[static_cast<size_t> (layer)];
    status.warnings = result.warnings;

    if (result.error == LoadError::ok && result.instrument != nullptr)
    {
        const auto& instrument = *result.instrument;
        status.state = LayerStatus::ready;
        status.title = instrument.name;
        status.presetIndex = instrument.presetIndex;
        status.bank = instrument.bank;
        status.program = instrument.program;
        // Warnings are shown only by their count, before a fixed text: 2 warnings give "2" and
        // that text.
        status.detail = result.warnings.isEmpty() ? juce::String()
                                                  : juce::String (result.warnings.size()) + " aviso(s) ao carregar";

        processor.engine.setLayerInstrument (layer, result.instrument);

        // Only an answer with a path is remembered among the recent files; a reference by bookmark
        // alone is not.
        if (result.reference.path.isNotEmpty())
            rememberRecentFile (juce::File (result.reference.path));

        // Saved so that the recent list and any search folder added just now persist.
        settings.save();
    }
    else
    {
        // On failure the engine's instrument for the layer is removed, so the layer plays nothing.
        status.state = LayerStatus::error;
        status.detail = result.getMessage();
        processor.engine.setLayerInstrument (layer, nullptr);
    }

    setStatus (layer, status);
}

void SessionController::checkInstrumentFiles()
{
    const auto& instruments = processor.engine.instruments;

    // Only layers present both in the status array and in the engine are checked.
    for (size_t layer = 0; layer < std::min (statuses.size(), instruments.size()); ++layer)
    {
        const auto& instrument = instruments[layer];
        const auto& status = statuses[layer];

        // Every layer's file is asked, so that a rewritten one falls silent
        // even while a newer load is on its way. Only a ready layer still
        // shows the instrument; a loading one is about to replace it, and an
        // error is reported already.
        if (instrument == nullptr || !instrument->checkFile() || status.state != LayerStatus::ready)
            continue;

        // A copy: file, title and preset stay as they were; only the state and the detail change.
        auto changed = status;
        changed.state = LayerStatus::error;
        changed.detail = changedOnDiskText();
        logChangedOnDisk (static_cast<int> (layer), changed.file);
        setStatus (static_cast<int> (layer), changed);
    }

    // The audition is reported only while it plays; loading or an earlier error leaves its state
    // alone.
    const auto& audition = processor.engine.auditionInstrument;

    if (audition != nullptr && audition->checkFile() && auditionState == AuditionState::playing)
    {
        logChangedOnDisk (auditionLayer, auditionFile);
        setAuditionState (AuditionState::error, changedOnDiskText());
    }
}

// The path moves to the front without duplicates, and the list is cut to limits::maxRecentFiles: a
// path already third becomes first and the size stays the same.
void SessionController::rememberRecentFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    auto& recent = settings.recentFiles;

    recent.removeString (path);
    recent.insert (0, path);

    while (recent.size() > limits::maxRecentFiles)
        recent.remove (recent.size() - 1);

    settings.addSearchDirectory (file.getParentDirectory());
}

// Like the not-found branch of requestLoad, but with no lookup on disk. fileNotUtf8 keeps this
// layer's path out of resolveFile, stepInstrument and buildInstrumentPool.
void SessionController::showFileNotUtf8 (int layer, const LayerPreset& preset)
{
    if (!juce::isPositiveAndBelow (layer, static_cast<int> (statuses.size())))
        return;

    LayerStatus status;
    status.state = LayerStatus::error;
    status.file = preset.file;
    status.presetIndex = preset.presetIndex;
    status.bank = preset.bank;
    status.program = preset.program;
    status.title = preset.instrumentName;
    status.detail = notFoundText() + " (" + preset.file.fileName + ")";
    status.fileNotUtf8 = true;
    loader.cancelLayer (layer);
    processor.engine.setLayerInstrument (layer, nullptr);
    setStatus (layer, status);
}

// Order of search: the stored absolute path when it is a file; then the name in the folders of the
// layers' files, the search folders and the library entries' folders, in that order. The first hit
// wins, and relative paths are skipped.
juce::File SessionController::resolveFile (const FileReference& file) const
{
    if (file.path.isNotEmpty() && juce::File::isAbsolutePath (file.path) && isPlainFile (juce::File (file.path)))
        return juce::File (file.path);

    // Without a name there is nothing to look for in the folders.
    if (file.fileName.isEmpty())
        return {};

    // addIfNotAlreadyThere keeps each folder once, so none is listed twice.
    juce::Array<juce::File> folders;

    auto addParentOf = [&folders] (const juce::String& path)
    {
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
            folders.addIfNotAlreadyThere (juce::File (path).getParentDirectory());
    };

    for (const auto& status : statuses)
        if (!status.fileNotUtf8)
            addParentOf (status.file.path);

    for (const auto& folder : settings.searchDirectories)
        if (juce::File::isAbsolutePath (folder))
            folders.addIfNotAlreadyThere (juce::File (folder));

    if (library != nullptr)
        for (const auto& entry : library->entries)
            if (!LibraryManager::isUnreachable (entry))
                addParentOf (entry.ref.path);

    // Folders that no longer exist are skipped.
    for (const auto& folder : folders)
        if (folder.isDirectory())
            if (auto found = findInFolder (folder, file.fileName); found != juce::File{})
                return found;

    return {};
}

// With two or more presets in the layer's file the layer moves through them, wrapping around. With
// fewer, it loads the first instrument of the next library file in the same folder.
void SessionController::stepInstrument (int layer, int delta, const std::function<void()>& onEmpty)
{
    if (!juce::isPositiveAndBelow (layer, static_cast<int> (statuses.size())))
        return;

    const auto& status = statuses[static_cast<size_t> (layer)];

    // A file so named cannot be listed: the layer counts as holding none.
    if (!status.file.namesAFile() || status.fileNotUtf8)
    {
        if (onEmpty)
            onEmpty();
        return;
    }

    const auto ref = status.file;
    std::vector<PresetChoice> presets;

    // The library's listing is used when it has the file; otherwise the SoundFont is read
    // directly, and a read that fails leaves the list empty.
    if (const auto* entry = findLibraryEntry (ref))
    {
        presets = presetsOf (*entry);
    }
    else
    {
        SF2Info info;
        if (SoundFontLoader::listPresets (ref, info) == LoadError::ok)
            presets = presetsOf (info);
    }

    // Wraps the stored index: 4 presets with the layer at 3 and delta +1 gives 0. The new index is
    // a position in this list, and its name becomes the title.
    if (presets.size() >= 2)
    {
        const auto i = wrapIndex (status.presetIndex + delta, static_cast<int> (presets.size()));
        loadIntoLayer (layer, ref, i, presets[static_cast<size_t> (i)].name);
        return;
    }

    // With fewer than two presets, the step goes to the neighbouring library file.
    if (library == nullptr || library->entries.empty())
        return;

    const auto& entries = library->entries;
    const auto n = static_cast<int> (entries.size());
    int current = -1;

    // The last matching entry is kept. With no match current is -1 and the wanted folder is empty,
    // so delta +1 starts at entry 0.
    for (int i = 0; i < n; ++i)
        if (entries[static_cast<size_t> (i)].ref.path == ref.path &&
            entries[static_cast<size_t> (i)].ref.bookmark == ref.bookmark)
            current = i;

    const auto wantedFolder = current >= 0 ? entries[static_cast<size_t> (current)].folder : juce::String();

    // At most n tries, wrapping around. With delta ±1 the last try lands on the current entry
    // itself, so a file alone in its folder is reloaded at its first instrument. Missing entries,
    // empty entries and other folders are skipped.
    for (int tries = 0, position = current + delta; tries < n; ++tries, position += delta)
    {
        const auto& entry = entries[static_cast<size_t> (wrapIndex (position, n))];

        if (!entry.missing && !entry.instruments.empty() && entry.folder == wantedFolder)
        {
            // Copies: loading may change what the library holds.
            const auto file = entry.ref;
            const auto first = entry.instruments.front();
            loadIntoLayer (layer, file, first.index, first.name);
            return;
        }
    }
}

// Pointers already visited are skipped, so an instrument held by a layer and by the cache is
// counted once. The order is layers, audition, cache, then kept instruments.
std::int64_t SessionController::getInstrumentMemoryBytes() const
{
    std::vector<const Instrument*> seen;
    std::int64_t total = 0;

    auto visit = [&] (const InstrumentPtr& instrument)
    {
        if (instrument == nullptr || std::find (seen.begin(), seen.end(), instrument.get()) != seen.end())
            return;

        seen.push_back (instrument.get());
        total += instrument->ownedSampleBytes();
    };

    for (const auto& instrument : processor.engine.instruments)
        visit (instrument);

    visit (processor.engine.auditionInstrument);

    for (const auto& entry : loader.getCache().getEntries())
        visit (entry.instrument);

    for (const auto& instrument : processor.engine.keptInstruments())
        visit (instrument);

    return total;
}

// Only kept instruments held by no layer, not the audition and not the cache are summed, and they
// are priced by InstrumentCache::costOf rather than by owned sample bytes.
std::int64_t SessionController::keptInstrumentBytes() const
{
    const auto& engine = processor.engine;
    const auto& cached = loader.getCache().getEntries();
    std::int64_t total = 0;

    for (const auto& instrument : engine.keptInstruments())
    {
        const bool counted =
            instrument == engine.auditionInstrument ||
            std::find (engine.instruments.begin(), engine.instruments.end(), instrument) != engine.instruments.end() ||
            std::any_of (cached.begin(), cached.end(),
                         [&] (const InstrumentCache::Entry& e) { return e.instrument == instrument; });

        if (!counted)
            total += InstrumentCache::costOf (*instrument);
    }

    return total;
}

// Library entries come first; then the layers' files and the recent files that no library entry
// covered, read directly. Each path contributes at most maxPerFile presets in listing order, and
// none when maxPerFile is 0 or less.
std::vector<InstrumentChoice> SessionController::buildInstrumentPool (int maxPerFile) const
{
    std::vector<InstrumentChoice> choices;
    juce::StringArray seenPaths;

    if (library != nullptr)
    {
        for (const auto& entry : library->entries)
        {
            // Missing entries are skipped. Paths compare case-sensitively, so the same path is
            // taken once.
            if (entry.missing || seenPaths.contains (entry.ref.path, false))
                continue;

            seenPaths.add (entry.ref.path);

            for (int i = 0; i < static_cast<int> (entry.instruments.size()) && i < maxPerFile; ++i)
            {
                const auto& instrument = entry.instruments[static_cast<size_t> (i)];
                choices.push_back ({entry.ref, instrument.index, instrument.bank, instrument.program, instrument.name});
            }
        }
    }

    auto offer = [&] (const juce::String& path)
    {
        // Empty or relative paths are never offered.
        if (path.isEmpty() || !juce::File::isAbsolutePath (path))
            return;

        const juce::File file (path);

        if (!isPlainFile (file) || seenPaths.contains (path, false))
            return;

        seenPaths.add (path);

        SF2Info info;
        // A file that cannot be listed adds nothing, but it stays in seenPaths, so it is not read
        // again.
        if (SoundFontLoader::listPresets (file, info) != LoadError::ok)
            return;

        const auto ref = FileReference::forFile (file);

        for (int i = 0; i < static_cast<int> (info.presets.size()) && i < maxPerFile; ++i)
        {
            const auto& preset = info.presets[static_cast<size_t> (i)];
            choices.push_back ({ref, preset.index, preset.bank, preset.program, preset.name});
        }
    };

    // Layers whose file name was not UTF-8 are left out.
    for (const auto& status : statuses)
        if (!status.fileNotUtf8)
            offer (status.file.path);

    for (const auto& path : settings.recentFiles)
        offer (path);

    return choices;
}
} // namespace kzr
