/*
 * Runs the instrument library browser. It has text helpers that format file rows, preset rows and
 * import summaries, and LibraryPanel, which shows folder chips, a search box and two lists: the
 * files found and the presets of the selected file. refresh is the hub: it rebuilds the chips when
 * the folder set changes, reruns the library search into results, reloads both lists, builds the
 * status line and lays out again. Imports and removals edit the library, save, refresh and call
 * onLibraryChanged. InstrumentModel reads the selected file back through the panel, so the presets
 * follow the files list's selected row. The pickers, the message box and the missing-file checks
 * all call back later through a SafePointer and do nothing once the panel is gone.
 */
#include "panels/LibraryPanel.h"

#include "controls/Theme.h"
#include "instruments/SoundFileAccess.h"
#include "panels/Limits.h"
#include "session/Limits.h"

#include <algorithm>
#include <unordered_set>

namespace kzr
{
namespace
{
    using namespace panels;

    // Any format other than sf2 is treated as SFZ by the row helpers below.
    bool isSoundFont (const LibraryEntry& entry)
    {
        return entry.format == static_cast<int> (InstrumentFormat::sf2);
    }

    // Every folder label of the library with all its ancestors, sorted naturally.
    juce::StringArray collectFolders (const std::vector<LibraryEntry>& entries)
    {
        juce::StringArray list;
        // Thousands of entries share a few labels: each is walked up once.
        std::unordered_set<juce::String> walked;

        for (const auto& entry : entries)
        {
            // Empty labels are skipped, and insert's second member is false for a label already
            // walked, so each label is walked only once.
            if (entry.folder.isEmpty() || !walked.insert (entry.folder).second)
                continue;

            // For example, "Pianos/Grand/Soft" adds itself, then "Pianos/Grand", then "Pianos",
            // and stops when no slash is left.
            auto folder = entry.folder;

            while (folder.isNotEmpty())
            {
                // Two labels can share ancestors, so the list still checks for duplicates even
                // though each label is walked only once.
                list.addIfNotAlreadyThere (folder);

                if (!folder.containsChar ('/'))
                    break;

                folder = folder.upToLastOccurrenceOf ("/", false, false);
            }
        }

        list.sortNatural();
        return list;
    }

    juce::String afterLastSlash (const juce::String& folder)
    {
        // For "a/b/c" this gives "c"; a top-level name comes back whole, and beforeLastSlash gives
        // "a/b", or empty (the root) for a top-level name.
        return folder.containsChar ('/') ? folder.fromLastOccurrenceOf ("/", false, false) : folder;
    }

    juce::String beforeLastSlash (const juce::String& folder)
    {
        return folder.containsChar ('/') ? folder.upToLastOccurrenceOf ("/", false, false) : juce::String();
    }

    juce::String saveFailureText()
    {
        return "Nao foi possivel gravar a biblioteca (veja o diagnostico).";
    }

