// Pictures of the library sheet as the main window shows it, for a person to
// look at: written only when KZR_SCREENSHOT_DIR names a folder. The layout
// they show is also checked when the variable is unset.
#include "controls/Theme.h"
#include "panels/BrowserSheet.h"
#include "shell/DesktopFileAccess.h"
#include "support/Screenshot.h"
#include "support/SheetWindow.h"

#include <gtest/gtest.h>

namespace kzr
{
namespace
{
    // The main window's background with the library sheet over it.
    struct Window : test::SheetWindow
    {
        Window (juce::Component& content, int w, int h)
            : SheetWindow ("BIBLIOTECA SF2/SFZ", content, w, h)
        {
        }
    };

    // A small library of folders, kinds and one missing file.
    void addFixtureEntries (LibraryManager& library)
    {
        using test::makeEntry;
        auto piano = makeEntry ("Piano de Cauda", {}, 12);
        const char* names[] = {"Grand Piano",     "Bright Piano", "Mellow Grand", "Stage Grand",
                               "Honky Tonk",      "Felt Piano",   "Upright",      "Piano + Pad",
                               "Piano + Strings", "Dark Grand",   "Ballad",       "Rock Piano"};
        for (int i = 0; i < 12; ++i)
            piano.instruments[(size_t) i].name = names[i];

        for (auto entry :
             {piano, makeEntry ("Rhodes Mk1", "Pianos", 4), makeEntry ("Wurli 200A", "Pianos/Eletricos", 2),
              makeEntry ("Violinos Legato", "Cordas/Ensemble", 1, false, 2),
              makeEntry ("Cello Solo Expressivo com Vibrato Longo e Arco Lento", "Cordas", 1, false, 2),
              makeEntry (juce::String::fromUTF8 ("Kit Est\xc3\xba"
                                                 "dio"),
                         "Baterias", 3, true),
              makeEntry ("Organ B3", {}, 8)})
            library.entries.push_back (entry);

        std::sort (library.entries.begin(), library.entries.end(),
                   [] (const auto& a, const auto& b) { return a.name.compareIgnoreCase (b.name) < 0; });
    }
} // namespace

TEST (LibraryScreenshots, SheetWithFoldersSelectionAndAudition)
{
    test::Sheet s;
    addFixtureEntries (s.library);
    auto& panel = s.panel();
    panel.refresh();

    // An audition plays, a SoundFont with twelve presets is selected.
    s.controller->audition (FileReference::forFile (s.fixture), 1, "Lead", true);
    ASSERT_TRUE (test::waitUntil ([&] { return s.state() == SessionController::AuditionState::playing; }));
    ASSERT_EQ (panel.auditionLabel.getText(), "Ouvindo: Lead");

    struct Case
    {
        int w, h;
    };
    for (const auto& size : {Case{1600, 1000}, Case{1536, 1024}, Case{1000, 700}, Case{700, 1000}, Case{690, 500}})
    {
        const auto name = juce::String (size.w) + "x" + juce::String (size.h);
        SCOPED_TRACE (name);
        Window window (*s.browser, size.w, size.h);
        s.browser->setTargetLayer (2);
        panel.refresh();

        int row = 0;
        for (; row < (int) panel.results.size(); ++row)
            if (panel.results[(size_t) row]->name == "Piano de Cauda")
                break;
        panel.filesList.selectRow (row);
        panel.instrumentsList.selectRow (5);
        ASSERT_NE (panel.selectedPreset(), nullptr);
        EXPECT_EQ (panel.selectedPreset()->name, "Felt Piano");

        // The sheet's content fills the card below the title.
        EXPECT_TRUE (window.frame.card.contains (s.browser->getBounds()));
        EXPECT_GT (panel.filesList.getHeight(), 0);
        EXPECT_TRUE (panel.chipViewport.isVisible());
        EXPECT_TRUE (test::writeScreenshot (window, "library-" + name));
    }
}

TEST (LibraryScreenshots, InsideAFolder)
{
    test::Sheet s;
    addFixtureEntries (s.library);
    auto& panel = s.panel();
    Window window (*s.browser, 1536, 1024);
    panel.refresh();

    // Cordas, then its subfolder Ensemble.
    panel.chipClicked ("Cordas");
    EXPECT_EQ (panel.folderChips.size(), 2);
    EXPECT_TRUE (test::writeScreenshot (window, "library-1536x1024-cordas"));
    panel.chipClicked ("Cordas/Ensemble");
    panel.filesList.selectRow (0);
    EXPECT_EQ (panel.folderChips[0]->getButtonText(), juce::String::fromUTF8 ("\xe2\x97\x80  Ensemble"));
    EXPECT_TRUE (test::writeScreenshot (window, "library-1536x1024-ensemble"));
}
// "OUVIR" on a file still missing says so on the status line, whole.
TEST (LibraryScreenshots, MissingFileAuditioned)
{
    test::Sheet s;
    addFixtureEntries (s.library);
    auto& panel = s.panel();

    for (const auto& size : {juce::Point<int> (1366, 768), juce::Point<int> (700, 1000)})
    {
        const auto name = juce::String (size.x) + "x" + juce::String (size.y);
        SCOPED_TRACE (name);
        Window window (*s.browser, size.x, size.y);
        panel.refresh();

        int row = 0;
        while (row < (int) panel.results.size() && !panel.results[(size_t) row]->missing)
            ++row;
        panel.filesList.selectRow (row);
        panel.auditionButton.onClick();

        const auto& label = panel.statusLabel;
        ASSERT_TRUE (label.getText().startsWith ("Nao encontrado: ")) << label.getText();
        EXPECT_LE (label.getFont().getStringWidthFloat (label.getText()), (float) label.getWidth());
        EXPECT_TRUE (test::writeScreenshot (window, "library-" + name + "-missing-auditioned"));
    }
}

TEST (LibraryScreenshots, FolderImportThatLeftFilesOut)
{
    // A folder of 10,000 named at start: 2000 taken, the rest left out.
    test::Sheet s;
    s.library.entries.clear();
    for (int i = 0; i < 2000; ++i)
        s.library.entries.push_back (test::makeEntry ("som" + juce::String (i).paddedLeft ('0', 5), "lib10k"));

    LibraryManager::ImportResult result;
    result.folder = "lib10k";
    result.added = 2000;
    result.overLimit = 8000;
    result.limit = 2000;

    s.access.rules = DesktopFileAccess().describeAccessRules();

    auto& panel = s.panel();
    for (const auto& size : {juce::Point<int> (1366, 768), juce::Point<int> (700, 1000)})
    {
        const auto name = juce::String (size.x) + "x" + juce::String (size.y);
        SCOPED_TRACE (name);
        Window window (*s.browser, size.x, size.y);
        panel.showFolderImport (result);

        // The count and the whole left-out line fit the status line; only
        // the access rules after them may be cut short.
        const auto& label = panel.statusLabel;
        const auto text = label.getText();
        const auto shown = text.upToFirstOccurrenceOf ("   -   " + s.access.rules, false, false);
        ASSERT_TRUE (shown.endsWith ("(limite de 2000 por importacao)")) << text;
        EXPECT_TRUE (label.isVisible());
        EXPECT_LE (label.getFont().getStringWidthFloat (shown), (float) label.getWidth()) << shown;
        EXPECT_EQ (panel.folderChips.size(), 2);
        EXPECT_TRUE (test::writeScreenshot (window, "library-" + name + "-left-out"));
    }
}
} // namespace kzr
