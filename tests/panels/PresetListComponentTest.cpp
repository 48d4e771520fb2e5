/*
 * Tests the presets sheet's list and the presetfiles helpers behind it: renaming, saving, loading
 * and deleting presets, keeping the current preset selected, row painting and layout. Most tests
 * write preset files into a test::PresetSession and build a PresetListComponent on its controller.
 * NameAnswer takes over the list's onAskName hook, so name requests are answered at once without a
 * window, and disk effects are checked by comparing snapshots of the preset folder. The OnDisplay
 * tests need a display because they open real alert and name windows; they answer these with
 * exitModalState and then drain the message queue.
 */
#include "panels/PresetListComponent.h"

#include "controls/Theme.h"
#include "panels/PresetFiles.h"
#include "panels/PresetSession.h"
#include "support/Display.h"
#include "support/FileSizeLimit.h"
#include "support/FolderSnapshot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <unistd.h>

using namespace kzr;

namespace
{
using test::snapshotOf;

// Finds the file's index in the scanned list by equal File, or returns -1 when the file is absent;
// the list's rows follow this index.
int rowOf (const PresetManager& presets, const juce::File& file)
{
    for (size_t i = 0; i < presets.presets.size(); ++i)
        if (presets.presets[i].file == file)
            return static_cast<int> (i);
    return -1;
}

// Answers every name request of the list with a fixed name, and remembers the request.
struct NameAnswer
{
    explicit NameAnswer (PresetListComponent& list)
    {
        // Records the title, the initial text and the replacing mode, and counts the call; only
        // when an answer is set does it call the handler, keeping the handler's Result in
        // `answered`. With no answer the request is recorded but nothing is handed on.
        list.onAskName = [this] (const juce::String& title, const juce::String& initial,
                                 PresetListComponent::NameHandler onName, PresetListComponent::Replacing replacing)
        {
            askedTitle = title;
            askedInitial = initial;
            askedReplacing = replacing;
            ++requests;
            if (answer)
                answered = onName (*answer);
        };
    }

    std::optional<juce::String> answer;
    // Starts ok, so a request that is never answered reads as no error.
    juce::Result answered = juce::Result::ok();
    juce::String askedTitle, askedInitial;
    PresetListComponent::Replacing askedReplacing = PresetListComponent::Replacing::never;
    int requests = 0;
};

juce::String storedName (const juce::File& file)
{
    Preset preset;
    // This placeholder remains only if load sets no name, which marks a file whose name could not
    // be read.
    preset.name = "<unreadable>";
    PresetManager (file.getParentDirectory()).load (file, preset);
    return preset.name;
}

// Grows a preset file to exactly `bytes` with blanks inside its root object.
void padTo (const juce::File& file, juce::int64 bytes)
{
    // The blanks go just before the last '}' so the text stays one root object. `missing` counts
    // UTF-8 bytes, so a 150-byte file padded to 200 gets 50 spaces; the file must not already be
    // larger than `bytes`.
    auto text = file.loadFileAsString();
    const auto end = text.lastIndexOfChar ('}');
    const auto missing = bytes - static_cast<juce::int64> (text.getNumBytesAsUTF8());
    ASSERT_GE (missing, 0);
    text =
        text.substring (0, end) + juce::String::repeatedString (" ", static_cast<int> (missing)) + text.substring (end);
    // Writing without unicode header bytes and with line endings left alone keeps the size equal
    // to the text's byte count.
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    ASSERT_EQ (file.getSize(), bytes);
}

// The row's pixels as the list paints them over a given colour.
juce::Image paintRow (PresetListComponent& list, int row, bool selected,
                      juce::Colour under = juce::Colours::transparentBlack, int width = 600)
{
    // The image starts clear and is filled with `under`, so a translucent row fill can be checked
    // against a known colour; 40 px is the row height.
    juce::Image image (juce::Image::ARGB, width, 40, true);
    juce::Graphics g (image);
    g.fillAll (under);
    list.paintListBoxItem (row, g, width, 40, selected);
    return image;
}
} // namespace

