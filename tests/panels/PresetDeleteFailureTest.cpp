// A preset deletion the disk refuses is told on the presets sheet and logged;
// the file and the list stay as they were.
#include "panels/PresetFiles.h"
#include "panels/PresetListComponent.h"
#include "support/Display.h"
#include "support/FolderSnapshot.h"
#include "support/LogCapture.h"
#include "support/MainScreenRig.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"
#include "support/WriteFault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using namespace kzr;

// Each case deletes Piano while an optional WriteFault, built from an errno and the whenCreating
// flag, is active; the fault lives only in the inner scope, so every check afterwards runs without
// it. Under EROFS the deletion is refused, while under ENOSPC with whenCreating false the file is
// still deleted.
TEST (PresetFiles, ARemovalTheDiskRefusesFailsWithItsReasonAndIsLogged)
{
    struct Case
    {
        const char* what;
        int error;
        bool whenCreating;
        bool deleted;
        const char* reason;
    };
    const Case cases[] = {
        {"a writable disk", 0, true, true, ""},
        {"a read-only disk", EROFS, true, false, "disco somente leitura"},
        {"a full disk still lets a file go", ENOSPC, false, true, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::PresetSession s;
        const auto piano = s.writePreset ("Piano");
        s.writePreset ("Cordas");
        s.presets.scan();
        // Taken before the removal, so a refused deletion can be shown to leave every file
        // unchanged.
        const auto before = test::snapshotOf (s.presets.folder);
        test::LogCapture log;
        auto removed = juce::Result::ok();

        {
            std::optional<test::WriteFault> fault;
            if (c.error != 0)
                fault.emplace (c.error, c.whenCreating);
            removed = presetfiles::remove (*s.controller, piano);
        }

        EXPECT_EQ (removed.wasOk(), c.deleted);
        EXPECT_EQ (piano.existsAsFile(), !c.deleted);
        // A completed deletion rescans the folder, leaving only Cordas; a refused one leaves both
        // entries.
        EXPECT_EQ (s.presets.presets.size(), c.deleted ? 1u : 2u);

        if (c.deleted)
        {
            EXPECT_FALSE (log.contains ("KZR erro"));
            continue;
        }

        // The Result carries the bare reason; the log line adds the "KZR erro" prefix and the full
        // path.
        EXPECT_EQ (removed.getErrorMessage(), c.reason);
        EXPECT_TRUE (test::snapshotOf (s.presets.folder) == before);
        EXPECT_TRUE (log.contains ("KZR erro: nao foi possivel apagar " + piano.getFullPathName() + ": " + c.reason));
    }
}

TEST (PresetListOnDisplay, ADeleteTheDiskRefusesSaysWhyUnderTheListUntilTheNextRefresh)
{
    KZR_NEEDS_DISPLAY();

    // The presets sheet as the main window frames it.
    test::MainScreenRig r;
    const auto piano = r.writePreset ("Piano");
    r.writePreset ("Cordas");
    auto& main = *r.main;
    main.setSize (1100, 700);
    main.openPresets();
    auto& list = main.presetList;
    const auto listBounds = list.list.getBounds();

    // Selects row 1 (Piano, since Cordas sorts first), asks to delete it, answers yes (1), then
    // runs the queue so the answer is acted on; resetting the fault means the next call runs
    // against a writable disk.
    auto removeAnswering = [&] (std::optional<test::WriteFault>& fault)
    {
        list.list.selectRow (1);
        ASSERT_EQ (r.presets.presets[1].file, piano);
        list.remove();
        auto* question = test::frontAlertWindow();
        ASSERT_NE (question, nullptr);
        question->exitModalState (1);
        ASSERT_TRUE (test::drainMessages());
        fault.reset();
    };

    test::LogCapture log;
    // The fault is built in place, making creation writes fail with EROFS, and stays active only
    // until the first removeAnswering call resets it.
    std::optional<test::WriteFault> fault (std::in_place, EROFS, true);
    removeAnswering (fault);

    const auto expected = juce::String::fromUTF8 ("Não foi possível apagar o preset: disco somente leitura");
    EXPECT_TRUE (piano.existsAsFile());
    EXPECT_EQ (list.getNumRows(), 2);
    EXPECT_TRUE (main.presetsSheet.isVisible());
    EXPECT_TRUE (list.errorLabel.isVisible());
    EXPECT_EQ (list.errorLabel.getText(), expected);
    EXPECT_TRUE (
        log.contains ("KZR erro: nao foi possivel apagar " + piano.getFullPathName() + ": disco somente leitura"));

    // One line between the list and the buttons, clear of both, inside the sheet.
    const auto line = list.errorLabel.getBounds();
    // The error line must lie inside the sheet, below the list, above the buttons, and span at
    // least half the sheet's width.
    EXPECT_TRUE (list.getLocalBounds().contains (line));
    EXPECT_LE (list.list.getBottom(), line.getY());
    EXPECT_LE (line.getBottom(), list.loadButton.getY());
    EXPECT_GE (line.getWidth(), list.getWidth() / 2);
    EXPECT_TRUE (test::writeScreenshot (main, "presets-sheet-delete-failed"));

    // Once the disk takes it, the deletion works and the line goes.
    removeAnswering (fault);
    EXPECT_FALSE (piano.exists());
    EXPECT_EQ (list.getNumRows(), 1);
    EXPECT_FALSE (list.errorLabel.isVisible());
    // With the line hidden again, the list gets back the bounds it had before the failure.
    EXPECT_EQ (list.list.getBounds(), listBounds);
}
