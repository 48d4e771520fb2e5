// Preset saves and renames that cannot be written: the name sheet stays open
// with its reason, and nothing else changes.
#include "engine/PlayerProcessor.h"
#include "panels/PresetFiles.h"
#include "support/FileSizeLimit.h"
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

namespace
{
using test::snapshotOf;

// Names in the manager's scanned order. Comparing two of these lists catches an added, lost or
// reordered entry.
juce::StringArray listedNames (const PresetManager& presets)
{
    juce::StringArray names;

    for (const auto& info : presets.presets)
        names.add (info.name);

    return names;
}

// Returns the index of the first preset with this name, or -1 when none matches. The index is used
// as the row for the list's selectRow.
int rowOf (const PresetManager& presets, const juce::String& name)
{
    for (size_t i = 0; i < presets.presets.size(); ++i)
        if (presets.presets[i].name == name)
            return static_cast<int> (i);

    return -1;
}

enum class Operation
{
    saveNew,       // the action bar's save, a name no file has
    saveOver,      // the same over the current preset's own file (no question)
    listSave,      // the preset list's "Salvar atual"
    renameNew,     // the preset list's "Renomear" to another name
    renameInPlace, // "Renomear" to a name that keeps the file
};

// Each fault is made a different way. fullDisk and readOnlyFolder use a WriteFault with ENOSPC or
// EROFS. fileSizeLimit uses a 1024-byte FileSizeLimit. folderInTheWay creates a directory at the
// target path, so the write fails with no injected fault.
enum class Fault
{
    fullDisk,
    fileSizeLimit,
    readOnlyFolder,
    folderInTheWay,
};

struct Case
{
    Operation operation;
    Fault fault;
};

// Used only in SCOPED_TRACE so a failure names its case. "?" is returned only for a value outside
// the enum.
const char* describe (Operation operation)
{
    switch (operation)
    {
        case Operation::saveNew:
            return "save";
        case Operation::saveOver:
            return "save over the current preset's file";
        case Operation::listSave:
            return "save from the preset list";
        case Operation::renameNew:
            return "rename";
        case Operation::renameInPlace:
            return "rename in place";
    }
    return "?";
}

const char* describe (Fault fault)
{
    switch (fault)
    {
        case Fault::fullDisk:
            return "full disk";
        case Fault::fileSizeLimit:
            return "file-size limit";
        case Fault::readOnlyFolder:
            return "read-only folder";
        case Fault::folderInTheWay:
            return "folder in the way";
    }
    return "?";
}

// The reason must end both the sheet's message and the expected log line. folderInTheWay goes
// through fromUTF8 because its text has a non-ASCII letter.
juce::String reasonFor (Fault fault)
{
    switch (fault)
    {
        case Fault::fullDisk:
            return "disco cheio";
        case Fault::fileSizeLimit:
            return "limite de tamanho de arquivo atingido";
        case Fault::readOnlyFolder:
            return "disco somente leitura";
        case Fault::folderInTheWay:
            return juce::String::fromUTF8 ("já existe uma pasta com esse nome");
    }
    return {};
}

// Renames expect a different message prefix. After a successful rename the presets sheet is
// checked instead of the session.
bool isRename (Operation operation)
{
    return operation == Operation::renameNew || operation == Operation::renameInPlace;
}

// The name the operation types into the sheet, and the file it writes.
juce::String targetName (Operation operation)
{
    // renameInPlace types "Piano", the preset being renamed, so its target is Piano.kzrpreset
    // itself. Every other operation targets Cheio.kzrpreset.
    return operation == Operation::renameInPlace ? "Piano" : "Cheio";
}

// Opens the name sheet the way the user does and types the name.
void openSheet (MainComponent& main, PresetManager& presets, Operation operation)
{
    switch (operation)
    {
        case Operation::saveNew:
        case Operation::saveOver:
            main.saveDialog();
            break;
        case Operation::listSave:
            main.openPresets();
            main.presetList.saveCurrent();
            break;
        case Operation::renameNew:
        case Operation::renameInPlace:
            main.openPresets();
            // "Piano" must already be in the scanned list, or rowOf gives -1 and no row is
            // selected.
            main.presetList.list.selectRow (rowOf (presets, "Piano"));
            main.presetList.rename();
            break;
    }

    main.savePreset.nameEditor.setText (targetName (operation), true);
    test::drainMessages(); // the editor tells of its change later
}
} // namespace

