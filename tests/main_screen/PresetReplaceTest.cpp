// A save over another preset's file asks first; "Cancelar" leaves the sheet
// and the disk as they were. A rename never replaces another preset.
#include "panels/PresetFiles.h"
#include "panels/PresetListComponent.h"
#include "session/FileIdentity.h"
#include "session/JsonFile.h"
#include "support/FolderSnapshot.h"
#include "support/LogCapture.h"
#include "support/MainScreenRig.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"
#include "support/WriteFault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <vector>

using namespace kzr;

namespace
{
using test::snapshotOf;

// The route that opens the name sheet. ReplaceRig's constructor takes one of the three, and the
// checks after a save use it to know which sheet must be left visible.
enum class Path
{
    saveSheet,  // the action bar's save
    listSave,   // the preset list's "Salvar atual"
    listRename, // the preset list's "Renomear" on "Split Baixo Piano"
};

// Reads a preset's stored name by loading the file through a PresetManager on its folder. The name
// starts as "<unreadable>" and the load's result is ignored, so that text comes back whenever the
// load sets no name.
juce::String storedName (const juce::File& file)
{
    Preset preset;
    preset.name = "<unreadable>";
    PresetManager (file.getParentDirectory()).load (file, preset);
    return preset.name;
}

// Linear search for the first preset whose stored name equals the given one exactly, since
// juce::String comparison is case-sensitive; it gives that row or -1.
int rowOf (const PresetManager& presets, const juce::String& name)
{
    for (size_t i = 0; i < presets.presets.size(); ++i)
        if (presets.presets[i].name == name)
            return static_cast<int> (i);

    return -1;
}

// A rename or a deletion made in the preset list before the save, or a
// change another program makes to a preset file.
struct ListStep
{
    // rename and remove go through the preset list's own actions, while the three outside kinds
    // change the file on disk without the program.
    enum Kind
    {
        rename,
        remove,
        deleteOutside,  // the file deleted (a file manager)
        rewriteOutside, // the file rewritten in place: same inode, new content and time
        replaceOutside, // another file renamed over it, holding the same name
    } kind;
    const char* preset;            // the preset's stored name (outside: its file's name)
    const char* newName = nullptr; // a rename's new name
};

// Answers the question with the button of that caption.
void answer (juce::AlertWindow& question, const juce::String& caption)
{
    question.triggerButtonClick (caption);
    ASSERT_TRUE (test::drainMessages());
}

// Three presets, "Piano Live.kzrpreset" holding `pianoLive`; the file
// `current` + ".kzrpreset" (or none) is the session's preset. After `steps`,
// made through the preset list, the name sheet is open on `path` with `typed`
// in its name field.
struct ReplaceRig : test::MainScreenRig
{
    // Builds the scene in a fixed order: files written, folder scanned, session preset loaded,
    // list steps applied, then the sheet opened and the name typed. Each part needs the ones
    // before it.
    ReplaceRig (const char* current, Path path, const juce::String& typed, const std::vector<ListStep>& steps = {},
                const char* pianoLive = "Piano Live")
    {
        for (const auto* name : {"Split Baixo Piano", "Rhodes Ambiente"})
            writePreset (name);

        // Only this preset's file name is fixed while its stored name can differ, so cases can put
        // "Piano: Live" inside "Piano Live.kzrpreset".
        writePreset (juce::String::fromUTF8 (pianoLive), "Piano Live.kzrpreset");
        // Scanned after all three files exist, so rowOf and the list see every preset.
        presets.scan();

        if (current != nullptr)
        {
            // An expectation rather than an assertion, so a failed load is recorded while the rig
            // still finishes building.
            EXPECT_TRUE (controller->loadPreset (presets.folder.getChildFile (juce::String (current) + ".kzrpreset")));
        }

        for (const auto& step : steps)
            makeInList (step);

        switch (path)
        {
            case Path::saveSheet:
                main->saveDialog();
                break;
            case Path::listSave:
                main->openPresets();
                main->presetList.saveCurrent();
                break;
            case Path::listRename:
                main->openPresets();
                main->presetList.list.selectRow (rowOf (presets, "Split Baixo Piano"));
                main->presetList.rename();
                break;
        }

        // Sent with notification so the sheet hears of the name as it would of typing.
        main->savePreset.nameEditor.setText (typed, true);
        EXPECT_TRUE (test::drainMessages()); // the editor tells of its change later
    }