    juce::String stillMissingText (const LibraryEntry& entry)
    {
        // An entry that LibraryManager marks as unreachable cannot be found by its name, so the
        // text asks for a rename and a new import; any other entry is described as moved, removed
        // or on a disconnected disk.
        if (LibraryManager::isUnreachable (entry))
            return "Nao encontrado: \"" + entry.ref.fileName +
                   "\" (nome fora de UTF-8 na biblioteca; renomeie o arquivo e importe-o de novo).";

        return "Nao encontrado: \"" + entry.ref.fileName + "\" (movido, removido ou num disco desconectado).";
    }
} // namespace

juce::String libraryrows::fileName (const LibraryEntry& entry)
{
    // A missing entry gets a "! " prefix; paintListBoxItem also changes its colour.
    return entry.missing ? "! " + entry.name : entry.name;
}

juce::String libraryrows::fileDetail (const LibraryEntry& entry)
{
    // An SFZ count stands alone before the format. An SF2 count is worded, so 1 gives "1 preset
    // SF2" and 12 gives "12 presets  SF2".
    const auto count = static_cast<int> (entry.instruments.size());

    if (!isSoundFont (entry))
        return juce::String (count) + "  SFZ";

    return librarystatus::counted (count, "preset", "presets") + "  SF2";
}

juce::String libraryrows::presetText (const LibraryEntry& entry, const LibraryInstrument& preset)
{
    if (!isSoundFont (entry))
        return preset.name;

    // An SF2 preset shows its bank and a three-digit program, so bank 0, program 5, "Piano"
    // becomes "0:005  Piano".
    return juce::String (preset.bank) + ":" + juce::String (preset.program).paddedLeft ('0', 3) + "  " + preset.name;
}

juce::String librarystatus::counted (int count, const juce::String& one, const juce::String& many)
{
    // Only exactly 1 takes the singular; 0 and negative counts use the plural.
    return juce::String (count) + " " + (count == 1 ? one : many);
}

juce::String librarystatus::importCounts (const LibraryManager::ImportResult& result)
{
    return counted (result.added, "adicionado", "adicionados") + ", " +
           counted (result.updated, "atualizado", "atualizados") + ", " +
           counted (result.ignored, "ignorado", "ignorados");
}

juce::String librarystatus::leftOut (const LibraryManager::ImportResult& result)
{
    // left adds up the files dropped for either reason. When none were dropped the result is
    // empty, which is what refresh and handlePickedFolder test.
    const int left = result.overLimit + result.refusedFull;

    if (left <= 0)
        return {};

    const auto overLimit = "limite de " + juce::String (result.limit) + " por importacao";
    const auto full = "biblioteca cheia com " + juce::String (limits::maxLibraryEntries) + " arquivos";

    juce::String why;

    // With one reason the note names just that reason; with both it splits the counts, so 3 over
    // the limit and 2 refused show "3 pelo limite ..., 2 pela biblioteca cheia ...".
    if (result.refusedFull == 0)
        why = overLimit;
    else if (result.overLimit == 0)
        why = full;
    else
        why << result.overLimit << " pelo " << overLimit << ", " << result.refusedFull << " pela " << full;

    // When overLimitCounted is false the dropped count is only a lower bound, so "pelo menos" is
    // put before it.
    return "Pasta \"" + result.folder + "\": " + counted (result.added + result.updated, "importado", "importados") +
           ", " + (result.overLimitCounted ? "" : "pelo menos ") +
           counted (left, "deixado de fora", "deixados de fora") + " (" + why + ")";
}

// The model keeps only a pointer back to the panel and takes every row from the panel's current
// selection.
LibraryPanel::InstrumentModel::InstrumentModel (LibraryPanel& panel)
    : owner (&panel)
{
}

LibraryPanel::InstrumentModel::~InstrumentModel() = default;

int LibraryPanel::InstrumentModel::getNumRows()
{
    // With no file selected the presets list has no rows.
    const auto* file = owner->selectedFile();
    return file != nullptr ? static_cast<int> (file->instruments.size()) : 0;
}

void LibraryPanel::InstrumentModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto* file = owner->selectedFile();

    // The row is checked again because the file selection can change between getNumRows and
    // painting.
    if (file == nullptr || !juce::isPositiveAndBelow (row, static_cast<int> (file->instruments.size())))
        return;

    const auto& preset = file->instruments[static_cast<size_t> (row)];

    g.fillAll (selected ? libraryColours::instrumentSelected : libraryColours::row);
    g.setColour (libraryColours::name);
    g.setFont (juce::Font (instrumentFontHeight));

    g.drawText (libraryrows::presetText (*file, preset), 8, 0, width - 12, height, juce::Justification::centredLeft,
                true);
}

void LibraryPanel::InstrumentModel::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    owner->loadSelected();
}

// Picking a preset only recolours the load button; loading waits for the button or a double click.
void LibraryPanel::InstrumentModel::selectedRowsChanged (int)
{
    owner->refreshLoadButton();
}