TEST (PresetSaveFailure, SheetStaysOpenWithItsReasonAndNothingElseChanges)
{
    std::vector<Case> cases;

    // Five operations by four faults gives 20 pairs. The filter drops saveOver and renameInPlace
    // with folderInTheWay, leaving 18 cases.
    for (auto operation :
         {Operation::saveNew, Operation::saveOver, Operation::listSave, Operation::renameNew, Operation::renameInPlace})
        for (auto fault : {Fault::fullDisk, Fault::fileSizeLimit, Fault::readOnlyFolder, Fault::folderInTheWay})
            // Where a file of the name exists, no folder can stand in its place.
            if (!(fault == Fault::folderInTheWay &&
                  (operation == Operation::saveOver || operation == Operation::renameInPlace)))
                cases.push_back ({operation, fault});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (describe (c.operation)) + ", " + describe (c.fault));

        // A fresh rig for each case keeps files, faults and sheet state from reaching the next
        // case.
        test::MainScreenRig r;
        auto& main = *r.main;
        // Every case has "Piano" on disk, because the rename operations select it.
        r.writePreset ("Piano", {}, "teclas");

        // Only saveOver loads its target first. renameInPlace's target also exists but is not the
        // session's file.
        const bool ownFile = c.operation == Operation::saveOver;

        if (ownFile)
            r.writePreset ("Cheio", {}, "o antigo");

        const auto target = r.presets.folder.getChildFile (targetName (c.operation) + ".kzrpreset");

        if (ownFile)
        {
            ASSERT_TRUE (r.controller->loadPreset (target));
        }

        if (c.fault == Fault::folderInTheWay)
        {
            ASSERT_TRUE (target.createDirectory());
        }

        // Rescanning and rebuilding the bar lets the lists include the files written above. The
        // before-counts are taken after this.
        r.presets.scan();
        main.presetBar.rebuild();

        // An unsaved set-up: the name and its modified mark must survive.
        auto* volume = r.processor.parameters.layers[0].volume;
        // Setting layer 1 to -12 dB marks the session dirty. The failed commit must leave it
        // dirty, and a successful non-rename save must clear it.
        volume->setValueNotifyingHost (volume->convertTo0to1 (-12.0f));
        ASSERT_TRUE (r.controller->isDirty());

        openSheet (main, r.presets, c.operation);
        ASSERT_TRUE (main.saveSheet.isVisible());

        const auto before = snapshotOf (r.presets.folder);
        const auto namesBefore = listedNames (r.presets);
        const auto chipsBefore = main.presetBar.chips.size();
        // Created just before the commit, so the expected error line can only come from that
        // commit.
        test::LogCapture log;

        {
            // At most one of these is engaged. Leaving the block destroys it before the checks and
            // the second commit, so the retry runs against a working disk.
            std::optional<test::WriteFault> writeFault;
            std::optional<test::FileSizeLimit> sizeLimit;

            if (c.fault == Fault::fullDisk)
                writeFault.emplace (ENOSPC, false);
            else if (c.fault == Fault::readOnlyFolder)
                writeFault.emplace (EROFS, true);
            else if (c.fault == Fault::fileSizeLimit)
                sizeLimit.emplace (1024);

            main.savePreset.commit();
        }

        const auto reason = reasonFor (c.fault);
        // For renameNew with fullDisk this gives "Não foi possível renomear o preset: disco
        // cheio".
        const auto expected = juce::String::fromUTF8 (isRename (c.operation) ? "Não foi possível renomear o preset: "
                                                                             : "Não foi possível salvar o preset: ") +
                              reason;

        EXPECT_TRUE (main.saveSheet.isVisible());
        EXPECT_TRUE (main.savePreset.errorLabel.isVisible());
        EXPECT_EQ (main.savePreset.errorLabel.getText(), expected);
        EXPECT_TRUE (main.savePreset.getLocalBounds().contains (main.savePreset.errorLabel.getBounds()));
        EXPECT_EQ (main.savePreset.nameEditor.getText(), targetName (c.operation));

        // The session must be as it was: Cheio with its file under saveOver, otherwise "Init" with
        // no file.
        EXPECT_EQ (r.controller->getCurrentPresetName(), ownFile ? "Cheio" : "Init");
        EXPECT_EQ (r.controller->getCurrentPresetFile(), ownFile ? target : juce::File());
        EXPECT_TRUE (r.controller->isDirty());
        // Rescanning rereads the folder, so a stray file written by the failed commit would show
        // in the list.
        r.presets.scan();
        EXPECT_EQ (listedNames (r.presets), namesBefore);
        EXPECT_EQ (main.presetBar.chips.size(), chipsBefore);
        EXPECT_TRUE (snapshotOf (r.presets.folder) == before) << "a file changed, or a temporary file was left";
        // The log line spells "nao" and "possivel" without accents, unlike the sheet's text, and
        // includes the target's full path.
        EXPECT_TRUE (log.contains ("KZR erro: nao foi possivel gravar " + target.getFullPathName() + ": " + reason));

        // Once the disk takes it, the same sheet saves and closes.
        if (c.fault == Fault::folderInTheWay)
        {
            ASSERT_TRUE (target.deleteRecursively());
        }

        // No fault is active now, so this commit must write the file and close the sheet.
        main.savePreset.commit();
        EXPECT_FALSE (main.saveSheet.isVisible());
        EXPECT_TRUE (target.existsAsFile());

        if (isRename (c.operation))
        {
            EXPECT_TRUE (main.presetsSheet.isVisible());
        }
        else
        {
            EXPECT_EQ (r.controller->getCurrentPresetName(), "Cheio");
            EXPECT_EQ (r.controller->getCurrentPresetFile(), target);
            EXPECT_FALSE (r.controller->isDirty());
        }

        // The next opening starts without the old reason.
        main.saveDialog();
        EXPECT_FALSE (main.savePreset.errorLabel.isVisible());
        main.closeSheets();
    }
}

