#include "shell/DesktopFileAccess.h"
#include "support/Display.h"
#include "support/LogCapture.h"
#include "support/OddNames.h"
#include "support/PointerClicks.h"
#include "support/Scoped.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"
#include "support/XMouse.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kzr;

TEST (DesktopFileAccess, ChooserResultsKeepOnlyWhatFits)
{
    test::TempFolder folder;
    const auto a = folder.child ("a.sf2");
    const auto b = folder.child ("b.sfz");
    const auto sub = folder.child ("sub");
    ASSERT_TRUE (a.replaceWithText ("x") && b.replaceWithText ("x") && sub.createDirectory());

    const auto files = DesktopFileAccess::keepExistingFiles ({b, sub, folder.child ("gone.sf2"), juce::File(), a});
    ASSERT_EQ (files.size(), 2u);
    EXPECT_EQ (files[0].file, b);
    EXPECT_EQ (files[1].file, a);
    EXPECT_TRUE (files[0].bookmark.isEmpty() && files[1].bookmark.isEmpty());

    EXPECT_TRUE (DesktopFileAccess::keepExistingFiles ({}).empty()); // cancelled

    EXPECT_EQ (DesktopFileAccess::firstExistingFolder ({sub, folder.get()}), sub);
    EXPECT_EQ (DesktopFileAccess::firstExistingFolder ({a}), juce::File());
    EXPECT_EQ (DesktopFileAccess::firstExistingFolder ({folder.child ("gone")}), juce::File());
    EXPECT_EQ (DesktopFileAccess::firstExistingFolder ({}), juce::File()); // cancelled
}

TEST (DesktopFileAccess, EachFolderChooserSaysWhatIsChosen)
{
    using Kind = FileAccess::FolderKind;
    EXPECT_EQ (DesktopFileAccess::folderChooserTitle (Kind::instruments), "Importar pasta de timbres");
    EXPECT_EQ (DesktopFileAccess::folderChooserTitle (Kind::pads), "Escolher pasta de pads");
}

TEST (DesktopFileAccess, ResolveUsesThePathOnly)
{
    DesktopFileAccess access;
    EXPECT_TRUE (access.supportsFolderImport());
    EXPECT_EQ (access.describeAccessRules(),
               "Os arquivos permanecem onde estao; a biblioteca guarda apenas referencias.");

    FileReference withPath;
    withPath.path = "/tmp/kzr/Piano.sf2";
    withPath.bookmark = "content://x";
    EXPECT_EQ (access.resolve (withPath), juce::File ("/tmp/kzr/Piano.sf2"));

    FileReference bookmarkOnly;
    bookmarkOnly.bookmark = "file:///tmp/kzr/Piano.sf2";
    EXPECT_EQ (access.resolve (bookmarkOnly), juce::File());

    FileReference relative;
    relative.path = "Piano.sf2";
    EXPECT_EQ (access.resolve (relative), juce::File());
}

namespace
{
template <typename Type>
Type* findChild (juce::Component& parent, const std::function<bool (Type&)>& matches = {})
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && (!matches || matches (*typed)))
            return typed;

        if (auto* deeper = findChild<Type> (*child, matches))
            return deeper;
    }

    return nullptr;
}

juce::FileChooserDialogBox* openChooser()
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (modal.getModalComponent (i)))
            return box;

    return nullptr;
}

// Whether the list box itself lays out `rows` rows. The folder's reader, a
// thread, fills the list (the model) and only then sends the change message
// by which the list box hears of the rows; on a busy machine the reader can
// be held up between the two.
bool listBoxHasRows (juce::ListBox& list, int rows)
{
    const auto rowAt = [&list] (int row)
    { return list.getRowContainingPosition (1, list.getRowPosition (row, true).getCentreY()); };
    return rowAt (rows - 1) == rows - 1 && rowAt (rows) == -1;
}