// filesList uses the panel itself as its list model, and instrumentsList uses the nested
// InstrumentModel.
LibraryPanel::LibraryPanel (LibraryManager& libraryToShow, FileAccess& access)
    : library (libraryToShow)
    , fileAccess (access)
    , filesList ("files", this)
    , instrumentModel (*this)
    , instrumentsList ("instruments", &instrumentModel)
    , importFilesButton ("Importar arquivos")
    , importFolderButton ("Importar pasta")
    , removeFileButton ("Remover arquivo")
    , removeFolderButton ("Remover pasta")
    , loadButton ("Carregar no layer")
    , auditionButton ("OUVIR")
{
    searchBox.setMultiLine (false);
    searchBox.setTextToShowWhenEmpty ("Buscar timbre...", libraryColours::placeholder);
    // Each keystroke reruns the search through refresh.
    searchBox.onTextChange = [this] { refresh(); };
    addAndMakeVisible (searchBox);

    // The viewport does not own chipRow. It scrolls only horizontally, with the bar hidden, and a
    // drag anywhere scrolls it.
    chipViewport.setViewedComponent (&chipRow, false);
    chipViewport.setScrollBarsShown (false, true, false, true);
    chipViewport.setScrollBarThickness (chipScrollBarThickness);
    chipViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    // The chip row is added hidden; rebuildFolderChips shows it only when the library has any
    // folder.
    addChildComponent (chipViewport);

    filesList.setRowHeight (fileRowHeight);
    filesList.setMultipleSelectionEnabled (false);
    instrumentsList.setRowHeight (instrumentRowHeight);
    instrumentsList.setMultipleSelectionEnabled (false);
    addAndMakeVisible (filesList);
    addAndMakeVisible (instrumentsList);

    importFilesButton.onClick = [this] { importFiles(); };
    importFolderButton.onClick = [this] { importFolder(); };
    removeFileButton.onClick = [this] { removeSelectedFile(); };
    removeFolderButton.onClick = [this] { removeCurrentFolder(); };
    loadButton.onClick = [this] { loadSelected(); };
    // The folder import button is enabled only where fileAccess supports picking folders.
    importFolderButton.setEnabled (fileAccess.supportsFolderImport());
    refreshLoadButton();

    for (auto* button : {&importFilesButton, &importFolderButton, &removeFileButton, &removeFolderButton, &loadButton})
        addAndMakeVisible (button);

    // This stays disabled until a chip selects a folder other than the root.
    removeFolderButton.setEnabled (false);

    auditionButton.setTooltip ("Toca uma frase curta com o instrumento selecionado");
    auditionButton.onClick = [this] { auditionSelected(); };
    addAndMakeVisible (auditionButton);

    statusLabel.setFont (juce::Font (libraryStatusFontHeight));
    statusLabel.setColour (juce::Label::textColourId, libraryColours::status);
    addAndMakeVisible (statusLabel);

    auditionLabel.setFont (juce::Font (libraryStatusFontHeight));
    auditionLabel.setColour (juce::Label::textColourId, libraryColours::audition);
    auditionLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (auditionLabel);

    // folderChips is still empty here, so this first refresh always builds the chips before
    // filling the lists.
    refresh();
}

LibraryPanel::~LibraryPanel() = default;

//==============================================================================
void LibraryPanel::refresh()
{
    auto newFolders = collectFolders (library.entries);

    // Chips are rebuilt only when the folder set changes, or the first time, because a rebuild
    // deletes and recreates every chip button and would otherwise happen on each search keystroke.
    if (newFolders != folders || folderChips.isEmpty())
    {
        folders = std::move (newFolders);
        rebuildFolderChips();
    }

    // results is recomputed from the search text and the current folder, and both lists read it by
    // row number.
    results = library.search (searchBox.getText(), currentFolder);

    // The lists keep their selected row numbers, not the entries.
    filesList.updateContent();
    filesList.repaint();
    instrumentsList.updateContent();
    instrumentsList.repaint();

    // The status is built only when there is something to say or room to say it; otherwise it
    // stays empty, which lets a compact layout hide the line.
    const auto total = static_cast<int> (library.entries.size());
    const auto missing = static_cast<int> (
        std::count_if (library.entries.begin(), library.entries.end(), [] (const auto& e) { return e.missing; }));
    // A tall panel has room to spare a status line for the file access rules.
    const bool tall = getHeight() > libraryTallAbove;

    juce::String status;

    if (missing > 0 || tall || leftOutNote.isNotEmpty())
    {
        status << librarystatus::counted (total, "arquivo", "arquivos");

        if (missing > 0)
            status << "  (" << librarystatus::counted (missing, "nao encontrado", "nao encontrados") << ")";

        if (leftOutNote.isNotEmpty())
            status << "   -   " << leftOutNote;

        if (tall)
            status << "   -   " << fileAccess.describeAccessRules();
    }

    setStatusText (status);
    refreshLoadButton();
    // The status text and the chip set can both change the layout, so the panel is laid out again.
    resized();
}

void LibraryPanel::lookForMissingFiles()
{
    // A new round rebuilds the id list and raises the round counter, so continuations queued by an
    // earlier round see a stale number and stop.
    missingToCheck.clear();
    nextMissingCheck = 0;
    ++missingCheckRound;

    // Unreachable entries are left out because no search can find them.
    for (const auto& entry : library.entries)
        if (entry.missing && !LibraryManager::isUnreachable (entry))
            missingToCheck.push_back (entry.id);

    // The first batch runs at once, and checkSomeMissingFiles queues the rest.
    checkSomeMissingFiles();
    refresh();
}

