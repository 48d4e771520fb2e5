/*
 * Tests LibraryPanel, the library sheet with a row of folder chips, a search box, lists of files
 * and presets, import and remove buttons and a status line. Harness builds a panel over a
 * LibraryManager, a FakeFileAccess and the program's look and feel. Tests drive the panel by
 * calling onClick handlers, selecting rows and answering the fake chooser, then check captions,
 * status texts, callbacks and component bounds. The librarystatus and libraryrows text functions
 * are checked directly. Disk writes real SoundFont fixtures and damaged files for the import
 * tests, and several tests look up missing files on a temporary drive.
 */
#include "panels/LibraryPanel.h"

#include "controls/KzrLookAndFeel.h"
#include "controls/Theme.h"
#include "panels/Limits.h"
#include "panels/PanelHelpers.h"
#include "support/Sf2FixtureWriter.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace kzr
{
namespace
{
    using test::makeEntry;

    // A panel on a library of the given entries, in the program's look.
    struct Harness
    {
        // The entries go into the library before the panel is made. refresh runs after setSize, so
        // the rows, the chip row and the status line (which depends on height) match both the
        // entries and the size.
        explicit Harness (std::vector<LibraryEntry> entries = {}, int w = 900, int h = 700,
                          const juce::File& libraryFile = {})
            : library (libraryFile)
        {
            library.entries = std::move (entries);
            // library and access are passed to the panel. panel is declared after them, so it is
            // destroyed before them even without the explicit reset.
            panel = std::make_unique<LibraryPanel> (library, access);
            panel->setLookAndFeel (&look);
            panel->setSize (w, h);
            panel->refresh();
        }
        // The look and feel is detached before the panel is destroyed, so no component still
        // points at look when it goes.
        ~Harness()
        {
            panel->setLookAndFeel (nullptr);
            panel.reset();
        }

        // Each chip's text together with its toggle state, so one comparison checks both which
        // folders are offered and which chip is current.
        juce::StringArray chipCaptions() const
        {
            juce::StringArray captions;
            for (auto* chip : panel->folderChips)
                captions.add (chip->getButtonText() + (chip->getToggleState() ? " (on)" : " (off)"));
            return captions;
        }

        // Names of the entries in the panel's results, in display order.
        juce::StringArray rowNames() const
        {
            juce::StringArray names;
            for (const auto& e : panel->results)
                names.add (e->name);
            return names;
        }

        // Calls the chip's handler directly. Index 0 is the first chip, which is the root at the
        // top level and the back chip inside a folder.
        void clickChip (int index) { panel->folderChips[index]->onClick(); }

        KzrLookAndFeel look;
        LibraryManager library;
        test::FakeFileAccess access;
        std::unique_ptr<LibraryPanel> panel;
    };

    // Caption of the back chip: a fixed prefix and two spaces, then the folder's last name.
    juce::String back (const juce::String& name)
    {
        return juce::String::fromUTF8 ("\xe2\x97\x80  ") + name;
    }
} // namespace

TEST (LibraryPanelChips, FollowTheFoldersAndTheClicks)
{
    struct Case
    {
        const char* what;
        std::vector<LibraryEntry> entries;
        // Positions refer to the chips shown at the moment of each click, so the same index can
        // mean a different folder after an earlier click.
        std::vector<int> clicks; // chip positions, in order
        juce::StringArray captions;
        juce::String folder;
        bool removeEnabled;
    };
    const std::vector<LibraryEntry> underP = {makeEntry ("a", "P"), makeEntry ("b", "P/R"), makeEntry ("c", "P/S")};
    const std::vector<LibraryEntry> twoTops = {makeEntry ("a", "P"), makeEntry ("b", "Q/R"), makeEntry ("c")};
    // Traced: with underP, clicking chip 1 enters P, and the chips become back(P) on, R and S.
    // Clicking 1 again enters P/R, which has no subfolders, so only back(R) is left. Clicking 0
    // there goes up to P. Removing a folder is possible only inside one.
    const Case cases[] = {
        // One chip per folder, also when the library has a single one.
        {"all under P: the root and P", underP, {}, {"Todos (on)", "P (off)"}, {}, false},
        {"entering P", underP, {1}, {back ("P") + " (on)", "R (off)", "S (off)"}, "P", true},
        {"inside P/R", underP, {1, 1}, {back ("R") + " (on)"}, "P/R", true},
        {"back from P/R leads to P", underP, {1, 1, 0}, {back ("P") + " (on)", "R (off)", "S (off)"}, "P", true},
        {"back from P leads to the root", underP, {1, 0}, {"Todos (on)", "P (off)"}, {}, false},
        {"two top folders", twoTops, {}, {"Todos (on)", "P (off)", "Q (off)"}, {}, false},
        {"inside Q/R the back chip leads to Q", twoTops, {2, 1}, {back ("R") + " (on)"}, "Q/R", true},
        {"back from Q/R", twoTops, {2, 1, 0}, {back ("Q") + " (on)", "R (off)"}, "Q", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Harness h (c.entries);
        for (auto click : c.clicks)
            h.clickChip (click);

        EXPECT_EQ (h.chipCaptions(), c.captions);
        EXPECT_EQ (h.panel->currentFolder, c.folder);
        EXPECT_EQ (h.panel->removeFolderButton.isEnabled(), c.removeEnabled);
        // Every case's library has folders, so the chip row stays visible.
        EXPECT_TRUE (h.panel->chipViewport.isVisible());
        // The rows are the folder's entries and everything below it.
        for (const auto& e : h.panel->results)
            EXPECT_TRUE (LibraryManager::isInFolder (*e, c.folder)) << e->name;
    }
}

TEST (LibraryPanelChips, NoFolderMeansNoChipRow)
{
    // No entry has a folder, so only the root chip exists and the row is hidden.
    Harness h ({makeEntry ("a"), makeEntry ("b")});
    EXPECT_EQ (h.chipCaptions(), juce::StringArray ("Todos (on)"));
    EXPECT_FALSE (h.panel->chipViewport.isVisible());

    // Folders appear: the row shows; they vanish again: it hides.
    h.library.entries.push_back (makeEntry ("c", "Kit"));
    // The row's visibility is recomputed here by refresh after each change to the entries.
    h.panel->refresh();
    EXPECT_TRUE (h.panel->chipViewport.isVisible());
    h.library.entries.pop_back();
    h.panel->refresh();
    EXPECT_FALSE (h.panel->chipViewport.isVisible());
}

TEST (LibraryPanelChips, RemovingTheCurrentFolderGoesBackToTheRoot)
{
    // P/R has b in it and c below it. a sits in P itself, and d is in a separate top folder.
    Harness h ({makeEntry ("a", "P"), makeEntry ("b", "P/R"), makeEntry ("c", "P/R/T"), makeEntry ("d", "Q")});
    h.clickChip (1); // P
    h.clickChip (1); // R
    ASSERT_EQ (h.panel->currentFolder, "P/R");
    ASSERT_TRUE (h.panel->removeFolderButton.isEnabled());

    // No: nothing changes, not even the folder.
    h.panel->handleFolderRemovalAnswer (0, "P/R");
    // An answer of 0 declines: all four entries and the current folder stay.
    EXPECT_EQ (h.library.entries.size(), 4u);
    EXPECT_EQ (h.panel->currentFolder, "P/R");

    // Answer 1 removes P/R and everything below it, so b and c go. The panel returns to the root
    // because its folder no longer exists.
    h.panel->handleFolderRemovalAnswer (1, "P/R");
    juce::StringArray left;
    for (const auto& e : h.library.entries)
        left.add (e.name);
    EXPECT_EQ (left, juce::StringArray ("a", "d"));
    EXPECT_EQ (h.panel->currentFolder, "");
    EXPECT_FALSE (h.panel->removeFolderButton.isEnabled());
    // P keeps entry a, so its chip is still offered after the removal.
    EXPECT_EQ (h.chipCaptions(), juce::StringArray ("Todos (on)", "P (off)", "Q (off)"));
    EXPECT_EQ (h.rowNames(), juce::StringArray ("a", "d"));
}

TEST (LibraryPanelChips, FolderRemovalQuestionCountsTheTimbres)
{
    const auto tail = juce::String::fromUTF8 ("Os arquivos continuam onde est\xc3\xa3o no seu computador; d\xc3\xa1 "
                                              "para import\xc3\xa1-los de novo quando quiser.");
    // The count picks the wording: 1 gives the singular noun and verb, 2 the plural ones. The
    // question always names the full folder path.
    EXPECT_EQ (LibraryPanel::folderRemovalMessage ("Pianos/Rhodes", 1),
               "Tirar da biblioteca a pasta \"Pianos/Rhodes\" e tudo abaixo dela?\n\n1 timbre sai da lista. " + tail);
    EXPECT_EQ (LibraryPanel::folderRemovalMessage ("Kit", 2),
               "Tirar da biblioteca a pasta \"Kit\" e tudo abaixo dela?\n\n2 timbres saem da lista. " + tail);
}

TEST (LibraryPanelStatus, CountsMissingFilesAndTheAccessRulesByHeight)
{
    struct Case
    {
        int files, missing, height;
        juce::String text;
    };
    // At a height of 480 the access-rules text is appended, and at 479 it is dropped. With nothing
    // missing at 479 the text is empty, and the label hides.
    const Case cases[] = {
        {10, 2, 480, "10 arquivos  (2 nao encontrados)   -   Regras de acesso."},
        {10, 2, 479, "10 arquivos  (2 nao encontrados)"},
        {10, 0, 480, "10 arquivos   -   Regras de acesso."},
        {10, 0, 479, ""},
        // One of a kind reads in the singular.
        {1, 0, 480, "1 arquivo   -   Regras de acesso."},
        {1, 1, 479, "1 arquivo  (1 nao encontrado)"},
        {0, 0, 480, "0 arquivos   -   Regras de acesso."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.files) + " files, " + juce::String (c.missing) + " missing, " +
                      juce::String (c.height) + " high");
        std::vector<LibraryEntry> entries;
        // The first c.missing entries are marked missing, the rest present.
        for (int i = 0; i < c.files; ++i)
            entries.push_back (makeEntry ("e" + juce::String (i), {}, 1, i < c.missing));

        Harness h (entries, 800, c.height);
        EXPECT_EQ (h.panel->statusLabel.getText(), c.text);
        // The label is visible exactly when it has text.
        EXPECT_EQ (h.panel->statusLabel.isVisible(), c.text.isNotEmpty());
    }
}

TEST (LibraryPanelStatus, LeftOutLineSaysHowManyAndWhy)
{
    struct Case
    {
        int added, updated, overLimit;
        bool counted;
        int refusedFull;
        juce::String text;
    };
    const juce::String kit = "Pasta \"lib10k\": ";
    // Traced: 1990 added plus 10 updated read as 2000 imported, and overLimit 8000 is left out.
    // When overLimitCounted is false the number is a lower bound. refusedFull gives the
    // full-library reason. With both reasons the total is their sum (8000 + 1998 = 9998) and each
    // part is named. Nothing left out gives an empty text.
    const Case cases[] = {
        {2000, 0, 0, true, 0, ""},
        {1990, 10, 8000, true, 0, kit + "2000 importados, 8000 deixados de fora (limite de 2000 por importacao)"},
        {1, 0, 1, true, 0, kit + "1 importado, 1 deixado de fora (limite de 2000 por importacao)"},
        {2000, 0, 98001, false, 0,
         kit + "2000 importados, pelo menos 98001 deixados de fora (limite de 2000 por importacao)"},
        {0, 0, 0, true, 3, kit + "0 importados, 3 deixados de fora (biblioteca cheia com 5000 arquivos)"},
        {2, 0, 8000, true, 1998,
         kit + "2 importados, 9998 deixados de fora (8000 pelo limite de 2000 por importacao, 1998 pela "
               "biblioteca cheia com 5000 arquivos)"},
    };
    for (const auto& c : cases)
    {
        LibraryManager::ImportResult result;
        result.folder = "lib10k";
        result.added = c.added;
        result.updated = c.updated;
        result.overLimit = c.overLimit;
        result.overLimitCounted = c.counted;
        // limit is set only when something went over it, and the expected texts show it as the
        // per-import limit.
        result.limit = c.overLimit > 0 ? 2000 : 0;
        result.refusedFull = c.refusedFull;
        // ignored mirrors refusedFull, as those files are the ones not taken in.
        result.ignored = c.refusedFull;
        EXPECT_EQ (librarystatus::leftOut (result), c.text);
    }

    LibraryManager::ImportResult counts;
    counts.added = 1;
    counts.ignored = 2;
    // importCounts chooses singular or plural for each count: 1 added, 0 updated and 2 ignored.
    EXPECT_EQ (librarystatus::importCounts (counts), "1 adicionado, 0 atualizados, 2 ignorados");
}

TEST (LibraryPanelRows, TextsOfFilesAndPresets)
{
    auto sf2 = makeEntry ("Grand", {}, 12);
    // sfz's detail below reads as SFZ, so the fifth argument sets the entry's kind.
    auto sfz = makeEntry ("Strings", {}, 1, false, 2);
    auto missing = makeEntry ("Gone", {}, 3, true);
    // Replaces preset 5 with one whose bank is 0 and number 5, named Bright. Those two values make
    // up the text checked below.
    sf2.instruments[5] = {5, 0, 5, "Bright"};
    auto drums = LibraryInstrument{9, 128, 16, "Room Kit"};

    EXPECT_EQ (libraryrows::fileDetail (sf2), "12 presets  SF2");
    EXPECT_EQ (libraryrows::fileDetail (makeEntry ("Solo", {}, 1)), "1 preset  SF2");
    EXPECT_EQ (libraryrows::fileDetail (sfz), "1  SFZ");
    EXPECT_EQ (libraryrows::fileName (sf2), "Grand");
    // A missing entry's name gets a marker in front.
    EXPECT_EQ (libraryrows::fileName (missing), "! Gone");
    // SF2 presets read as bank:number with the number padded to three digits, so 0 and 5 give
    // 0:005 and 128 and 16 give 128:016. SFZ presets show only the name.
    EXPECT_EQ (libraryrows::presetText (sf2, sf2.instruments[5]), "0:005  Bright");
    EXPECT_EQ (libraryrows::presetText (sf2, drums), "128:016  Room Kit");
    EXPECT_EQ (libraryrows::presetText (sfz, sfz.instruments[0]), "Strings 0");
}

TEST (LibraryPanelRows, MissingFileLoadsButDoesNotAudition)
{
    Harness h ({makeEntry ("Gone", {}, 2, true), makeEntry ("Here", {}, 2)});
    std::vector<juce::String> loads, auditions;
    h.panel->onLoad = [&] (const FileReference& f, int index, const juce::String& name)
    { loads.push_back (f.fileName + "|" + juce::String (index) + "|" + name); };
    h.panel->onAudition = [&] (const FileReference& f, int index, const juce::String& name)
    { auditions.push_back (f.fileName + "|" + juce::String (index) + "|" + name); };

    // Nothing selected: both do nothing.
    h.panel->loadButton.onClick();
    // With no file selected, neither button reaches its callback.
    h.panel->auditionButton.onClick();
    EXPECT_TRUE (loads.empty() && auditions.empty());

    // Selecting a file selects its first preset at once.
    h.panel->filesList.selectRow (0);
    EXPECT_EQ (h.panel->instrumentsList.getSelectedRow(), 0);
    h.panel->instrumentsList.selectRow (1);
    h.panel->auditionButton.onClick();
    // Auditioning a missing file calls nothing and puts its not-found text on the status line
    // instead.
    EXPECT_TRUE (auditions.empty());
    EXPECT_EQ (h.panel->statusLabel.getText(),
               "Nao encontrado: \"Gone.sf2\" (movido, removido ou num disco desconectado).");
    // Loading a missing file still goes through, with the chosen preset index 1 and its name.
    h.panel->loadButton.onClick();
    EXPECT_EQ (loads, std::vector<juce::String>{"Gone.sf2|1|Gone 1"});

    h.panel->filesList.selectRow (1);
    h.panel->auditionButton.onClick();
    EXPECT_EQ (auditions, std::vector<juce::String>{"Here.sf2|0|Here 0"});

    // The missing name is drawn in orange on the row colour.
    juce::Image row (juce::Image::ARGB, 300, 24, true);
    {
        juce::Graphics g (row);
        // Paints the missing file's row, unselected, straight into the image.
        h.panel->filesList.getModel()->paintListBoxItem (0, g, 300, 24, false);
    }
    bool orange = false;
    // Looks near the row's left edge for any pixel with red above 200 and blue below 120.
    for (int x = 8; x < 60 && !orange; ++x)
        for (int y = 0; y < 24 && !orange; ++y)
            orange = row.getPixelAt (x, y).getRed() > 200 && row.getPixelAt (x, y).getBlue() < 120;
    EXPECT_TRUE (orange);
    // The corner pixel must be the row's background colour.
    EXPECT_EQ (row.getPixelAt (1, 1), juce::Colour (0xff10151b));
}

// The sample drive mounted after the start: an entry marked missing then is
// looked up on disk again as the sheet opens and before an audition or a
// load of it; once its file is back it is no longer red, no longer counted
// missing, and plays.
TEST (LibraryPanelRows, AMissingFileThatComesBackIsFoundAgain)
{
    enum class Action
    {
        openTheSheet,
        audition,
        load
    };

    struct Case
    {
        const char* what;
        Action action;
    };

    const Case cases[] = {
        {"the sheet opens", Action::openTheSheet},
        {"OUVIR", Action::audition},
        {"Carregar no layer", Action::load},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::TempFolder drive ("kzr-drive");
        const auto file = drive.child ("Kit/Piano.sf2");
        // The entry is marked missing and points at a file that does not yet exist on the drive.
        auto entry = makeEntry ("Piano", {}, 2, true);
        entry.ref = FileReference::forFile (file);
        // Height 479 keeps the status line to the missing count, so it becomes empty once the file
        // is found.
        Harness h ({entry, makeEntry ("Here", {}, 1)}, 900, 479);
        std::vector<juce::String> loads, auditions;
        h.panel->onLoad = [&] (const FileReference& f, int index, const juce::String& name)
        { loads.push_back (f.path + "|" + juce::String (index) + "|" + name); };
        h.panel->onAudition = [&] (const FileReference& f, int index, const juce::String& name)
        { auditions.push_back (f.path + "|" + juce::String (index) + "|" + name); };

        h.panel->filesList.selectRow (0);
        h.panel->instrumentsList.selectRow (1);
        EXPECT_EQ (h.panel->statusLabel.getText(), "2 arquivos  (1 nao encontrado)");

        // Mounted now: the presets shown are the file's, read again.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (test::Sf2Fixture::standard().writeTo (file));
        // The fixture's preset 1 is named Lead, so a played name of Lead shows the presets were
        // read from the file and not taken from the entry's placeholder names.
        const auto played = file.getFullPathName() + "|1|Lead";

        // Each action must trigger a lookup of its own: lookForMissingFiles directly, or the
        // audition and load handlers before they call out.
        switch (c.action)
        {
            case Action::openTheSheet:
                h.panel->lookForMissingFiles();
                h.panel->auditionButton.onClick();
                EXPECT_EQ (auditions, std::vector<juce::String>{played});
                break;
            case Action::audition:
                h.panel->auditionButton.onClick();
                EXPECT_EQ (auditions, std::vector<juce::String>{played});
                break;
            case Action::load:
                h.panel->loadButton.onClick();
                EXPECT_EQ (loads, std::vector<juce::String>{played});
                break;
        }

        EXPECT_FALSE (h.library.entries[0].missing);
        // sizeBytes now equals the file's size, so the entry was read again from disk.
        EXPECT_EQ (h.library.entries[0].sizeBytes, file.getSize()) << "its headers read again";
        EXPECT_EQ (libraryrows::fileName (*h.panel->results[0]), "Piano");
        EXPECT_EQ (h.panel->statusLabel.getText(), "");
    }
}

// A library of thousands of missing entries (a whole drive) is looked up a
// share at a time as the sheet opens: the message loop runs between the
// shares, and each share refreshes the rows it found.
TEST (LibraryPanelRows, ManyMissingFilesAreLookedUpAShareAtATime)
{
    test::TempFolder drive ("kzr-drive");
    // Far more entries than missingChecksPerTurn, so the lookup needs several turns.
    constexpr int count = 1200;
    std::vector<LibraryEntry> entries;

    for (int i = 0; i < count; ++i)
    {
        auto entry = makeEntry ("e" + juce::String (i), {}, 1, true);
        entry.ref = FileReference::forFile (drive.child ("e" + juce::String (i) + ".sf2"));
        entries.push_back (entry);
        // Every entry's file exists, so each lookup succeeds.
        ASSERT_TRUE (drive.child ("e" + juce::String (i) + ".sf2").replaceWithText ("x"));
    }

    Harness h (entries, 900, 479);
    const auto found = [&]
    { return std::count_if (h.library.entries.begin(), h.library.entries.end(), [] (auto& e) { return !e.missing; }); };

    // The first call finds at least one entry and at most missingChecksPerTurn. The rest are found
    // only while waitUntil waits.
    h.panel->lookForMissingFiles();
    EXPECT_GT (found(), 0);
    EXPECT_LE (found(), panels::missingChecksPerTurn);
    ASSERT_TRUE (test::waitUntil ([&] { return found() == count; }));
    EXPECT_EQ (h.panel->statusLabel.getText(), "");
    // The last row was refreshed too, not only the first share.
    EXPECT_FALSE (h.panel->results.back()->missing);
}

// An entry whose path was not UTF-8 in the library file names no file: it is
// never looked up, and "OUVIR" and "Carregar no layer" say why on the status
// line instead.
TEST (LibraryPanelRows, AnEntryWhosePathWasNotUtf8SaysWhy)
{
    test::TempFolder data ("kzr-data");
    const auto r = std::string ("\xef\xbf\xbd");
    // The library JSON holds a path and a file name containing a byte that is not valid UTF-8.
    const auto text = std::string ("{\"format\": \"kzr-library\", \"entries\": [{\"id\": \"a\", \"path\": \"") +
                      data.get().getFullPathName().toStdString() + "/Caf\xe9.sf2\", \"fileName\": \"Caf\xe9.sf2\", " +
                      "\"instruments\": [{\"name\": \"Piano\"}]}]}";
    ASSERT_TRUE (data.child ("library.json").replaceWithData (text.data(), text.size()));
    // A file exists at the name the bad path turns into once it is read as text. The entry must
    // stay missing anyway, because such a path is never looked up.
    ASSERT_TRUE (data.child (juce::String::fromUTF8 (("Caf" + r + ".sf2").c_str())).replaceWithText ("x"));

    Harness h ({}, 900, 479, data.child ("library.json"));
    // load reads the JSON written above into the library.
    h.library.load();
    h.panel->lookForMissingFiles();
    ASSERT_EQ (h.panel->results.size(), 1u);
    EXPECT_TRUE (h.panel->results[0]->missing);

    int calls = 0;
    // Both callbacks share one counter, which must stay at zero.
    h.panel->onLoad = h.panel->onAudition = [&] (const FileReference&, int, const juce::String&) { ++calls; };
    h.panel->filesList.selectRow (0);
    const auto why =
        juce::String::fromUTF8 (("Nao encontrado: \"Caf" + r +
                                 ".sf2\" (nome fora de UTF-8 na biblioteca; renomeie o arquivo e importe-o de novo).")
                                    .c_str());

    for (auto* button : {&h.panel->auditionButton, &h.panel->loadButton})
    {
        // refresh before each button, so the status text checked afterwards comes from that click
        // alone.
        h.panel->refresh();
        button->onClick();
        EXPECT_EQ (calls, 0);
        EXPECT_EQ (h.panel->statusLabel.getText(), why);
    }
}

TEST (LibraryPanelSelection, RowNumberKeptAcrossRefreshAndPresetsFollow)
{
    Harness h ({makeEntry ("b", {}, 2), makeEntry ("c", {}, 3), makeEntry ("d", {}, 4), makeEntry ("e", {}, 5)});
    auto& panel = *h.panel;

    // Selecting a file selects its first preset at once: the load button lights.
    EXPECT_EQ (panel.loadButton.findColour (juce::TextButton::buttonColourId), theme::panelRaised);
    panel.filesList.selectRow (2);
    EXPECT_EQ (panel.selectedFile()->name, "d");
    EXPECT_EQ (panel.instrumentsList.getSelectedRow(), 0);
    // With a preset selected, the load button takes the green colour at alpha 0xd9 and dark text.
    EXPECT_EQ (panel.loadButton.findColour (juce::TextButton::buttonColourId),
               theme::ledGreen.withAlpha ((juce::uint8) 0xd9));
    EXPECT_EQ (panel.loadButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xd9000000));
    // Preset row 3 exists among d's four presets.
    panel.instrumentsList.selectRow (3);

    // A new entry before it: the row number stays, the entry under it changes,
    // and the presets list shows the new row's presets.
    h.library.entries.insert (h.library.entries.begin(), makeEntry ("a", {}, 1));
    // After an insert at the front, row 2 holds c. c has three presets and no row 3, so no preset
    // stays selected and the load button returns to the raised colour.
    panel.refresh();
    EXPECT_EQ (panel.filesList.getSelectedRow(), 2);
    EXPECT_EQ (panel.selectedFile()->name, "c");
    EXPECT_EQ (panel.instrumentModel.getNumRows(), 3);
    EXPECT_EQ (panel.instrumentsList.getSelectedRow(), -1) << "row 3 is past c's three presets";
    EXPECT_EQ (panel.loadButton.findColour (juce::TextButton::buttonColourId), theme::panelRaised);

    // A search leaves fewer rows than the selected number: no file is selected.
    panel.searchBox.setText ("e", true); // typing refreshes
    // The search box refreshes through the message loop, so pending messages are run before the
    // rows are checked.
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (h.rowNames(), juce::StringArray ("e"));
    // The search leaves a single row, and row 2 does not exist, so no file is selected and the
    // presets list is empty.
    EXPECT_EQ (panel.selectedFile(), nullptr);
    EXPECT_EQ (panel.instrumentModel.getNumRows(), 0);

    // Clicking a row selects its first preset again.
    panel.filesList.selectRow (0);
    EXPECT_EQ (panel.selectedPreset()->name, "e 0");
}