    void makeInList (const ListStep& step)
    {
        // Outside changes need no preset list, so they skip opening it.
        if (step.kind == ListStep::deleteOutside || step.kind == ListStep::rewriteOutside ||
            step.kind == ListStep::replaceOutside)
        {
            changeOutside (step);
            return;
        }

        main->openPresets();
        const auto row = rowOf (presets, step.preset);
        // A missing row ends makeInList here; the constructor still goes on and opens the sheet,
        // with the failure recorded.
        ASSERT_GE (row, 0) << step.preset;
        main->presetList.list.selectRow (row);

        if (step.kind == ListStep::rename)
        {
            main->presetList.rename();
            // A rename reuses the save sheet: its name field gets the new name and commit applies
            // it.
            main->savePreset.nameEditor.setText (step.newName, true);
            main->savePreset.commit();
            ASSERT_TRUE (test::drainMessages());
            // No alert may appear: a question here would mean the new name was taken and the
            // rename was waiting on it.
            ASSERT_EQ (test::frontAlertWindow(), nullptr);
            // A finished rename returns to the preset list sheet, so its being visible shows the
            // rename went through.
            ASSERT_TRUE (main->presetsSheet.isVisible()) << "not renamed: " << step.preset;
            return;
        }

        // Deleting asks first; only after "Apagar" is the name expected to have no row.
        main->presetList.remove();
        ASSERT_TRUE (test::drainMessages());
        auto* question = test::frontAlertWindow();
        ASSERT_NE (question, nullptr);
        answer (*question, "Apagar");
        ASSERT_EQ (rowOf (presets, step.preset), -1) << "not deleted: " << step.preset;
    }

    void changeOutside (const ListStep& step)
    {
        // The file is found by its name directly, without the list, as another program would.
        const auto file = presets.folder.getChildFile (juce::String (step.preset) + ".kzrpreset");
        ASSERT_TRUE (file.existsAsFile());

        if (step.kind == ListStep::deleteOutside)
        {
            ASSERT_TRUE (file.deleteFile());
            return;
        }

        // Another program's preset under the same name: longer, and older.
        Preset other;
        other.name = step.preset;
        other.description = "de outro programa";
        // The stand-alone program's content is a Preset whose name matches but whose description
        // differs, so its stored name alone cannot tell it apart.
        const auto text = jsonfile::toText (other.toVar()).toStdString();

        if (step.kind == ListStep::rewriteOutside)
        {
            const auto before = FileIdentity::of (file);
            // Truncating and writing through the same path keeps the file's inode; the check below
            // proves it stayed the same.
            std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            ASSERT_TRUE (FileIdentity::of (file).sameInode (before)) << "not rewritten in place";
        }
        else
        {
            // Written beside the file and moved over it, so the name stays while the inode
            // changes.
            const auto elsewhere = file.getSiblingFile ("outro.tmp");
            ASSERT_TRUE (elsewhere.replaceWithText (text));
            ASSERT_TRUE (elsewhere.moveFileTo (file));
        }

        ASSERT_TRUE (file.setLastModificationTime (juce::Time (2020, 0, 1, 12, 0)));
    }
};
} // namespace