bool LibraryPanel::checkSomeMissingFiles()
{
    auto& entries = library.entries;
    // Each turn checks at most missingChecksPerTurn ids and ends early once missingCheckTurnMs
    // have passed, so a long list does not stall the message thread.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    bool found = false;

    // Entries stay in place while nothing imports or removes: an id is found
    // at once from where the last one was.
    size_t at = 0;

    for (int checked = 0; nextMissingCheck < missingToCheck.size() && checked < missingChecksPerTurn &&
                          juce::Time::getMillisecondCounterHiRes() - started < missingCheckTurnMs;
         ++checked)
    {
        const auto& id = missingToCheck[nextMissingCheck++];

        // at carries over from the previous id, and the loop walks around the vector from there at
        // most once. An id that is gone leaves at on a different id, which is skipped, and an
        // empty library leaves at at 0, which fails the bound check.
        for (size_t n = 0; n < entries.size() && entries[at].id != id; ++n)
            at = (at + 1) % entries.size();

        // findAgain is tried only on entries still missing, and any success makes this turn report
        // found so that its caller refreshes.
        if (at < entries.size() && entries[at].id == id && entries[at].missing && library.findAgain (entries[at]))
            found = true;
    }

    if (nextMissingCheck < missingToCheck.size())
    {
        // The continuation carries the round number. It stops if the panel was deleted or a new
        // round began, and it refreshes only when its own batch found something.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<LibraryPanel> (this), round = missingCheckRound]
            {
                if (safe != nullptr && safe->missingCheckRound == round && safe->checkSomeMissingFiles())
                    safe->refresh();
            });
    }
    else
    {
        // Once every id is checked the list is cleared, so a later round starts from nothing.
        missingToCheck.clear();
        nextMissingCheck = 0;
    }

    return found;
}

void LibraryPanel::rebuildFolderChips()
{
    // When the current folder no longer exists, for example after its entries were removed, the
    // view falls back to the root.
    if (!folders.contains (currentFolder))
        currentFolder.clear();

    // Both arrays are cleared and refilled together, so chipFolders[i] is always the folder of
    // folderChips[i].
    folderChips.clear();
    chipFolders.clear();

    const auto addChip = [this] (const juce::String& caption, const juce::String& folder, bool on)
    {
        auto* chip = folderChips.add (new juce::TextButton (caption));
        // Chips never toggle themselves: only the first is drawn on, and each click goes through
        // chipClicked, which rebuilds them all.
        chip->setClickingTogglesState (false);
        chip->setWantsKeyboardFocus (false);
        chip->setToggleState (on, juce::dontSendNotification);
        chip->setColour (juce::TextButton::buttonOnColourId, libraryColours::chipOn);
        chip->onClick = [this, folder] { chipClicked (folder); };
        chipRow.addAndMakeVisible (chip);
        chipFolders.add (folder);
    };

    // The first chip is where the user is; every folder has one chip of its
    // own, so the root is "Todos" even when the library has a single folder.
    if (currentFolder.isEmpty())
        addChip ("Todos", {}, true);
    else
        addChip (juce::String::fromUTF8 ("\xe2\x97\x80  ") + afterLastSlash (currentFolder),
                 beforeLastSlash (currentFolder), true);

    // After the first chip, which leads back to the parent (at "Pianos/Grand" it shows "Grand" and
    // opens "Pianos"), the loop adds one chip for each direct child of the current folder.
    const auto prefix = currentFolder.isNotEmpty() ? currentFolder + "/" : juce::String();

    for (const auto& folder : folders)
    {
        // A child must start with the prefix and have no further slash, so at "Pianos" the folder
        // "Pianos/Grand" gives a "Grand" chip but "Pianos/Grand/Soft" gives none; at the root only
        // top-level folders qualify.
        if (!folder.startsWith (prefix) || folder == currentFolder)
            continue;

        const auto rest = folder.substring (prefix.length());

        if (!rest.containsChar ('/'))
            addChip (rest, folder, false);
    }

    // The chip row shows only when the library has any folder at all.
    chipViewport.setVisible (!folders.isEmpty());
    resized();
}

void LibraryPanel::refreshLoadButton()
{
    // The button is green only while a preset is selected. It stays clickable, and loadSelected
    // checks the selection again.
    if (selectedPreset() != nullptr)
    {
        loadButton.setColour (juce::TextButton::buttonColourId, theme::ledGreen.withAlpha (libraryColours::loadAlpha));
        loadButton.setColour (juce::TextButton::textColourOffId, libraryColours::loadText);
    }
    else
    {
        loadButton.setColour (juce::TextButton::buttonColourId, theme::panelRaised);
        loadButton.setColour (juce::TextButton::textColourOffId, theme::textSecondary);
    }

    loadButton.repaint();
}

