#include <gtest/gtest.h>
#include <shell/Paths.h>

namespace
{
TEST (Paths, DataFolderIsBelowTheUserApplicationDataFolderAndNotCreated)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Application Support")
                              .getChildFile ("Korvala")
                              .getChildFile ("Player");
    const auto existedBefore = expected.exists();

    EXPECT_EQ (kzr::paths::getAppDataDirectory(), expected);
    EXPECT_TRUE (expected.getFullPathName().endsWith ("/Application Support/Korvala/Player"));
    EXPECT_EQ (expected.exists(), existedBefore);
}
} // namespace