TEST (PresetSaveFailure, PicturesOfTheSheetWithItsReason)
{
    struct Case
    {
        int w, h;
        bool rename;
    };

    // A wide save sheet, then a 700x1000 sheet for both saving and renaming, so the label's layout
    // is checked in each shape.
    for (const auto c : {Case{1536, 944, false}, Case{700, 1000, false}, Case{700, 1000, true}})
    {
        // For {700, 1000, true} this gives "save-sheet-error-rename-700x1000", which also names
        // the screenshot.
        const auto name = juce::String ("save-sheet-error-") + (c.rename ? "rename-" : "") + juce::String (c.w) + "x" +
                          juce::String (c.h);
        SCOPED_TRACE (name);
        test::MainScreenRig r;
        auto& main = *r.main;
        main.setSize (c.w, c.h);

        // The rename sheet gets a callback that fails for any name with renameFailedText's
        // wording. Its error text therefore comes from the callback.
        if (c.rename)
            main.askPresetName ("Renomear preset", "Cheio",
                                [] (const juce::String&)
                                { return juce::Result::fail (presetfiles::renameFailedText ("disco cheio")); });
        else
            main.saveDialog();

        main.savePreset.nameEditor.setText ("Cheio", true);
        ASSERT_TRUE (test::drainMessages());

        {
            test::WriteFault fault (ENOSPC, false);
            main.savePreset.commit();
        }

        auto& sheet = main.savePreset;
        ASSERT_TRUE (sheet.errorLabel.isVisible());
        // After a failure the save button stays enabled so the user can try again.
        EXPECT_TRUE (sheet.saveButton.isEnabled()); // for another try

        // The line sits under the last field, inside the sheet, clear of every control.
        const auto line = sheet.errorLabel.getBounds();
        // The label must sit below the name editor on the rename sheet and below the description
        // editor on the save sheet.
        const auto& lastField = c.rename ? sheet.nameEditor : sheet.descriptionEditor;
        EXPECT_GE (line.getY(), lastField.getBottom());
        EXPECT_LE (line.getBottom(), sheet.getHeight());

        // Every visible child except the label is checked for overlap. A failure prints the
        // child's name.
        for (auto* child : sheet.getChildren())
        {
            if (child != &sheet.errorLabel && child->isVisible())
            {
                EXPECT_FALSE (child->getBounds().intersects (line)) << child->getName();
            }
        }

        EXPECT_TRUE (test::writeScreenshot (main, name));
    }
}