//==============================================================================
const LibraryEntry* LibraryPanel::selectedFile() const
{
    // The first selected row is the only one under single selection; -1 for none fails the range
    // check and gives null, as does a row beyond a result list shrunk by a search.
    const auto row = filesList.getSelectedRow (0);

    if (!juce::isPositiveAndBelow (row, static_cast<int> (results.size())))
        return nullptr;

    return results[static_cast<size_t> (row)].get();
}

const LibraryInstrument* LibraryPanel::selectedPreset() const
{
    const auto* file = selectedFile();

    if (file == nullptr)
        return nullptr;

    const auto row = instrumentsList.getSelectedRow (0);

    if (!juce::isPositiveAndBelow (row, static_cast<int> (file->instruments.size())))
        return nullptr;

    return &file->instruments[static_cast<size_t> (row)];
}

std::optional<FileReference> LibraryPanel::findOnDisk (const LibraryEntry& row)
{
    // The row may be a stale copy from results, so it is looked up by id in the live library. A
    // missing entry gets one more findAgain try; a present one returns its stored reference.
    auto* entry = library.findById (row.id);
    const auto* found = entry;

    if (entry == nullptr)
    {
        // Gone from the library since the last refresh: the row as it was.
        found = row.missing ? nullptr : &row;
    }
    else if (entry->missing)
    {
        if (!library.findAgain (*entry))
            found = nullptr;

        // refresh runs whether or not findAgain succeeded, so the row's missing mark is redrawn
        // with the outcome.
        refresh();
    }

    if (found == nullptr)
    {
        // The live entry is preferred when describing the failure because findAgain may have
        // updated it.
        setStatusText (stillMissingText (entry != nullptr ? *entry : row));
        resized();
        return std::nullopt;
    }

    return found->ref;
}

void LibraryPanel::loadSelected()
{
    // Loading needs both a selected preset and an onLoad hook.
    if (selectedPreset() == nullptr || !onLoad)
        return;

    // A copy: the look on the disk may refresh the rows (their numbers stay).
    const auto row = results[static_cast<size_t> (filesList.getSelectedRow (0))];
    auto reference = row->ref;

    // A file still missing is looked for by the session, which says on the
    // layer whether it found it; one whose name was not UTF-8 names no file.
    if (const auto onDisk = findOnDisk (*row))
        reference = *onDisk;
    else if (LibraryManager::isUnreachable (*row))
        return;

    // The preset is looked up again because findOnDisk may have refreshed the lists; if the
    // selection is gone nothing loads.
    if (const auto* preset = selectedPreset())
    {
        // Copies: the hook may refresh the panel.
        const auto index = static_cast<int> (preset->index);
        const auto name = preset->name;
        onLoad (reference, index, name);
    }
}

void LibraryPanel::auditionSelected()
{
    if (selectedPreset() == nullptr || !onAudition)
        return;

    const auto row = results[static_cast<size_t> (filesList.getSelectedRow (0))];
    // Unlike loading, an audition needs the file found now: when findOnDisk returns nothing,
    // nothing plays.
    const auto onDisk = findOnDisk (*row);

    if (const auto* preset = selectedPreset(); onDisk.has_value() && preset != nullptr)
    {
        const auto index = static_cast<int> (preset->index);
        const auto name = preset->name;
        onAudition (*onDisk, index, name);
    }
}

void LibraryPanel::chipClicked (juce::String folder)
{
    // The chip that called this is deleted by the rebuild; only the copy is used.
    currentFolder = folder;
    // The order matters: rebuild the chips for the new folder, scroll the chip row back to its
    // start, allow removal only away from the root, then refresh so the search uses the new
    // folder.
    rebuildFolderChips();
    chipViewport.setViewPosition (0, 0);
    removeFolderButton.setEnabled (currentFolder.isNotEmpty());
    refresh();
}

//==============================================================================
int LibraryPanel::getNumRows()
{
    return static_cast<int> (results.size());
}

void LibraryPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (!juce::isPositiveAndBelow (row, static_cast<int> (results.size())))
        return;

    const auto& entry = *results[static_cast<size_t> (row)];

    g.fillAll (selected ? libraryColours::fileSelected : libraryColours::row);

    g.setColour (entry.missing ? libraryColours::missingName : libraryColours::name);
    g.setFont (juce::Font (fileNameFontHeight));
    // The name gets the width less 120, and the detail is right-aligned in a 108-wide box that
    // ends 8 pixels from the right edge.
    g.drawText (libraryrows::fileName (entry), 8, 0, width - 120, height, juce::Justification::centredLeft, true);

    g.setColour (libraryColours::detail);
    g.setFont (juce::Font (fileDetailFontHeight));
    g.drawText (libraryrows::fileDetail (entry), width - 116, 0, 108, height, juce::Justification::centredRight, true);
}