TEST (LibraryPanelSelection, RowsSurviveLibraryChangesWithoutRefresh)
{
    // The rows are copies: the library may grow (moving its entries) and lose
    // the selected entry before the panel is refreshed.
    std::vector<LibraryEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back (makeEntry ("file" + juce::String (i), {}, 3));
    Harness h (entries, 900, 700);
    auto& panel = *h.panel;
    panel.filesList.selectRow (4);
    panel.instrumentsList.selectRow (2);
    const auto selectedId = panel.selectedFile()->id;

    // The appends, the erase of the selected entry and shrink_to_fit all change the library's
    // vector behind the panel's back.
    for (int i = 0; i < 100; ++i)
        h.library.entries.push_back (makeEntry ("more" + juce::String (i), {}, 2));
    h.library.entries.erase (std::find_if (h.library.entries.begin(), h.library.entries.end(),
                                           [&] (const LibraryEntry& e) { return e.id == selectedId; }));
    h.library.entries.shrink_to_fit();

    juce::String loaded, auditioned;
    panel.onLoad = [&] (const FileReference& f, int index, const juce::String& name)
    { loaded = f.path + "|" + juce::String (index) + "|" + name; };
    panel.onAudition = [&] (const FileReference& f, int index, const juce::String& name)
    { auditioned = f.path + "|" + juce::String (index) + "|" + name; };

    // The snapshot paints every row, and the callbacks still get file4 and preset 2 from before
    // the changes. makeEntry's entries point under /nowhere.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 900);
    panel.loadButton.onClick();
    panel.auditionButton.onClick();
    EXPECT_EQ (loaded, "/nowhere/file4.sf2|2|file4 2");
    EXPECT_EQ (auditioned, loaded);
}