// The toolkit's chooser (the one a desktop without a native chooser gets),
// browsed into `folder`, once its list and its list box show `rows` rows;
// null otherwise. A click that came before the list box had the rows landed
// on none (or on the rows of the folder it showed first) and chose nothing.
juce::ListBox* chooserListIn (const juce::File& folder, int rows)
{
    juce::ListBox* list = nullptr;
    const auto listed = [&]
    {
        auto* box = openChooser();
        auto* browser = box != nullptr ? findChild<juce::FileBrowserComponent> (*box) : nullptr;

        if (browser == nullptr)
            return false;

        if (browser->getRoot() != folder)
            browser->setRoot (folder);

        list = findChild<juce::ListBox> (*box);
        return list != nullptr && list->getModel() != nullptr && list->getModel()->getNumRows() == rows &&
               listBoxHasRows (*list, rows);
    };
    // A folder shown first with as many rows passes that look before the
    // list box heard of the new one; once the messages are drained every
    // notice sent so far, that one too, has come.
    const auto shown = test::waitUntil (listed) && test::drainMessages() && listed();
    return shown ? list : nullptr;
}

juce::String rowText (juce::ListBox& list, int row)
{
    auto* browser = list.findParentComponentOfClass<juce::FileBrowserComponent>();
    auto* display = dynamic_cast<juce::DirectoryContentsDisplayComponent*> (&list);
    return browser != nullptr && display != nullptr ? display->directoryContentsList.getFile (row).getFileName()
                                                    : juce::String();
}

bool clickRowNamed (test::XMouse& mouse, juce::ListBox& list, const juce::String& name)
{
    for (int row = 0; row < list.getModel()->getNumRows(); ++row)
        if (rowText (list, row) == name)
            return test::clickAt (mouse, list, list.localPointToGlobal (list.getRowPosition (row, true).getCentre()));

    return false;
}

juce::TextButton* chooserButton (const juce::String& caption)
{
    auto* box = openChooser();
    return box != nullptr
               ? findChild<juce::TextButton> (*box, [&] (juce::TextButton& b) { return b.getButtonText() == caption; })
               : nullptr;
}

bool clickButton (test::XMouse& mouse, const juce::String& caption)
{
    auto* button = chooserButton (caption);
    return button != nullptr && test::clickOn (mouse, *button);
}
} // namespace

