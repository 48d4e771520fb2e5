#include "shell/SettingsAtQuit.h"
#include "session/AppSettings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace kzr;

TEST (SettingsAtQuit, TransposeStoredWithoutSavingReachesTheFile)
{
    test::TempFolder folder;
    AppSettings settings (folder.child ("settings.json"));

    // Nothing stored: nothing to write.
    EXPECT_FALSE (settingsatquit::saveUnsavedTranspose (settings));
    EXPECT_FALSE (settings.getFile().exists());

    // Stored, file missing: written.
    settings.setValue ("transpose", 3);
    EXPECT_TRUE (settingsatquit::saveUnsavedTranspose (settings));

    // Same value on disk: not written again.
    ASSERT_TRUE (settings.getFile().setLastModificationTime (juce::Time (2000, 0, 1, 0, 0)));
    EXPECT_FALSE (settingsatquit::saveUnsavedTranspose (settings));
    EXPECT_EQ (settings.getFile().getLastModificationTime(), juce::Time (2000, 0, 1, 0, 0));

    // Changed after the last save: written, and it reads back.
    settings.setValue ("transpose", -5);
    EXPECT_TRUE (settingsatquit::saveUnsavedTranspose (settings));

    AppSettings reread (settings.getFile());
    reread.load();
    EXPECT_EQ ((int) reread.getValue ("transpose"), -5);

    // A file that cannot be read is replaced by what is in memory.
    ASSERT_TRUE (settings.getFile().replaceWithText ("{ not json"));
    EXPECT_TRUE (settingsatquit::saveUnsavedTranspose (settings));
    AppSettings repaired (settings.getFile());
    repaired.load();
    EXPECT_EQ ((int) repaired.getValue ("transpose"), -5);
}