TEST (PresetReplaceOnDisplay, SavingOverAnotherPresetAsksAndCancelKeepsEverything)
{
    KZR_NEEDS_DISPLAY();

    struct Case
    {
        const char* what;
        const char* current; // the session's preset, nullptr for none
        Path path;
        const char* typed;
        const char* asked; // the preset the question names; nullptr: no question
        const char* line;  // the line under the field instead; nullptr: saved at once
        std::vector<ListStep> steps = {};
        const char* pianoLive = "Piano Live"; // the name "Piano Live.kzrpreset" holds
    };
    // The line the sheet shows when a rename picks a name another preset holds; the last two cases
    // expect it, and neither of them expects a question.
    const char* const taken = "Já existe um preset com esse nome";
    // Typing "Piano: Live" while "Piano Live" is current asks about "Piano Live", since both names
    // target that file. If that file holds "Piano: Live", typing "Piano Live" asks, naming the
    // stored "Piano: Live". Typing "Piano: Live" then asks nothing, since the session's own file
    // already holds it. Renames in the list and outside changes decide whether the file at the
    // typed name is still the session's.
    const Case cases[] = {
        {"a new name", "Split Baixo Piano", Path::saveSheet, "Cordas Novas", nullptr, nullptr},
        {"the current preset's own name", "Split Baixo Piano", Path::saveSheet, "Split Baixo Piano", nullptr, nullptr},
        {"the own file under a colliding name", "Piano Live", Path::saveSheet, "Piano: Live", "Piano Live", nullptr},
        {"the own file holding a colliding name, under its file's name",
         "Piano Live",
         Path::saveSheet,
         "Piano Live",
         "Piano: Live",
         nullptr,
         {},
         "Piano: Live"},
        {"the own file holding a colliding name, under that name",
         "Piano Live",
         Path::saveSheet,
         "Piano: Live",
         nullptr,
         nullptr,
         {},
         "Piano: Live"},
        {"the own file under a colliding name from the preset list", "Piano Live", Path::listSave, "Piano: Live",
         "Piano Live", nullptr},
        {"another preset's name", "Split Baixo Piano", Path::saveSheet, "Rhodes Ambiente", "Rhodes Ambiente", nullptr},
        {"another preset's name, trimmed", "Split Baixo Piano", Path::saveSheet, "  Rhodes Ambiente ",
         "Rhodes Ambiente", nullptr},
        {"a name colliding with another preset's file", "Split Baixo Piano", Path::saveSheet, "Piano: Live",
         "Piano Live", nullptr},
        {"another preset's name, no current preset", nullptr, Path::saveSheet, "Rhodes Ambiente", "Rhodes Ambiente",
         nullptr},
        {"another preset's name from the preset list", "Split Baixo Piano", Path::listSave, "Rhodes Ambiente",
         "Rhodes Ambiente", nullptr},
        {"the own name from the preset list", "Split Baixo Piano", Path::listSave, "Split Baixo Piano", nullptr,
         nullptr},
        {"the current preset deleted in the list, another renamed into its name",
         "Piano Live",
         Path::saveSheet,
         "Piano Live",
         "Piano Live",
         nullptr,
         {{ListStep::remove, "Piano Live"}, {ListStep::rename, "Rhodes Ambiente", "Piano Live"}}},
        {"the current preset renamed away in the list, another renamed into its old name",
         "Piano Live",
         Path::saveSheet,
         "Piano Live",
         "Piano Live",
         nullptr,
         {{ListStep::rename, "Piano Live", "Piano Solo"}, {ListStep::rename, "Rhodes Ambiente", "Piano Live"}}},
        {"the current preset renamed in the list, under its new name",
         "Piano Live",
         Path::saveSheet,
         "Piano Solo",
         nullptr,
         nullptr,
         {{ListStep::rename, "Piano Live", "Piano Solo"}}},
        {"the current preset deleted in the list, under its name again",
         "Piano Live",
         Path::saveSheet,
         "Piano Live",
         nullptr,
         nullptr,
         {{ListStep::remove, "Piano Live"}}},
        {"the current preset deleted outside, another renamed into its name in the list",
         "Piano Live",
         Path::saveSheet,
         "Piano Live",
         "Piano Live",
         nullptr,
         {{ListStep::deleteOutside, "Piano Live"}, {ListStep::rename, "Rhodes Ambiente", "Piano Live"}}},
        {"the current preset deleted outside, another renamed into its name, saved from the list",
         "Piano Live",
         Path::listSave,
         "Piano Live",
         "Piano Live",
         nullptr,
         {{ListStep::deleteOutside, "Piano Live"}, {ListStep::rename, "Rhodes Ambiente", "Piano Live"}}},
        {"the current preset rewritten in place outside",
         "Piano Live",
         Path::saveSheet,
         "Piano Live",
         "Piano Live",
         nullptr,
         {{ListStep::rewriteOutside, "Piano Live"}}},
        {"the current preset replaced outside by a file of the same name",
         "Piano Live",
         Path::saveSheet,
         "Piano Live",
         "Piano Live",
         nullptr,
         {{ListStep::replaceOutside, "Piano Live"}}},
        {"the current preset replaced outside, then renamed in the list and saved under the new name",
         "Piano Live",
         Path::saveSheet,
         "Piano Solo",
         "Piano Solo",
         nullptr,
         {{ListStep::replaceOutside, "Piano Live"}, {ListStep::rename, "Piano Live", "Piano Solo"}}},
        {"the current preset deleted outside, saved under its name again",
         "Piano Live",
         Path::saveSheet,
         "Piano Live",
         nullptr,
         nullptr,
         {{ListStep::deleteOutside, "Piano Live"}}},
        {"a rename to a taken name", "Split Baixo Piano", Path::listRename, "Rhodes Ambiente", nullptr, taken},
        {"a rename to a colliding taken name", "Split Baixo Piano", Path::listRename, "Piano: Live", nullptr, taken},
    };

    // A case that stops at a failed assertion leaves the others to run.
    const auto check = [] (const Case& c)
    {
        // Built inside the lambda so an assertion failing in one case ends only that case's check,
        // and its rig is torn down before the next case.
        ReplaceRig r (c.current, c.path, juce::String::fromUTF8 (c.typed), c.steps, c.pianoLive);
        auto& main = *r.main;
        const auto typed = juce::String::fromUTF8 (c.typed);
        // The file the typed name maps to, found before the save so the session's file can be
        // compared with it afterwards.
        const auto target = presetfiles::fileFor (r.presets, typed);
        // The folder's content before the commit, to show that a cancel or a refused rename wrote
        // nothing.
        const auto before = snapshotOf (r.presets.folder);
        // Kept to show that a cancel leaves the session's preset name and file as they were.
        const auto nameBefore = r.controller->getCurrentPresetName();
        const auto fileBefore = r.controller->getCurrentPresetFile();
        ASSERT_TRUE (main.saveSheet.isVisible());

        main.savePreset.commit();
        ASSERT_TRUE (test::drainMessages());
        auto* question = test::frontAlertWindow();

        // A question that appears when none is expected is cancelled after the failed expectation,
        // so no alert stays open over the later checks.
        if (c.asked == nullptr)
        {
            EXPECT_EQ (question, nullptr);

            if (question != nullptr)
                answer (*question, "Cancelar");
        }

        // A rename to a taken name never asks; the sheet shows the line instead, and the case ends
        // here.
        if (c.line != nullptr)
        {
            // Nothing written; the sheet says why and keeps the name.
            EXPECT_TRUE (main.saveSheet.isVisible());
            EXPECT_TRUE (main.savePreset.errorLabel.isVisible());
            EXPECT_EQ (main.savePreset.errorLabel.getText(), juce::String::fromUTF8 (c.line));
            EXPECT_EQ (main.savePreset.nameEditor.getText(), typed);
            EXPECT_TRUE (snapshotOf (r.presets.folder) == before);
            return;
        }

        if (c.asked != nullptr)
        {
            ASSERT_NE (question, nullptr);
            EXPECT_EQ (question->getName(), "Substituir preset");
            // The toolkit keeps the message only as "<title>. <message>".
            EXPECT_EQ (question->getDescription(),
                       "Substituir preset. Substituir o preset \"" + juce::String::fromUTF8 (c.asked) + "\"?");
            // Two buttons, "Cancelar" and "Substituir", both pressed below.
            EXPECT_EQ (question->getNumButtons(), 2);

            // "Cancelar": nothing written, the sheet open with the typed name.
            answer (*question, "Cancelar");
            EXPECT_EQ (test::frontAlertWindow(), nullptr);
            EXPECT_TRUE (snapshotOf (r.presets.folder) == before) << "a file changed";
            EXPECT_TRUE (main.saveSheet.isVisible());
            EXPECT_FALSE (main.savePreset.errorLabel.isVisible());
            EXPECT_EQ (main.savePreset.nameEditor.getText(), typed);
            EXPECT_EQ (r.controller->getCurrentPresetName(), nameBefore);
            EXPECT_EQ (r.controller->getCurrentPresetFile(), fileBefore);

            // Asked again, "Substituir" saves.
            main.savePreset.commit();
            ASSERT_TRUE (test::drainMessages());
            question = test::frontAlertWindow();
            ASSERT_NE (question, nullptr);
            answer (*question, "Substituir");
            EXPECT_EQ (test::frontAlertWindow(), nullptr);
        }

        // After a save the name sheet closes; the preset list sheet shows again only when the save
        // began there.
        EXPECT_FALSE (main.saveSheet.isVisible());
        EXPECT_EQ (main.presetsSheet.isVisible(), c.path == Path::listSave);
        // The stored and session names are the typed text trimmed, so "  Rhodes Ambiente " becomes
        // "Rhodes Ambiente".
        EXPECT_EQ (storedName (target), typed.trim());
        // The session now points at the file the typed name maps to, even when that was another
        // preset's file.
        EXPECT_EQ (r.controller->getCurrentPresetFile(), target);
        EXPECT_EQ (r.controller->getCurrentPresetName(), typed.trim());
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        check (c);
    }
}