TEST (LibraryPanelLayout, ListsButtonsAndChips)
{
    struct Case
    {
        int w, h;
        int filesWidth, instrumentsX, instrumentsWidth;
        int chipHeight;
        juce::Rectangle<int> load, audition;
    };
    // Traced at 950 wide: the files list starts at the 8-pixel margin and is 464 wide, and the
    // presets list starts 6 pixels later at 478. 464 wide, it ends at 942, which is 950 minus 8.
    // OUVIR ends at the same edge: 862 plus 80. Stacked cases use rows 40 high with 6-pixel gaps:
    // load at 652 (700 - 8 - 40) and audition two rows up at 560.
    const Case cases[] = {
        // Too narrow for one row of full-width buttons: three rows of 40,
        // two columns; the chips stay 28 high.
        {700, 700, 339, 353, 339, 28, {8, 652, 339, 40}, {8, 560, 339, 40}},
        // The narrowest panel with one row.
        {823, 700, 400, 414, 401, 28, {567, 662, 150, 30}, {735, 662, 80, 30}},
        // Wide: "OUVIR" at the right edge, the label between.
        {950, 700, 464, 478, 464, 28, {567, 662, 150, 30}, {862, 662, 80, 30}},
        // Narrow: three rows of 40, two columns.
        {500, 700, 239, 253, 239, 34, {8, 652, 239, 40}, {8, 560, 239, 40}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        Harness h ({makeEntry ("a", "Pianos"), makeEntry ("b", "Strings")}, c.w, c.h);
        auto& p = *h.panel;
        EXPECT_EQ (p.filesList.getWidth(), c.filesWidth);
        EXPECT_EQ (p.instrumentsList.getX(), c.instrumentsX);
        EXPECT_EQ (p.instrumentsList.getWidth(), c.instrumentsWidth);
        EXPECT_EQ (p.filesList.getBottom(), p.instrumentsList.getBottom());
        EXPECT_EQ (p.folderChips[0]->getHeight(), c.chipHeight);
        EXPECT_EQ (p.loadButton.getBounds(), c.load);
        EXPECT_EQ (p.auditionButton.getBounds(), c.audition);
        // The chip row, search box and files list follow each other with 6-pixel gaps.
        EXPECT_EQ (p.searchBox.getY(), p.chipViewport.getBottom() + 6);
        EXPECT_EQ (p.filesList.getY(), p.searchBox.getBottom() + 6);

        // Chip widths: caption width in the look's button font + 24, at least 56 (64 narrow).
        const int k = c.chipHeight;
        int x = 0;
        for (auto* chip : p.folderChips)
        {
            const auto text = (int) h.look.getTextButtonFont (*chip, k).getStringWidthFloat (chip->getButtonText());
            // Each chip is as wide as its caption in the look's button font plus 24, but not less
            // than 56, or 64 below 536 wide. It is as high as the chip row, and chips sit 6 apart
            // from x 0.
            EXPECT_EQ (chip->getBounds(), juce::Rectangle<int> (x, 0, std::max (text + 24, c.w < 536 ? 64 : 56), k));
            x += chip->getWidth() + 6;
        }
    }
}

TEST (LibraryPanelLayout, NoWidthSqueezesAButtonBelowItsFullSize)
{
    Harness h ({makeEntry ("a", "Pianos")}, 900, 700);
    auto& p = *h.panel;
    // Each button's width in the one-row layout, which the stacked one exceeds.
    const std::pair<juce::TextButton*, int> buttons[] = {
        {&p.importFilesButton, 150},  {&p.importFolderButton, 130}, {&p.removeFileButton, 130},
        {&p.removeFolderButton, 125}, {&p.loadButton, 150},         {&p.auditionButton, 80},
    };

    // Sweeps every width from 520 to 1600 at two heights. ASSERT stops at the first failure rather
    // than reporting thousands.
    for (const int height : {700, 400})
        for (int width = 520; width <= 1600; ++width)
        {
            SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
            p.setSize (width, height);

            for (const auto& [button, full] : buttons)
            {
                ASSERT_GE (button->getWidth(), full) << button->getButtonText();
                ASSERT_GE (button->getHeight(), 30) << button->getButtonText();
                // Each button stays inside the 8-pixel margin, and its caption plus 8 pixels fits
                // in its width.
                ASSERT_TRUE (p.getLocalBounds().reduced (8).contains (button->getBounds())) << button->getButtonText();
                const auto font = h.look.getTextButtonFont (*button, button->getHeight());
                ASSERT_LE (font.getStringWidthFloat (button->getButtonText()) + 8.0f, (float) button->getWidth())
                    << button->getButtonText();

                // Pairwise check: no two buttons overlap at any size.
                for (const auto& [other, unused] : buttons)
                {
                    if (other != button)
                    {
                        ASSERT_FALSE (button->getBounds().intersects (other->getBounds()))
                            << button->getButtonText() << " / " << other->getButtonText();
                    }
                }
            }
        }
}

TEST (LibraryPanelLayout, AuditionLabelSitsBetweenLoadAndListen)
{
    Harness h ({makeEntry ("a")}, 950, 700);
    auto& p = *h.panel;
    // The label starts 18 pixels right of the load button and ends 6 pixels before OUVIR.
    EXPECT_EQ (p.auditionLabel.getX(), p.loadButton.getRight() + 18);
    EXPECT_EQ (p.auditionLabel.getRight(), p.auditionButton.getX() - 6);
    // The status line spans the width inside the 8-pixel margins at the top: 950 - 16 = 934.
    EXPECT_EQ (p.statusLabel.getBounds(), juce::Rectangle<int> (8, 8, 934, 20));

    // Compact without status text: the search box moves to the top.
    Harness low ({makeEntry ("a")}, 950, 300);
    EXPECT_FALSE (low.panel->statusLabel.isVisible());
    EXPECT_EQ (low.panel->searchBox.getY(), 8);
}

//==============================================================================
namespace
{
    // Sound files on disk for the import tests.
    struct Disk
    {
        test::TempFolder temp{"kzr-library-panel"};

        // Creates the parent folders first, so nested relative paths work.
        juce::File soundFont (const juce::String& relative)
        {
            auto f = temp.child (relative);
            f.getParentDirectory().createDirectory();
            EXPECT_TRUE (test::Sf2Fixture::standard().writeTo (f));
            return f;
        }
        juce::File damaged (const juce::String& relative)
        {
            auto f = temp.child (relative);
            f.getParentDirectory().createDirectory();
            // The text is not a SoundFont, so an import must report this file by name.
            EXPECT_TRUE (f.replaceWithText ("RIFF but not a SoundFont at all"));
            return f;
        }
    };
} // namespace

TEST (LibraryPanelImports, FilesLandAtTheRootAndOnlyProblemsShow)
{
    Disk disk;
    const auto libraryFile = disk.temp.child ("data/library.json");
    Harness h ({}, 900, 700, libraryFile);
    int changes = 0;
    h.panel->onLibraryChanged = [&] { ++changes; };

    // A cancelled chooser: nothing imported, nothing saved.
    h.panel->importFilesButton.onClick();
    // An empty answer is a cancelled chooser.
    h.access.answerFiles ({});
    EXPECT_FALSE (libraryFile.exists());
    EXPECT_EQ (changes, 0);

    h.panel->importFilesButton.onClick();
    // The three files come from different folders on disk. The damaged one is refused, and the
    // other two land at the library's root.
    h.access.answerFiles ({disk.soundFont ("a/One.sf2"), disk.damaged ("b/Broken.sf2"), disk.soundFont ("Two.sf2")});

    ASSERT_EQ (h.library.entries.size(), 2u);
    for (const auto& e : h.library.entries)
        EXPECT_EQ (e.folder, "");
    EXPECT_EQ (h.rowNames(), juce::StringArray ("One", "Two"));
    EXPECT_TRUE (libraryFile.existsAsFile());
    // One change notification for the whole import, and the library file is saved.
    EXPECT_EQ (changes, 1);
    const auto status = h.panel->statusLabel.getText();
    // When something failed, the status shows the problem alone, without the usual counts or the
    // names of the files that were imported.
    EXPECT_TRUE (status.startsWith ("Broken")) << status;
    EXPECT_FALSE (status.contains ("arquivos")) << status;
    EXPECT_FALSE (status.contains ("One")) << status;

    // A clean import: refresh's text stays.
    h.panel->importFilesButton.onClick();
    h.access.answerFiles ({disk.soundFont ("Three.sf2")});
    // Three files now, and the plain refresh text after an import with no problem.
    EXPECT_EQ (h.panel->statusLabel.getText(), "3 arquivos   -   Regras de acesso.");
}

TEST (LibraryPanelImports, FolderSummaryCountsFromTheLibrary)
{
    Disk disk;
    Harness h ({}, 900, 700, disk.temp.child ("library.json"));
    const auto known = disk.soundFont ("Kit/Known.sf2");
    disk.soundFont ("Kit/New1.sf2");
    disk.soundFont ("Kit/Sub/New2.sf2");

    h.panel->importFilesButton.onClick();
    // Known is imported first, so the folder import below counts it as updated rather than added.
    h.access.answerFiles ({known});

    h.panel->importFolderButton.onClick();
    h.access.answerFolder (disk.temp.child ("Kit"));
    // New1 and New2 (from the subfolder) are added, and Known is updated.
    EXPECT_EQ (h.panel->statusLabel.getText(), "2 adicionados, 1 atualizado, 0 ignorados");
    // The imported folder shows as a chip at the root.
    EXPECT_EQ (h.chipCaptions(), juce::StringArray ("Todos (on)", "Kit (off)"));

    struct Case
    {
        const char* what;
        juce::File folder;
        juce::String bookmark;
        juce::String status; // empty: nothing happens
        juce::String problem;
    };
    // A cancelled answer and a file passed as a folder leave the status as it was. A bookmark with
    // no resolver reports zero counts and the platform note. A damaged file reports the counts and
    // then its name.
    const Case cases[] = {
        {"cancelled", juce::File(), {}, {}, {}},
        {"a file is not a folder", known, {}, {}, {}},
        {"bookmark without a resolver", juce::File(), "content://tree/1", "0 adicionados, 0 atualizados, 0 ignorados",
         "   Acesso a pastas nao disponivel nesta plataforma."},
        {"a damaged file",
         disk.damaged ("Bad/Broken.sf2").getParentDirectory(),
         {},
         "0 adicionados, 0 atualizados, ",
         "   Broken"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // refresh first, so before holds the plain status and any change comes from this case.
        h.panel->refresh();
        const auto before = h.panel->statusLabel.getText();
        h.panel->importFolderButton.onClick();
        h.access.answerFolder (c.folder, c.bookmark);
        if (c.status.isEmpty())
            EXPECT_EQ (h.panel->statusLabel.getText(), before);
        else
        {
            const auto text = h.panel->statusLabel.getText();
            EXPECT_TRUE (text.startsWith (c.status) && text.contains (c.problem)) << text;
        }
    }
}

TEST (LibraryPanelImports, RemovingTheSelectedFileSavesAndRefreshes)
{
    test::TempFolder temp;
    const auto libraryFile = temp.child ("library.json");
    Harness h ({makeEntry ("a"), makeEntry ("b"), makeEntry ("c")}, 900, 700, libraryFile);

    // With no file selected, removing does nothing and saves nothing.
    h.panel->removeFileButton.onClick(); // nothing selected
    EXPECT_FALSE (libraryFile.exists());

    h.panel->filesList.selectRow (1);
    // Removing a file saves the library at once.
    h.panel->removeFileButton.onClick();
    EXPECT_EQ (h.rowNames(), juce::StringArray ("a", "c"));
    EXPECT_TRUE (libraryFile.existsAsFile());
    // The row number stays: the next file is now selected.
    EXPECT_EQ (h.panel->selectedFile()->name, "c");
}

TEST (LibraryPanelImports, FailedSaveIsShown)
{
    test::TempFolder temp;
    // A plain file where the library's folder should be, so writing library.json fails.
    const auto blocker = temp.child ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    Harness h ({makeEntry ("a"), makeEntry ("b")}, 900, 700, blocker.getChildFile ("library.json"));

    h.panel->filesList.selectRow (0);
    h.panel->removeFileButton.onClick();
    EXPECT_EQ (h.rowNames(), juce::StringArray ("b"));
    // The status keeps the count text and appends the save failure.
    EXPECT_EQ (h.panel->statusLabel.getText(),
               "1 arquivo   -   Regras de acesso.   Nao foi possivel gravar a biblioteca (veja o diagnostico).");
}

TEST (LibraryPanel, FolderImportFollowsTheFileAccess)
{
    Harness h;
    EXPECT_TRUE (h.panel->importFolderButton.isEnabled());
    h.panel->importFolderButton.onClick();
    // Folder import asks the access for a folder of instruments.
    EXPECT_EQ (h.access.askedFolderKind, FileAccess::FolderKind::instruments);

    test::FakeFileAccess noFolders;
    noFolders.folders = false;
    LibraryManager library{juce::File()};
    // A panel built directly, with no look and no size. When the access offers no folders, both
    // folder buttons start disabled.
    LibraryPanel panel (library, noFolders);
    EXPECT_FALSE (panel.importFolderButton.isEnabled());
    EXPECT_FALSE (panel.removeFolderButton.isEnabled());
}

TEST (LibraryPanelLayout, AuditionLabelKeepsToOneLine)
{
    Harness h ({makeEntry ("a")}, 1000, 700);
    auto& label = h.panel->auditionLabel;
    // A caption long enough to wrap if the label allowed more than one line.
    label.setText ("Ouvindo: Piano de Cauda Brilhante com Cordas e Pad", juce::dontSendNotification);
    ASSERT_EQ (label.getHeight(), 30);

    juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
    {
        juce::Graphics g (image);
        // Paints the label alone into a transparent image.
        label.paintEntireComponent (g, false);
    }
    // One centred line of 12 px: nothing drawn near the top or the bottom edge.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y : {0, 1, 2, 3, 4, 25, 26, 27, 28, 29})
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}
} // namespace kzr