// A rename whose new file was written but whose old file the disk keeps: both
// files stay, the sheet and the log say so, and the session keeps its own file,
// which still holds its name.
TEST (PresetSaveFailure, ARenameWhoseOldFileCannotBeDeletedSaysSo)
{
    struct Case
    {
        const char* what;
        bool current; // the renamed preset is the session's
        int w, h;
    };

    // One case renames the session's own preset, the other renames a preset the session does not
    // hold, each at a different window size.
    for (const auto& c : {Case{"the current preset", true, 1366, 768}, Case{"another preset", false, 700, 1000}})
    {
        SCOPED_TRACE (c.what);
        test::MainScreenRig r;
        auto& main = *r.main;
        main.setSize (c.w, c.h);
        // The "teclas" description must reappear in Orgao.kzrpreset, showing the new file copies
        // the old one's content.
        const auto piano = r.writePreset ("Piano", {}, "teclas");
        const auto rhodes = r.writePreset ("Rhodes");
        ASSERT_TRUE (r.controller->loadPreset (c.current ? piano : rhodes));
        const auto sessionFile = r.controller->getCurrentPresetFile();
        const auto sessionName = r.controller->getCurrentPresetName();
        r.presets.scan();

        main.openPresets();
        main.presetList.list.selectRow (rowOf (r.presets, "Piano"));
        main.presetList.rename();
        main.savePreset.nameEditor.setText ("Orgao", true);
        ASSERT_TRUE (test::drainMessages());
        // Piano's bytes are taken before the commit to show the old file is untouched afterwards.
        const auto pianoBytes = snapshotOf (r.presets.folder)["Piano.kzrpreset"];
        test::LogCapture log;

        {
            // Only deletion fails: the new file is written, but removing Piano.kzrpreset returns
            // EPERM.
            test::DeleteFault fault (EPERM);
            main.savePreset.commit();
        }

        EXPECT_TRUE (main.saveSheet.isVisible());
        EXPECT_EQ (main.savePreset.errorLabel.getText(),
                   juce::String::fromUTF8 (
                       "Gravado com o novo nome, mas o arquivo antigo não pôde ser apagado: sem permissão"));
        EXPECT_TRUE (log.contains ("KZR erro: nao foi possivel apagar " + piano.getFullPathName() + ": " +
                                   juce::String::fromUTF8 ("sem permissão")));

        const auto after = snapshotOf (r.presets.folder);
        // Three files remain: Piano, Rhodes and the new Orgao.
        ASSERT_EQ (after.size(), 3u);
        EXPECT_TRUE (after.at ("Piano.kzrpreset") == pianoBytes);
        Preset renamed;
        EXPECT_TRUE (r.presets.load (r.presets.folder.getChildFile ("Orgao.kzrpreset"), renamed));
        EXPECT_EQ (renamed.name, "Orgao");
        EXPECT_EQ (renamed.description, "teclas");
        EXPECT_EQ (listedNames (r.presets), juce::StringArray ({"Orgao", "Piano", "Rhodes"}));

        // Even when Piano was current, the session keeps its old file and name, because that file
        // still exists.
        EXPECT_EQ (r.controller->getCurrentPresetFile(), sessionFile);
        EXPECT_EQ (r.controller->getCurrentPresetName(), sessionName);
        EXPECT_TRUE (test::writeScreenshot (main, "save-sheet-rename-old-kept-" + juce::String (c.w) + "x" +
                                                      juce::String (c.h)));
    }
}