// The toolkit's own choosers (a desktop without a native one) browse into a
// folder holding names that are not UTF-8 and stay alive. They show such a
// file under U+FFFD and cannot choose it (nothing is there under that name:
// "Open" stays off); a folder so named they cannot tell from a file. A valid
// choice beside them goes through.
TEST (DesktopFileAccessOnDisplay, TheToolkitsChoosersBrowseNamesThatAreNotUtf8)
{
    KZR_NEEDS_DISPLAY();
    test::XMouse mouse;
    ASSERT_TRUE (mouse.isOpen()) << "no X test extension";
    test::TempFolder folder;
    const auto& sounds = folder.get();
    ASSERT_TRUE (test::makeFolderNamed (sounds, "Pads"));
    ASSERT_TRUE (test::writeFileNamed (sounds, "Bom.sf2"));
    int validNames = 0;

    for (const auto& odd : test::oddNames())
    {
        ASSERT_TRUE (test::makeFolderNamed (sounds, odd.bytes + " pasta"));
        ASSERT_TRUE (test::writeFileNamed (sounds, odd.bytes + ".sf2"));
        validNames += odd.utf8 ? 1 : 0;
    }

    DesktopFileAccess access;

    // The pads sheet's folder chooser: the valid folders listed, one chosen.
    juce::File chosenFolder ("/nada");
    access.pickFolder (FileAccess::FolderKind::pads,
                       [&] (const juce::File& chosen, const juce::String&) { chosenFolder = chosen; });
    auto* folders = chooserListIn (sounds, 1 + validNames);
    ASSERT_NE (folders, nullptr);
    ASSERT_TRUE (clickRowNamed (mouse, *folders, "Pads"));
    ASSERT_TRUE (clickButton (mouse, TRANS ("Open")));
    ASSERT_TRUE (test::waitUntil ([&] { return chosenFolder != juce::File ("/nada"); }));
    EXPECT_EQ (chosenFolder.getFullPathName(), sounds.getChildFile ("Pads").getFullPathName());

    // The import chooser: the same folders and every file, the odd ones under
    // U+FFFD, which cannot be chosen.
    std::optional<std::vector<FileAccess::PickedFile>> picked;
    access.pickSoundFiles ([&] (const std::vector<FileAccess::PickedFile>& files) { picked = files; });
    auto* files = chooserListIn (sounds, 1 + validNames + 1 + (int) test::oddNames().size());
    ASSERT_NE (files, nullptr);
    ASSERT_TRUE (clickRowNamed (mouse, *files, juce::String::fromUTF8 ("Piano 5\xef\xbf\xbd 000.sf2")));
    ASSERT_NE (chooserButton (TRANS ("Open")), nullptr);
    EXPECT_FALSE (chooserButton (TRANS ("Open"))->isEnabled());
    ASSERT_TRUE (clickRowNamed (mouse, *files, "Bom.sf2"));
    ASSERT_TRUE (clickButton (mouse, TRANS ("Open")));
    ASSERT_TRUE (test::waitUntil ([&] { return picked.has_value(); }));
    ASSERT_EQ (picked->size(), 1u);
    EXPECT_EQ (picked->front().file.getFullPathName(), sounds.getChildFile ("Bom.sf2").getFullPathName());
}

// A native chooser (here a stand-in for the desktop's, answering a name that
// is not UTF-8 as its bytes) is read by the toolkit as another code page: the
// choice is refused in a clear message and logged, and nothing is chosen,
// for a file and for the pads' folder.
TEST (DesktopFileAccess, ANativeChoosersAnswerThatIsNotUtf8IsRefused)
{
    test::TempFolder folder;
    const auto& sounds = folder.get();
    const auto bin = folder.child ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto answer = folder.child ("answer");
    ASSERT_TRUE (
        test::writeFileNamed (bin, "zenity", "#!/bin/sh\ncat '" + answer.getFullPathName().toStdString() + "'\n"));
    ASSERT_TRUE (bin.getChildFile ("zenity").setExecutePermission (true));
    const test::ScopedEnvironment pathFirst (
        "PATH", (bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {})).toStdString());

    for (const bool asFolder : {false, true})
    {
        SCOPED_TRACE (asFolder ? "folder" : "file");
        const std::string name = asFolder ? "pads\xe9" : "Piano 5\x80 000.sf2";
        ASSERT_TRUE (asFolder ? test::makeFolderNamed (sounds, name) : test::writeFileNamed (sounds, name));
        ASSERT_TRUE (test::writeFileNamed (folder.get(), "answer", test::pathIn (sounds, name) + "\n"));
        test::LogCapture log;
        DesktopFileAccess access;
        bool answered = false;
        juce::File chosen ("/nada");

        if (asFolder)
            access.pickFolder (FileAccess::FolderKind::pads,
                               [&] (const juce::File& f, const juce::String&)
                               {
                                   chosen = f;
                                   answered = true;
                               });
        else
            access.pickSoundFiles (
                [&] (const std::vector<FileAccess::PickedFile>& files)
                {
                    chosen = files.empty() ? juce::File() : files.front().file;
                    answered = true;
                });

        ASSERT_TRUE (test::waitUntil ([&] { return answered; }));
        EXPECT_EQ (chosen, juce::File());
        EXPECT_TRUE (log.contains ("KZR erro: "));
        EXPECT_TRUE (log.contains (": " + unstorableNameText())) << log.lines().joinIntoString ("\n");
    }
}