TEST (PresetReplaceOnDisplay, AReplacementTheDiskRefusesKeepsTheSheetWithItsReason)
{
    KZR_NEEDS_DISPLAY();

    // "Rhodes Ambiente" typed while "Split Baixo Piano" is current, so the commit must ask before
    // replacing.
    ReplaceRig r ("Split Baixo Piano", Path::saveSheet, "Rhodes Ambiente");
    auto& main = *r.main;
    const auto before = snapshotOf (r.presets.folder);
    test::LogCapture log;

    main.savePreset.commit();
    ASSERT_TRUE (test::drainMessages());
    auto* question = test::frontAlertWindow();
    ASSERT_NE (question, nullptr);

    {
        // The fault holds only while "Substituir" is answered. EROFS is the read-only error whose
        // text the sheet's line and the log are expected to show. The fault ends before the folder
        // is read again.
        test::WriteFault fault (EROFS, true);
        answer (*question, "Substituir");
    }

    // The refused write keeps the sheet open with its reason, and the folder and the session's
    // preset stay as they were.
    EXPECT_TRUE (main.saveSheet.isVisible());
    EXPECT_EQ (main.savePreset.errorLabel.getText(),
               juce::String::fromUTF8 ("Não foi possível salvar o preset: disco somente leitura"));
    EXPECT_TRUE (snapshotOf (r.presets.folder) == before);
    EXPECT_EQ (r.controller->getCurrentPresetName(), "Split Baixo Piano");
    // The log names the full path of the file the save tried to write.
    EXPECT_TRUE (log.contains ("KZR erro: nao foi possivel gravar " +
                               r.presets.folder.getChildFile ("Rhodes Ambiente.kzrpreset").getFullPathName() +
                               ": disco somente leitura"));
}