void LibraryPanel::listBoxItemClicked (int, const juce::MouseEvent&)
{
    // A click is forwarded as a selection change, so clicking the file already selected still
    // moves the presets list back to its first row.
    selectedRowsChanged (0);
}

void LibraryPanel::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    // The first preset is selected before loading, so a double click loads even when no preset was
    // picked.
    selectFirstPreset();
    loadSelected();
}

void LibraryPanel::selectedRowsChanged (int)
{
    // The presets list is reloaded for the new file before row 0 is selected; otherwise the
    // selection would use the previous file's row count.
    instrumentsList.updateContent();
    selectFirstPreset();
    refreshLoadButton();
}

void LibraryPanel::selectFirstPreset()
{
    // Single selection: row 0 becomes the only selected row; an empty list
    // ends with none.
    instrumentsList.selectRow (0, true, true);
    instrumentsList.repaint();
}

//==============================================================================
void LibraryPanel::paint (juce::Graphics& g)
{
    g.fillAll (libraryColours::background);
}

// The buttons are taken from the bottom first, then the status line, chips, search box and lists
// go top-down. rest tracks the free height and every slice is clamped to it, so a tiny panel gets
// zero-sized pieces rather than negative ones.
void LibraryPanel::resized()
{
    const int margin = libraryMargin;
    const int innerW = getWidth() - 2 * margin;
    const int innerH = getHeight() - 2 * margin;
    const int w = std::max (innerW, 0);
    const bool compact = innerH < libraryCompactBelow;
    const bool narrow = innerW < libraryNarrowBelow;
    // Below its full width the one-row layout would squeeze the last buttons
    // to nothing, so the buttons stack instead.
    const bool stacked = innerW < libraryOneRowMinWidth;

    int y = margin;
    int rest = std::max (innerH, 0);

    // Status line.
    const bool statusShown = !compact || statusLabel.getText().isNotEmpty();
    statusLabel.setVisible (statusShown);

    if (statusShown)
    {
        const int s = std::min (rest, compact ? 16 : 20);
        statusLabel.setBounds (margin, margin, w, s);
        const int gap = std::min (rest - s, compact ? 2 : 4);
        y += s + gap;
        rest -= s + gap;
    }

    // Buttons, from the bottom.
    if (!stacked)
    {
        const int r = std::min (rest, libraryButtonRowHeight);
        const int by = y + rest - r;
        const int a = std::min (w, 150);
        // The one-row layout has import files up to 150 wide, two fixed 130-wide buttons, then
        // remove folder with at most 125 of what is left.
        const int c = std::min (w - a - 278, 125);

        importFilesButton.setBounds (margin, by, a, r);
        importFolderButton.setBounds (a + 14, by, 130, r);
        removeFileButton.setBounds (a + 150, by, 130, r);
        removeFolderButton.setBounds (a + 286, by, c, r);

        int used = a + 278 + c;
        int remaining = w - used;

        const int gap = std::min (remaining, libraryGap);
        used += gap;
        remaining -= gap;
        // After a gap comes the load button, up to 150 wide, then an 18-pixel space before the
        // audition label.
        const int loadWidth = std::min (remaining, 150);
        loadButton.setBounds (margin + used, by, loadWidth, r);
        used += loadWidth;
        remaining -= loadWidth;

        const int labelGap = std::min (remaining, 18);
        used += labelGap;
        remaining -= labelGap;

        // The audition button takes up to 80 pixels at the right edge, and the label fills what
        // remains between, less one gap.
        const int o = std::min (remaining, 80);
        auditionButton.setBounds (margin + w - o, by, o, r);
        remaining -= o;

        auditionLabel.setBounds (margin + used, by, remaining - std::min (remaining, libraryGap), r);
        rest -= r;
    }
    else
    {
        // The stacked layout has three rows of two columns built from the bottom, with load and
        // remove file lowest. The left column gets half the width less one gap, so w 300 with a
        // 6-pixel gap gives 147, 6 and 147.
        const int left = std::min (w, (w - libraryGap) / 2);
        const int columnGap = std::min (w - left, libraryGap);
        const int right = w - left - columnGap;

        const std::pair<juce::Component*, juce::Component*> rows[] = {{&loadButton, &removeFileButton},
                                                                      {&importFilesButton, &importFolderButton},
                                                                      {&auditionButton, &removeFolderButton}};

        for (size_t i = 0; i < std::size (rows); ++i)
        {
            if (i > 0)
                rest -= std::min (rest, libraryGap);

            const int rh = std::min (rest, libraryNarrowRowHeight);
            const int ry = y + rest - rh;
            rows[i].first->setBounds (margin, ry, left, rh);
            rows[i].second->setBounds (margin + left + columnGap, ry, right, rh);
            rest -= rh;
        }

        // The stacked layout has no room for the audition label, so it gets zero size.
        auditionLabel.setBounds (0, 0, 0, 0);
    }

    rest -= std::min (rest, libraryGap);

    // Folder chips.
    if (chipViewport.isVisible())
    {
        // Each chip is as wide as its text plus padding, but no narrower than the minimum width
        // for this size.
        const int k = narrow ? chipNarrowHeight : chipHeight;
        const int viewHeight = std::min (rest, k + 8);
        chipViewport.setBounds (margin, y, w, viewHeight);

        int x = 0;

        for (auto* chip : folderChips)
        {
            const auto font = getLookAndFeel().getTextButtonFont (*chip, k);
            const auto textWidth = static_cast<int> (font.getStringWidthFloat (chip->getButtonText()));
            const int chipWidth = std::max (textWidth + chipTextPadding, narrow ? chipNarrowMinWidth : chipMinWidth);
            chip->setBounds (x, 0, chipWidth, k);
            x += chipWidth + libraryGap;
        }

        // chipRow is at least as wide as the viewport, and wider when the chips need more, which
        // is what lets the row scroll.
        chipRow.setSize (std::max (x, chipViewport.getWidth()), k);

        y += viewHeight;
        rest -= viewHeight;
        const int gap = std::min (rest, libraryGap);
        y += gap;
        rest -= gap;
    }

    // Search box.
    const int searchHeight = std::min (rest, searchBoxHeight);
    searchBox.setBounds (margin, y, w, searchHeight);
    y += searchHeight;
    rest -= searchHeight;
    const int searchGap = std::min (rest, libraryGap);
    y += searchGap;
    rest -= searchGap;

    // The two lists side by side.
    const int f = std::max (0, std::min (w, w / 2 - 3));
    const int g = std::min (w - f, libraryGap);
    filesList.setBounds (margin, y, f, rest);
    instrumentsList.setBounds (f + g + margin, y, w - f - g, rest);
}