TEST (PresetList, RenameWritesTheNewFileAndDeletesTheOldOneOnlyWhenItIsAnotherFile)
{
    struct Case
    {
        const char* label;
        const char* oldFile;
        const char* oldName;
        juce::String answer;
        juce::StringArray filesAfter; // empty: the disk stays as it was
        const char* renamedFile;
        const char* nameAfter;
    };
    // A null renamedFile means the rename is refused and the disk must match its snapshot. A
    // case-only change writes "piano.kzrpreset" and removes "Piano.kzrpreset" as another file, an
    // upper-case extension is written back as ".kzrpreset", and an unchanged file name is
    // rewritten in place with the new stored name. A name already taken (even after trimming), a
    // blank name and an empty name are all refused.
    const Case cases[] = {
        {"a new name",
         "Piano.kzrpreset",
         "Piano",
         "Orgao",
         {"Cordas.kzrpreset", "Orgao.kzrpreset"},
         "Orgao.kzrpreset",
         "Orgao"},
        {"a new name, trimmed",
         "Piano.kzrpreset",
         "Piano",
         " \tOrgao  ",
         {"Cordas.kzrpreset", "Orgao.kzrpreset"},
         "Orgao.kzrpreset",
         "Orgao"},
        {"letter case only",
         "Piano.kzrpreset",
         "Piano",
         "piano",
         {"Cordas.kzrpreset", "piano.kzrpreset"},
         "piano.kzrpreset",
         "piano"},
        {"extension in capitals", "X.KZRPRESET", "X", "X", {"Cordas.kzrpreset", "X.kzrpreset"}, "X.kzrpreset", "X"},
        {"same file name, rewritten in place",
         "Piano.kzrpreset",
         "Velho",
         "Piano",
         {"Cordas.kzrpreset", "Piano.kzrpreset"},
         "Piano.kzrpreset",
         "Piano"},
        {"taken by another preset", "Piano.kzrpreset", "Piano", "Cordas", {}, nullptr, nullptr},
        {"taken by another preset after trimming", "Piano.kzrpreset", "Piano", "  Cordas ", {}, nullptr, nullptr},
        {"blank", "Piano.kzrpreset", "Piano", "   ", {}, nullptr, nullptr},
        {"empty", "Piano.kzrpreset", "Piano", "", {}, nullptr, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A fresh session each time holds the renamed preset and Cordas, so "Cordas" is always a
        // name already taken.
        test::PresetSession s;
        const auto old = s.writePreset (c.oldName, c.oldFile);
        s.writePreset ("Cordas");
        PresetListComponent list (*s.controller);
        list.setSize (600, 400);
        NameAnswer answer (list);
        answer.answer = c.answer;
        const auto before = snapshotOf (s.presets.folder);

        list.list.selectRow (rowOf (s.presets, old));
        list.rename();

        EXPECT_EQ (answer.requests, 1);
        EXPECT_EQ (answer.askedTitle, "Renomear preset");
        EXPECT_EQ (answer.askedInitial, c.oldName);

        if (c.renamedFile == nullptr)
        {
            EXPECT_EQ (snapshotOf (s.presets.folder), before);
            continue;
        }

        EXPECT_EQ (s.fileNames(), c.filesAfter);
        EXPECT_EQ (storedName (s.presets.folder.getChildFile (c.renamedFile)), c.nameAfter);
        // The list shows the disk after the rename.
        ASSERT_EQ (list.getNumRows(), 2);
        EXPECT_TRUE (s.presets.presets[0].name == c.nameAfter || s.presets.presets[1].name == c.nameAfter);
    }
}

TEST (PresetList, RenameReadsPresetsUpToTheSizeLimitAndKeepsTheOldFileWhenTheWriteIsCutShort)
{
    struct Case
    {
        const char* label;
        juce::int64 oldSize; // 0: as written
        std::optional<rlim_t> fileSizeLimit;
        juce::String answer;
        bool renamed;
    };
    // A preset of exactly limits::maxPresetFileBytes can still be renamed, while one byte more is
    // not read and is passed over. A FileSizeLimit of 200 bytes cuts the new file's write short,
    // both when writing another file and when rewriting in place.
    const Case cases[] = {
        {"exactly the limit", limits::maxPresetFileBytes, std::nullopt, "Orgao", true},
        {"one byte over the limit", limits::maxPresetFileBytes + 1, std::nullopt, "Orgao", false},
        {"cut short, to another file", 0, rlim_t (200), "Orgao", false},
        {"cut short, in place", 0, rlim_t (200), "Piano", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        test::PresetSession s;
        const auto old = s.writePreset ("Piano");
        PresetListComponent list (*s.controller);
        NameAnswer answer (list);
        answer.answer = c.answer;
        // The row is selected before padding, so the scan that built the list saw the file at its
        // written size.
        list.list.selectRow (0);
        // The file grows after the scan that listed it.
        if (c.oldSize > 0)
            padTo (old, c.oldSize);
        const auto before = snapshotOf (s.presets.folder);

        {
            // The limit applies only inside this scope, so the snapshot and checks afterwards are
            // not bound by it.
            std::optional<test::FileSizeLimit> limit;
            if (c.fileSizeLimit)
                limit.emplace (*c.fileSizeLimit);
            list.rename();
        }

        if (c.renamed)
        {
            EXPECT_EQ (s.fileNames(), juce::StringArray ("Orgao.kzrpreset"));
            EXPECT_EQ (storedName (s.presets.folder.getChildFile ("Orgao.kzrpreset")), "Orgao");
        }
        else
        {
            EXPECT_EQ (snapshotOf (s.presets.folder), before); // no temporary file left either
        }

        // A write cut short is told to the sheet that asked; a file too large
        // to read is passed over, as a name already taken is.
        EXPECT_EQ (answer.answered.getErrorMessage(),
                   c.fileSizeLimit ? juce::String::fromUTF8 ("N\xc3\xa3o foi poss\xc3\xadvel renomear o preset: "
                                                             "limite de tamanho de arquivo atingido")
                                   : juce::String());
    }
}

TEST (PresetFiles, RemoveDeletesOnlyInsideThePresetFolderAndRescans)
{
    // Only Piano is listed by the scan; the nested file, the file in the session folder and the
    // file in "Presets2" are not.
    test::PresetSession s;
    const auto piano = s.writePreset ("Piano");
    const auto nested = s.presets.folder.getChildFile ("sub").getChildFile ("Pad.kzrpreset");
    ASSERT_TRUE (nested.getParentDirectory().createDirectory());
    ASSERT_TRUE (nested.replaceWithText ("{}"));
    const auto outside = s.folder.child ("Fora.kzrpreset");
    ASSERT_TRUE (outside.replaceWithText ("{}"));
    const auto sibling = s.folder.child ("Presets2").getChildFile ("Orgao.kzrpreset");
    ASSERT_TRUE (sibling.getParentDirectory().createDirectory());
    ASSERT_TRUE (sibling.replaceWithText ("{}"));
    s.presets.scan();
    ASSERT_EQ (s.presets.presets.size(), 1u);

    EXPECT_FALSE (presetfiles::remove (*s.controller, outside));
    // The path of "Presets2" begins with the preset folder's path text, yet the file lies outside
    // the folder and must not be deleted.
    EXPECT_FALSE (presetfiles::remove (*s.controller, sibling)); // a name that only starts like the folder
    // The preset folder itself is not a preset and must be refused.
    EXPECT_FALSE (presetfiles::remove (*s.controller, s.presets.folder));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (sibling.existsAsFile());
    EXPECT_TRUE (s.presets.folder.isDirectory());

    // A completed removal rescans, so the list ends up empty.
    EXPECT_TRUE (presetfiles::remove (*s.controller, piano));
    EXPECT_FALSE (piano.exists());
    EXPECT_TRUE (s.presets.presets.empty());
}

// The session's own file stays true through the list's renames and
// deletions: a rename of the current preset takes it (and the session's name)
// along, a deletion forgets it, and other presets leave it alone.
TEST (PresetList, RenamesAndDeletionsKeepTheSessionsOwnFileTrue)
{
    enum class Action
    {
        rename,
        remove,
    };
    struct Case
    {
        const char* label;
        Action action;
        const char* onPreset;
        const char* newName;
        bool unsaved;          // the session differs from its preset before the action
        const char* fileAfter; // the session's file afterwards; nullptr: none
        const char* nameAfter;
    };
    // Renaming to "Piano:" keeps the file name "Piano.kzrpreset" while the stored and session
    // names become "Piano:". Deleting the current preset clears the session's file but keeps its
    // name "Piano". A rename never changes whether the session has unsaved changes.
    const Case cases[] = {
        {"the current preset renamed", Action::rename, "Piano", "Piano Solo", false, "Piano Solo.kzrpreset",
         "Piano Solo"},
        {"the current preset renamed with unsaved changes", Action::rename, "Piano", "Piano Solo", true,
         "Piano Solo.kzrpreset", "Piano Solo"},
        {"the current preset renamed in place", Action::rename, "Piano", "Piano:", false, "Piano.kzrpreset", "Piano:"},
        {"another preset renamed", Action::rename, "Cordas", "Piano Solo", false, "Piano.kzrpreset", "Piano"},
        {"the current preset deleted", Action::remove, "Piano", nullptr, false, nullptr, "Piano"},
        {"another preset deleted", Action::remove, "Cordas", nullptr, false, "Piano.kzrpreset", "Piano"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        test::PresetSession s;
        const auto piano = s.writePreset ("Piano");
        const auto cordas = s.writePreset ("Cordas");
        ASSERT_TRUE (s.controller->loadPreset (piano));
        PresetListComponent list (*s.controller);
        NameAnswer answer (list);

        if (c.unsaved)
            s.processor.parameters.master_volume->setValueNotifyingHost (0.1f);

        ASSERT_EQ (s.controller->isDirty(), c.unsaved);
        const auto file = juce::String (c.onPreset) == "Piano" ? piano : cordas;

        if (c.action == Action::rename)
        {
            answer.answer = c.newName;
            list.list.selectRow (rowOf (s.presets, file));
            list.rename();
            ASSERT_TRUE (answer.answered.wasOk());
        }
        else
        {
            ASSERT_TRUE (presetfiles::remove (*s.controller, file));
        }

        const auto expectedFile = c.fileAfter != nullptr ? s.presets.folder.getChildFile (c.fileAfter) : juce::File();
        EXPECT_EQ (s.controller->getCurrentPresetFile(), expectedFile);
        EXPECT_EQ (s.controller->getCurrentPresetName(), c.nameAfter);
        EXPECT_EQ (s.controller->isDirty(), c.unsaved);

        // After a rename the list shows the session's preset as the current one.
        if (c.action == Action::rename)
        {
            // After a rename the selected row is the one holding the session's file, which moves
            // with it.
            EXPECT_EQ (list.list.getSelectedRow(), rowOf (s.presets, expectedFile));
        }
    }
}

TEST (PresetFiles, SameFileOnlyForEqualPathsOrTheSameInode)
{
    test::TempFolder folder;
    const auto piano = folder.child ("Piano.kzrpreset");
    ASSERT_TRUE (piano.replaceWithText ("{}"));
    const auto hardLink = folder.child ("Link.kzrpreset");
    // A hard link gives the same inode a second name, so sameFile must treat two different paths
    // as one file.
    ASSERT_EQ (::link (piano.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
    const auto lowerCase = folder.child ("piano.kzrpreset");

    EXPECT_TRUE (presetfiles::sameFile (piano, piano));
    EXPECT_TRUE (presetfiles::sameFile (piano, hardLink));
    EXPECT_TRUE (presetfiles::sameFile (lowerCase, lowerCase)); // equal paths, even missing
    // On this disk names that differ in letter case are two files, whether the second one exists
    // or not.
    EXPECT_FALSE (presetfiles::sameFile (piano, lowerCase));    // another file on this disk
    ASSERT_TRUE (lowerCase.replaceWithText ("{}"));
    EXPECT_FALSE (presetfiles::sameFile (piano, lowerCase));
    // A default File matches nothing.
    EXPECT_FALSE (presetfiles::sameFile (piano, {}));
}

TEST (PresetList, SelectsTheCurrentPresetScrolledIntoViewOrKeepsTheRowNumber)
{
    test::PresetSession s;
    s.writeNumberedPresets (130);
    s.presets.scan();
    const auto current = s.presets.presets[99].file;
    ASSERT_TRUE (s.controller->loadPreset (current));

    // At construction, before any layout: the row is selected.
    PresetListComponent list (*s.controller);
    // At construction the selection is made from the session's current file, here at row 99 of the
    // 130.
    EXPECT_EQ (list.list.getSelectedRow(), 99);
    EXPECT_EQ (list.getNumRows(), 130);

    // Rows are 40 px high, so row 99 spans y 3960..4000; a row counts as visible only when the
    // whole row lies inside the view area.
    auto rowIsVisible = [&list] (int row)
    {
        const auto view = list.list.getViewport()->getViewArea();
        return view.getY() <= row * 40 && (row + 1) * 40 <= view.getBottom();
    };

    list.setSize (700, 500);
    list.list.selectRow (3);
    list.list.scrollToEnsureRowIsOnscreen (3);
    ASSERT_FALSE (rowIsVisible (99));
    // Refreshing while row 3 is selected and row 99 is off screen must select row 99 alone and
    // scroll it into view.
    list.refresh();
    EXPECT_EQ (list.list.getSelectedRow(), 99);
    EXPECT_EQ (list.list.getNumSelectedRows(), 1);
    EXPECT_TRUE (rowIsVisible (99));

    // Reopened with the row still selected but scrolled out of view (the
    // toolkit's selectRow leaves the view alone for a selected row).
    for (const int scrolledTo : {0, 129})
    {
        SCOPED_TRACE (scrolledTo);
        list.list.scrollToEnsureRowIsOnscreen (scrolledTo);
        ASSERT_EQ (list.list.getSelectedRow(), 99);
        ASSERT_FALSE (rowIsVisible (99));
        list.refresh();
        EXPECT_EQ (list.list.getSelectedRow(), 99);
        EXPECT_TRUE (rowIsVisible (99));
    }

    // A session that names no listed file (here: the current file was
    // deleted) leaves the selection at its row number.
    ASSERT_TRUE (current.deleteFile());
    list.refresh();
    EXPECT_EQ (list.getNumRows(), 129);
    EXPECT_EQ (list.list.getSelectedRow(), 99);

    // Paths are compared ignoring case, as everywhere for the current preset.
    const auto other = s.presets.presets[10].file;
    // Only the file name is upper-cased; the refresh must still find preset 10 and select row 10.
    s.controller->applyPreset ({}, other.getParentDirectory().getChildFile (other.getFileName().toUpperCase()));
    list.refresh();
    EXPECT_EQ (list.list.getSelectedRow(), 10);
}

TEST (PresetList, LoadNeedsASelectionAndADoubleClickLoadsTheClickedRowOnce)
{
    test::PresetSession s;
    s.writePreset ("Baixo");
    s.writePreset ("Cordas");
    s.writePreset ("Piano");
    PresetListComponent list (*s.controller);
    list.setSize (600, 400);
    int loaded = 0;
    list.onLoaded = [&loaded] { ++loaded; };

    // Without a selection the load button loads nothing and does not call onLoaded.
    list.loadButton.triggerClick();
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (loaded, 0);
    EXPECT_EQ (s.controller->getCurrentPresetFile(), juce::File());

    // The list box's own row component under the second row.
    auto* row = list.list.getComponentAt (juce::Point<int> (20, 60));
    ASSERT_NE (row, nullptr);
    ASSERT_EQ (list.list.getRowNumberOfComponent (row), 1);
    const auto now = juce::Time::getCurrentTime();
    // Builds a left-button event on the row component with the given click count; all events share
    // one time, so the double-click is judged by the click count alone.
    auto click = [&] (int clicks)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {20.0f, 20.0f},
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, row, row, now, {20.0f, 20.0f}, now, clicks, false);
    };
    row->mouseDown (click (1));
    row->mouseUp (click (1));
    row->mouseDown (click (2));
    row->mouseDoubleClick (click (2));
    row->mouseUp (click (2));

    // The single click only selects; the double-click sequence loads once, so onLoaded runs
    // exactly once and Cordas becomes current.
    EXPECT_EQ (loaded, 1);
    EXPECT_EQ (list.list.getSelectedRow(), 1);
    EXPECT_EQ (s.controller->getCurrentPresetFile(), s.presets.presets[1].file);
    EXPECT_EQ (s.controller->getCurrentPresetName(), "Cordas");

    // A file gone since the scan loads nothing and keeps the sheet open.
    list.list.selectRow (2);
    ASSERT_TRUE (s.presets.presets[2].file.deleteFile());
    // load finds the selected file gone since the scan, so it neither calls onLoaded nor changes
    // the session.
    list.load();
    EXPECT_EQ (loaded, 1);
    EXPECT_EQ (s.controller->getCurrentPresetName(), "Cordas");
}

TEST (PresetList, SaveCurrentStartsFromTheCurrentPresetOnlyWhileItsFileExists)
{
    test::PresetSession s;
    const auto piano = s.writePreset ("Piano");
    PresetListComponent list (*s.controller);
    NameAnswer answer (list);

    // With no answer set, the request is recorded but nothing is saved.
    list.saveCurrent(); // no current preset, no answer
    EXPECT_EQ (answer.askedTitle, "Salvar preset");
    EXPECT_EQ (answer.askedInitial, "");

    ASSERT_TRUE (s.controller->loadPreset (piano));
    list.saveCurrent();
    EXPECT_EQ (answer.askedInitial, "Piano");

    // Confirming writes the file of that name and selects it.
    answer.answer = "Cordas";
    // Saving as "Cordas" writes that file and selects row 0, since Cordas sorts before Piano; the
    // saved preset becomes the session's current one.
    list.saveCurrent();
    EXPECT_EQ (s.fileNames(), juce::StringArray ({"Cordas.kzrpreset", "Piano.kzrpreset"}));
    ASSERT_EQ (list.getNumRows(), 2);
    EXPECT_EQ (list.list.getSelectedRow(), 0);

    // An empty answer saves nothing.
    answer.answer = "";
    list.saveCurrent();
    EXPECT_EQ (s.fileNames().size(), 2);

    ASSERT_TRUE (s.presets.folder.getChildFile ("Cordas.kzrpreset").deleteFile());
    answer.answer.reset();
    list.saveCurrent();
    // The current preset is now Cordas, whose file was just deleted, so the initial text falls
    // back to empty instead of "Piano".
    EXPECT_EQ (answer.askedInitial, "");
}

TEST (PresetListOnDisplay, RemoveAsksAndDeletesOnlyOnYesAndOnlyInsideThePresetFolder)
{
    KZR_NEEDS_DISPLAY();

    test::PresetSession s;
    // The stored name "Piano" differs from the file name, and the question must show the file name
    // without its extension.
    s.writePreset ("Piano", "Piano Antigo.kzrpreset");
    s.writePreset ("Cordas");
    const auto outside = s.folder.child ("Fora.kzrpreset");
    ASSERT_TRUE (outside.replaceWithText ("{}"));
    PresetListComponent list (*s.controller);
    list.setSize (600, 400);

    // No selection: no question.
    list.remove();
    EXPECT_EQ (test::frontAlertWindow(), nullptr);

    struct Case
    {
        const char* label;
        juce::File file;
        int answer;
        bool deleted;
    };
    // Answer 0 cancels and 1 confirms; a confirmed file outside the preset folder must still
    // survive.
    const Case cases[] = {
        {"cancel", s.presets.folder.getChildFile ("Piano Antigo.kzrpreset"), 0, false},
        {"yes", s.presets.folder.getChildFile ("Piano Antigo.kzrpreset"), 1, true},
        {"yes, outside the folder", outside, 1, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        if (c.file == outside)
        {
            // The list as a stale scan might show it.
            s.presets.presets.push_back ({"Fora", {}, outside, {}});
            // Makes the list box see the extra row added by hand.
            list.list.updateContent();
        }
        list.list.selectRow (rowOf (s.presets, c.file));
        list.remove();

        auto* question = test::frontAlertWindow();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getName(), "Apagar preset");
        // The toolkit keeps the message only as "<title>. <message>".
        EXPECT_EQ (question->getDescription(),
                   "Apagar preset. Apagar \"" + c.file.getFileNameWithoutExtension() + "\"?");
        EXPECT_EQ (question->getNumButtons(), 2);
        question->exitModalState (c.answer);
        ASSERT_TRUE (test::drainMessages());

        EXPECT_EQ (test::frontAlertWindow(), nullptr);
        EXPECT_EQ (c.file.existsAsFile(), !c.deleted);
    }

    // The final rescan drops the hand-added entry, leaving one row for Cordas.
    EXPECT_EQ (s.fileNames(), juce::StringArray ("Cordas.kzrpreset"));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (list.getNumRows(), 1);
}

TEST (PresetListOnDisplay, OwnNameWindowAnswersOnlyItsOwnRequestAndOutlivesNothing)
{
    KZR_NEEDS_DISPLAY();

    test::PresetSession s;
    auto list = std::make_unique<PresetListComponent> (*s.controller);
    juce::StringArray answers;
    auto record = [&answers] (const juce::String& name)
    {
        answers.add (name);
        return juce::Result::ok();
    };

    list->askName ("Renomear preset", "Primeiro", record);
    // The list owns the open name window through nameDialog.
    auto* first = list->nameDialog.get();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "Renomear preset");
    EXPECT_EQ (first->getTextEditorContents ("name"), "Primeiro");

    // A second request replaces the first window; the first one's late
    // answer (0) must leave the second window alone.
    list->askName ("Salvar preset", "Segundo", record);
    auto* second = list->nameDialog.get();
    // Draining the queue runs the replaced window's dismissal; the second window must still be the
    // one held, still modal, and nothing may have been answered.
    ASSERT_TRUE (test::drainMessages());
    ASSERT_EQ (list->nameDialog.get(), second);
    EXPECT_TRUE (second->isCurrentlyModal());
    EXPECT_TRUE (answers.isEmpty());

    second->getTextEditor ("name")->setText ("  Novo  ");
    second->exitModalState (1);
    ASSERT_TRUE (test::drainMessages());
    // The typed name is trimmed before it is handed on, and the window is released after its
    // answer.
    EXPECT_EQ (answers, juce::StringArray ("Novo"));
    EXPECT_EQ (list->nameDialog, nullptr);

    // Cancel answers nothing; a blank name is handed on empty.
    list->askName ("Salvar preset", "", record);
    list->nameDialog->exitModalState (0);
    ASSERT_TRUE (test::drainMessages());
    list->askName ("Salvar preset", "   ", record);
    list->nameDialog->exitModalState (1);
    ASSERT_TRUE (test::drainMessages());
    // The cancelled request added nothing, and the blank name arrived as "".
    EXPECT_EQ (answers, juce::StringArray ({"Novo", ""}));

    // A name that could not be used is told in a window of its own.
    const auto failure = juce::String::fromUTF8 ("N\xc3\xa3o foi poss\xc3\xadvel renomear o preset: disco cheio");
    list->askName ("Renomear preset", "Cheio",
                   [&failure] (const juce::String&) { return juce::Result::fail (failure); });
    list->nameDialog->exitModalState (1);
    ASSERT_TRUE (test::drainMessages());
    auto* told = test::frontAlertWindow();
    ASSERT_NE (told, nullptr);
    // The handler's failure appears in an alert whose description is the request's title, a full
    // stop, and the message.
    EXPECT_EQ (told->getDescription(), "Renomear preset. " + failure);
    told->exitModalState (0);
    ASSERT_TRUE (test::drainMessages());

    // The list goes while its window is open: the late answer finds neither.
    list->askName ("Salvar preset", "Ultimo", record);
    // Destroying the list while its window is open must leave no answer to arrive and no modal
    // component behind.
    list.reset();
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (answers.size(), 2);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (PresetList, RowsPaintTheirNumberNameAndDescriptionAndDimRowsBeyondProgramChange)
{
    test::PresetSession s;
    s.writeNumberedPresets (130);
    PresetListComponent list (*s.controller);

    // Backgrounds: even, odd, selected.
    EXPECT_EQ (paintRow (list, 0, false).getPixelAt (300, 2), theme::panel);
    EXPECT_EQ (paintRow (list, 1, false).getPixelAt (300, 2), theme::panelInset);
    // The selected fill is translucent: over the background, each channel within one step.
    const auto selected = paintRow (list, 1, true, theme::background).getPixelAt (300, 2);
    const auto accent = theme::background.overlaidWith (theme::accentBlue.withAlpha ((juce::uint8) 0x59));
    EXPECT_NEAR (selected.getRed(), accent.getRed(), 1);
    EXPECT_NEAR (selected.getGreen(), accent.getGreen(), 1);
    EXPECT_NEAR (selected.getBlue(), accent.getBlue(), 1);
    // Row 130 is past the last row (129), so nothing is painted.
    EXPECT_TRUE (paintRow (list, 130, false).getPixelAt (300, 2).isTransparent());

    // The number column as the rule paints it: 1..128 muted, then "-" dimmed.
    auto expectedNumber = [] (int row, const juce::String& text, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 600, 40, true);
        juce::Graphics g (image);
        g.fillAll (row % 2 == 0 ? theme::panel : theme::panelInset);
        g.setColour (colour);
        g.setFont (theme::font (11.5f, true));
        g.drawText (text, 8, 0, 26, 40, juce::Justification::centredRight, false);
        return image;
    };
    auto sameNumberColumn = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    const auto dimmed = theme::textMuted.withAlpha ((juce::uint8) 0x66);
    EXPECT_TRUE (sameNumberColumn (paintRow (list, 127, false), expectedNumber (127, "128", theme::textMuted)));
    EXPECT_TRUE (sameNumberColumn (paintRow (list, 128, false), expectedNumber (128, "-", dimmed)));
    EXPECT_TRUE (sameNumberColumn (paintRow (list, 129, false), expectedNumber (129, "-", dimmed)));
    // The two negative checks show the comparison can tell a number from "-" and a dimmed colour
    // from a muted one.
    EXPECT_FALSE (sameNumberColumn (paintRow (list, 128, false), expectedNumber (128, "129", theme::textMuted)));
    EXPECT_FALSE (sameNumberColumn (paintRow (list, 128, false), expectedNumber (128, "-", theme::textMuted)));
}

TEST (PresetList, ButtonRowAndListShareTheHeight)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> load, save, rename, remove, list;
    };
    // The buttons sit at the bottom, 36 px high, with 8 px gaps between them and above them. At
    // width 1000 each button is (1000 - 24) / 4 = 244 wide and the list is 600 - 36 - 8 = 556
    // high. At 603 the width 144.75 is cut to 144 and the last button takes the remaining 603 -
    // 456 = 147. A height of 40 leaves the list 0 high, and at 20 x 30 the buttons shrink to the
    // full height and zero width, with their x kept within the width.
    const Case cases[] = {
        {1000,
         600,
         {0, 564, 244, 36},
         {252, 564, 244, 36},
         {504, 564, 244, 36},
         {756, 564, 244, 36},
         {0, 0, 1000, 556}},
        {603, 40, {0, 4, 144, 36}, {152, 4, 144, 36}, {304, 4, 144, 36}, {456, 4, 147, 36}, {0, 0, 603, 0}},
        {20, 30, {0, 0, 0, 30}, {8, 0, 0, 30}, {16, 0, 0, 30}, {20, 0, 0, 30}, {0, 0, 20, 0}},
    };
    test::PresetSession s;
    PresetListComponent list (*s.controller);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        list.setSize (c.w, c.h);
        EXPECT_EQ (list.loadButton.getBounds(), c.load);
        EXPECT_EQ (list.saveCurrentButton.getBounds(), c.save);
        EXPECT_EQ (list.renameButton.getBounds(), c.rename);
        EXPECT_EQ (list.removeButton.getBounds(), c.remove);
        EXPECT_EQ (list.list.getBounds(), c.list);
    }
}