TEST (PresetReplaceOnDisplay, PicturesOfTheQuestionAndOfTheTakenNameLine)
{
    KZR_NEEDS_DISPLAY();

    // The same taken name on both routes: the save sheet asks a question, and the rename shows the
    // taken-name line.
    for (const auto path : {Path::saveSheet, Path::listRename})
    {
        ReplaceRig r ("Split Baixo Piano", path, "Rhodes Ambiente");
        auto& main = *r.main;
        // Given a fixed size so both pictures come out at 1100 by 700.
        main.setSize (1100, 700);
        main.savePreset.commit();
        ASSERT_TRUE (test::drainMessages());

        if (path == Path::listRename)
        {
            EXPECT_TRUE (main.savePreset.errorLabel.isVisible());
            EXPECT_TRUE (test::writeScreenshot (main, "save-sheet-rename-taken"));
            // A rename opens no question, so there is nothing to cancel before the next route.
            continue;
        }

        // The question over the sheet, as the window shows them together.
        auto* question = test::frontAlertWindow();
        ASSERT_NE (question, nullptr);
        // The question is a window of its own, so main's snapshot lacks it and it is drawn centred
        // on top; a 400-wide alert on the 1100-wide picture starts at x 350.
        auto picture = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
        {
            juce::Graphics g (picture);
            const auto alert = question->createComponentSnapshot (question->getLocalBounds(), true, 1.0f);
            g.drawImageAt (alert, (picture.getWidth() - alert.getWidth()) / 2,
                           (picture.getHeight() - alert.getHeight()) / 2);
        }
        // writeScreenshot takes a component, so the combined picture is wrapped in an
        // ImageComponent of its exact size.
        juce::ImageComponent view;
        view.setImage (picture);
        view.setSize (picture.getWidth(), picture.getHeight());
        EXPECT_TRUE (test::writeScreenshot (view, "save-sheet-replace-question"));
        // Cancelled so no alert remains open when the rig is destroyed.
        answer (*question, "Cancelar");
    }
}