//==============================================================================
void LibraryPanel::importFiles()
{
    fileAccess.pickSoundFiles (
        [safe = juce::Component::SafePointer<LibraryPanel> (this)] (const std::vector<FileAccess::PickedFile>& files)
        {
            if (safe != nullptr)
                safe->handlePickedFiles (files);
        });
}

void LibraryPanel::importFolder()
{
    fileAccess.pickFolder (FileAccess::FolderKind::instruments,
                           [safe = juce::Component::SafePointer<LibraryPanel> (this)] (const juce::File& folder,
                                                                                       const juce::String& bookmark)
                           {
                               if (safe != nullptr)
                                   safe->handlePickedFolder (folder, bookmark);
                           });
}

void LibraryPanel::handlePickedFiles (const std::vector<FileAccess::PickedFile>& files)
{
    LibraryManager::ImportResult total;

    for (const auto& picked : files)
    {
        // A picked item without a file still gets a reference made from its bookmark alone, named
        // by SoundFileAccess.
        auto reference = picked.file == juce::File() ? FileReference() : FileReference::forFile (picked.file);
        reference.bookmark = picked.bookmark;

        if (reference.fileName.isEmpty())
            reference.fileName = SoundFileAccess::getDisplayName (reference);

        total.add (library.importReference (reference, {}));
    }

    // An empty pick changes nothing, so there is no save, refresh or notice.
    if (files.empty())
        return;

    library.save();
    // A file import clears the note left by an earlier folder import.
    leftOutNote.clear();
    refresh();

    if (onLibraryChanged)
        onLibraryChanged();

    // Problems replace the status that refresh built, and resized makes room in case a compact
    // layout had hidden the line.
    if (!total.problems.isEmpty())
    {
        setStatusText (total.problems.joinIntoString ("   "));
        resized();
    }
}

