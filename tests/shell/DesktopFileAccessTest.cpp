#include "shell/DesktopFileAccess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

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