TEST (PresetReplaceOnDisplay, TheListsOwnNameWindowAsksBeforeASaveReplacesAnotherPreset)
{
    KZR_NEEDS_DISPLAY();

    // The list without the main window: it asks for names in a window of its own.
    test::PresetSession s;
    const auto split = s.writePreset ("Split Baixo Piano");
    const auto rhodes = s.writePreset ("Rhodes Ambiente");
    ASSERT_TRUE (s.controller->loadPreset (split));
    PresetListComponent list (*s.controller);
    // After "Cancelar" the folder must still match this; after "Substituir" it must not.
    const auto before = snapshotOf (s.presets.folder);

    for (const auto* caption : {"Cancelar", "Substituir"})
    {
        SCOPED_TRACE (caption);
        list.saveCurrent();
        ASSERT_NE (list.nameDialog, nullptr);
        // The dialog's field named "name" gets the taken name, and leaving its modal state with 1
        // confirms it.
        list.nameDialog->getTextEditor ("name")->setText ("Rhodes Ambiente");
        list.nameDialog->exitModalState (1);
        ASSERT_TRUE (test::drainMessages());

        auto* question = test::frontAlertWindow();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getDescription(), "Substituir preset. Substituir o preset \"Rhodes Ambiente\"?");
        answer (*question, caption);
        EXPECT_EQ (test::frontAlertWindow(), nullptr);
        EXPECT_EQ (snapshotOf (s.presets.folder) == before, juce::String (caption) == "Cancelar");
    }

    // Replacing also moves the session to the replaced file.
    EXPECT_EQ (s.controller->getCurrentPresetFile(), rhodes);

    // Now the session's own file: replaced without a question.
    list.saveCurrent();
    list.nameDialog->exitModalState (1);
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (test::frontAlertWindow(), nullptr);
}