void LibraryPanel::handlePickedFolder (const juce::File& folder, const juce::String& bookmark)
{
    // A real folder is imported by its path; otherwise a bookmark lets the library walk the tree,
    // and having neither means the pick produced nothing to import.
    const bool isFolder = folder.getFullPathName().isNotEmpty() && folder.isDirectory();

    if (!isFolder && bookmark.isEmpty())
        return;

    // Both import paths are capped at maxImportFiles, and files past the cap are counted in the
    // result.
    const auto result = isFolder ? library.importDirectory (folder, true, limits::maxImportFiles)
                                 : library.importTree (bookmark, limits::maxImportFiles);

    library.save();
    // showFolderImport sets the left-out note and refreshes; a non-empty note then heads the
    // summary in place of the import counts.
    showFolderImport (result);

    if (onLibraryChanged)
        onLibraryChanged();

    // Files left out for want of room are told by count, not one by one.
    auto summary = leftOutNote.isNotEmpty() ? leftOutNote : librarystatus::importCounts (result);
    // Problems other than files left out are appended after the summary, separated by three
    // spaces.
    const auto problems = result.otherProblems();

    if (!problems.isEmpty())
        summary << "   " << problems.joinIntoString ("   ");

    setStatusText (summary);
    resized();
}

void LibraryPanel::showFolderImport (const LibraryManager::ImportResult& result)
{
    leftOutNote = librarystatus::leftOut (result);
    refresh();
}

void LibraryPanel::removeSelectedFile()
{
    const auto* file = selectedFile();

    if (file == nullptr)
        return;

    // The id is copied first, so the predicate does not read through the selection pointer while
    // entries are erased.
    const auto id = file->id;
    eraseEntries ([&id] (const LibraryEntry& entry) { return entry.id == id; });

    library.save();
    leftOutNote.clear();
    refresh();

    if (onLibraryChanged)
        onLibraryChanged();
}

juce::String LibraryPanel::folderRemovalMessage (const juce::String& folder, int count)
{
    // The message uses the singular form only for a count of 1.
    return "Tirar da biblioteca a pasta \"" + folder + "\" e tudo abaixo dela?\n\n" + juce::String (count) +
           (count == 1 ? " timbre sai da lista. " : " timbres saem da lista. ") +
           juce::String::fromUTF8 ("Os arquivos continuam onde est\xc3\xa3o no seu computador; d\xc3\xa1 para "
                                   "import\xc3\xa1-los de novo quando quiser.");
}

void LibraryPanel::removeCurrentFolder()
{
    const auto folder = currentFolder;

    if (folder.isEmpty())
        return;

    // The count is what an empty search in that folder returns; when it is zero no question is
    // asked.
    const auto count = static_cast<int> (library.search ({}, folder).size());

    if (count == 0)
        return;

    // The folder is captured by value, so the answer applies to the folder that was asked about
    // even if the chips change while the box is open.
    juce::NativeMessageBox::showYesNoBox (
        juce::MessageBoxIconType::QuestionIcon, "Remover pasta", folderRemovalMessage (folder, count), this,
        juce::ModalCallbackFunction::create (
            [safe = juce::Component::SafePointer<LibraryPanel> (this), folder] (int answer)
            {
                if (safe != nullptr)
                    safe->handleFolderRemovalAnswer (answer, folder);
            }));
}

void LibraryPanel::handleFolderRemovalAnswer (int answer, const juce::String& folder)
{
    // Only answer 1, the yes button, removes anything; any other answer leaves the library
    // unchanged.
    if (answer != 1)
        return;

    if (folder.isNotEmpty())
        eraseEntries ([&folder] (const LibraryEntry& entry) { return LibraryManager::isInFolder (entry, folder); });

    library.save();
    leftOutNote.clear();

    // After a removal the view returns to the root, whose chip always exists.
    currentFolder.clear();
    rebuildFolderChips();
    chipViewport.setViewPosition (0, 0);
    removeFolderButton.setEnabled (currentFolder.isNotEmpty());
    refresh();

    if (onLibraryChanged)
        onLibraryChanged();
}

void LibraryPanel::eraseEntries (const std::function<bool (const LibraryEntry&)>& shouldGo)
{
    auto& entries = library.entries;
    // All matching entries are removed in one pass with the erase-remove idiom.
    entries.erase (std::remove_if (entries.begin(), entries.end(), shouldGo), entries.end());
}

void LibraryPanel::setStatusText (const juce::String& text)
{
    // Whatever changed the library last (an import here, a file named at
    // launch or handed over), its failed save stays in sight until one works.
    if (library.lastSaveFailed())
        statusLabel.setText (text.isEmpty() ? saveFailureText() : text + "   " + saveFailureText(),
                             juce::dontSendNotification);
    else
        statusLabel.setText (text, juce::dontSendNotification);
}
} // namespace kzr
