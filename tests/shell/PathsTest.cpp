// The data folder: found as the toolkit finds its user application-data
// folder, but from the bytes of the home folder and of "user-dirs.dirs", so a
// name that is not UTF-8 is told apart (start-up refuses it) instead of
// becoming another folder beside the real one.
#include "shell/Paths.h"
#include "instruments/Utf8Text.h"
#include "shell/Diagnostics.h"
#include "support/OddNames.h"
#include "support/Scoped.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kzr
{
namespace
{
    // Added to the config folder to give the data folder, matching the three getChildFile steps
    // below.
    const std::string below = "/Application Support/Korvala/Player";

    // HOME set (or unset) for one scope.
    struct HomeVariable : test::ScopedEnvironment
    {
        // A value sets HOME for the scope and nullopt unsets it.
        explicit HomeVariable (const std::optional<std::string>& value)
            : test::ScopedEnvironment ("HOME", value)
        {
        }
    };

    TEST (Paths, DataFolderIsBelowTheUserApplicationDataFolderAndNotCreated)
    {
        const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                  .getChildFile ("Application Support")
                                  .getChildFile ("Korvala")
                                  .getChildFile ("Player");
        // Recorded so the test can show that asking for the folder does not create it.
        const auto existedBefore = expected.exists();

        EXPECT_EQ (paths::getAppDataDirectory(), expected);
        EXPECT_TRUE (expected.getFullPathName().endsWith ("/Application Support/Korvala/Player"));
        EXPECT_EQ (expected.exists(), existedBefore);
    }

    TEST (Paths, TheHomeFolderIsHomeElseThePasswordEntry)
    {
        // The password entry's home, which homeFolder must fall back to.
        const auto* entry = ::getpwuid (::getuid());
        ASSERT_NE (entry, nullptr);
        const std::string fromPasswords (entry->pw_dir);

        {
            // A HOME that is not valid UTF-8 comes back byte for byte.
            HomeVariable home (std::string ("/casa/jos\xe9"));
            EXPECT_EQ (paths::homeFolder(), "/casa/jos\xe9");
        }
        {
            HomeVariable home (std::nullopt);
            EXPECT_EQ (paths::homeFolder(), fromPasswords);
        }
        {
            // An empty HOME is treated like an unset one.
            HomeVariable home (std::string{});
            EXPECT_EQ (paths::homeFolder(), fromPasswords);
        }
    }

    // Homes and user-dirs.dirs lines: where the folder's path is UTF-8 it is
    // the toolkit's own folder; where it is not, its bytes, and the refusal
    // names it as the log escapes it.
    TEST (Paths, ADataFolderWhosePathIsNotUtf8IsToldApartAsItsBytes)
    {
        test::TempFolder temp;
        const auto root = temp.get().getFullPathName().toStdString();
        // Two config folders, one with a name that is not valid UTF-8, so the lines below can name
        // either.
        ASSERT_TRUE (test::makeFolderNamed (temp.get(), "cfg"));
        ASSERT_TRUE (test::makeFolderNamed (temp.get(), "cfg\xe9"));

        struct Case
        {
            std::string what;
            std::string home;
            std::string userDirs; // the file's text; none when empty
            std::string expected; // the config folder's bytes
        };

        std::vector<Case> cases;
        // Each odd home gets no user-dirs.dirs, so the answer is that home's .config.
        for (const auto& odd : test::oddNames())
            cases.push_back ({std::string ("a home named ") + odd.what,
                              root + "/" + odd.bytes,
                              {},
                              root + "/" + odd.bytes + "/.config"});

        const auto plain = root + "/casa";
        cases.push_back (
            {"a line naming an existing folder", plain, "XDG_CONFIG_HOME=\"" + root + "/cfg\"\n", root + "/cfg"});
        // $HOME is expanded, blanks around the key and '=' are allowed, as are single quotes, a
        // trailing slash and \r; home/../cfg ends up as root/cfg.
        cases.push_back ({"a line with $HOME, blanks and single quotes", root + "/casa2",
                          "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_CONFIG_HOME = '$HOME/../cfg/' \r\n",
                          root + "/cfg"});
        // A line naming a missing folder, or a relative path, falls back to home/.config.
        cases.push_back (
            {"a line naming no folder", plain, "XDG_CONFIG_HOME=\"/nowhere/at/all\"\n", plain + "/.config"});
        cases.push_back ({"a relative line", plain, "XDG_CONFIG_HOME=cfg\n", plain + "/.config"});
        // A line for another key that is not UTF-8 is skipped, and the config line naming the
        // non-UTF-8 folder is followed.
        cases.push_back ({"a line naming an existing folder not in UTF-8", plain,
                          "XDG_MUSIC_DIR=\"$HOME/M\xfasica\"\nXDG_CONFIG_HOME=\"" + root + "/cfg\xe9\"\n",
                          root + "/cfg\xe9"});
        cases.push_back ({"a home not in UTF-8 whose line names a valid folder", root + "/casa\xe9",
                          "XDG_CONFIG_HOME=\"" + root + "/cfg\"\n", root + "/cfg"});

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            // Clears anything left in this home so mkdir succeeds; the plain home is reused by
            // several cases.
            test::removeTree (c.home);
            ASSERT_EQ (::mkdir (c.home.c_str(), 0755), 0);

            if (!c.userDirs.empty())
            {
                ASSERT_EQ (::mkdir ((c.home + "/.config").c_str(), 0755), 0);
                std::ofstream (c.home + "/.config/user-dirs.dirs", std::ios::binary) << c.userDirs;
            }

            const auto found = paths::findAppDataDirectory (c.home);
            const auto path = c.expected + below;

            // Whether the full path is valid UTF-8 decides the branch: either a folder with
            // nothing unreadable, or no folder and the raw bytes in unreadable.
            if (utf8::isWellFormed (path.data(), path.size()))
            {
                EXPECT_TRUE (found.unreadable.empty());
                EXPECT_EQ (found.folder, juce::File (juce::String::fromUTF8 (path.c_str())));

                // The toolkit's own answer, with this home.
                if (utf8::isWellFormed (c.home.data(), c.home.size()))
                {
                    HomeVariable home (c.home);
                    EXPECT_EQ (
                        found.folder.getFullPathName(),
                        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName() +
                            below);
                }
            }
            else
            {
                EXPECT_EQ (found.folder, juce::File());
                EXPECT_EQ (found.unreadable, path);
                // The refusal text must hold the path as diagnostics escapes it onto one line.
                EXPECT_TRUE (paths::unreadableDataFolderText (path).contains (diagnostics::oneLineOfBytes (path)));
            }

            test::removeTree (c.home);
        }
    }
} // namespace
} // namespace kzr
