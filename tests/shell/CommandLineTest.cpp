#include "shell/CommandLine.h"
#include "engine/PadLibrary.h"
#include "support/OddNames.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kzr
{
namespace
{
    std::string bytesOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    TEST (CommandLine, OnePathWithQuotesThenBlanksRemoved)
    {
        const std::string base ("/base/folder");

        struct Case
        {
            const char* text;
            juce::File expected;
        };

        const Case cases[]{
            {"\"/tmp/Piano Grande.sf2\"", juce::File ("/tmp/Piano Grande.sf2")},
            {"  /tmp/x.sf2  ", juce::File ("/tmp/x.sf2")},
            {"'/tmp/x.sfz'", juce::File ("/tmp/x.sfz")},
            {"\" /tmp/x.sf2 \"", juce::File ("/tmp/x.sf2")},
            {"/tmp/Pads", juce::File ("/tmp/Pads")},
            {"piano.sf2", juce::File ("/base/folder/piano.sf2")},
            {"\"sub dir/piano.sf2\"", juce::File ("/base/folder/sub dir/piano.sf2")},
            {"~/piano.sf2", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("piano.sf2")},
            {"\"/tmp/\xc3\x93rg\xc3\xa3o.sf2\"", juce::File (juce::String::fromUTF8 ("/tmp/\xc3\x93rg\xc3\xa3o.sf2"))},
            {"", juce::File()},
            {"   ", juce::File()},
            {"\"\"", juce::File()},
            {"\"", juce::File()},
            {"\"  \"", juce::File()},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            const auto named = commandline::pathFrom (c.text, base);
            EXPECT_EQ (named.file, c.expected);
            EXPECT_TRUE (named.unreadable.empty());
        }
    }

    // Arguments are joined as the toolkit joins them (one holding a blank in
    // quotes), then read as one path: never made text before their bytes are
    // checked. A name that is not UTF-8, or a working folder so named, is
    // kept as bytes to be refused by that name.
    TEST (CommandLine, ANameThatIsNotUtf8IsKeptAsItsBytes)
    {
        for (const auto& odd : test::oddNames())
        {
            SCOPED_TRACE (odd.what);
            const auto name = odd.bytes + ".sf2";
            const char* argv[] = {"korvala-player", name.c_str()};
            const auto line = commandline::joinArguments (2, argv);
            EXPECT_EQ (line, name.find (' ') != std::string::npos ? "\"" + name + "\"" : name);

            for (const auto& base : {std::string ("/base/folder"), std::string ("/base/pasta\xe9")})
            {
                SCOPED_TRACE (base);
                const bool baseIsUtf8 = base.back() != '\xe9';
                const auto relative = commandline::pathFrom (line, base);
                const auto absolutePath = "/tmp/" + name;
                const char* absoluteArgv[] = {"korvala-player", absolutePath.c_str()};
                const auto absolute = commandline::pathFrom (commandline::joinArguments (2, absoluteArgv), base);

                if (odd.utf8)
                    EXPECT_EQ (bytesOf (absolute.file), "/tmp/" + name);
                else
                    EXPECT_EQ (absolute.unreadable, "/tmp/" + name);

                if (odd.utf8 && baseIsUtf8)
                {
                    EXPECT_EQ (bytesOf (relative.file), base + "/" + name);
                    EXPECT_TRUE (relative.unreadable.empty());
                }
                else
                {
                    EXPECT_EQ (relative.file, juce::File());
                    EXPECT_EQ (relative.unreadable, base + "/" + name);
                }

                EXPECT_EQ (commandline::fileNameOf (relative.unreadable.empty() ? bytesOf (relative.file)
                                                                                : relative.unreadable),
                           name);
            }
        }

        const char* several[] = {"korvala-player", "a", "b c", "\"d e\""};
        EXPECT_EQ (commandline::joinArguments (4, several), "a \"b c\" \"d e\"");
        EXPECT_EQ (commandline::joinArguments (1, several), "");
    }

    // Started from a folder whose name is not UTF-8: the working folder is
    // read as bytes, a relative name from there is refused by that name, and
    // what is read of the folder at start stays harmless.
    TEST (CommandLine, AStartFromAFolderWhoseNameIsNotUtf8)
    {
        test::TempFolder temp;

        for (const auto& odd : test::oddNames())
        {
            SCOPED_TRACE (odd.what);
            ASSERT_TRUE (test::makeFolderNamed (temp.get(), odd.bytes));
            const auto folder = test::pathIn (temp.get(), odd.bytes);
            const auto before = commandline::workingFolder();
            ASSERT_EQ (::chdir (folder.c_str()), 0);

            const auto working = commandline::workingFolder();
            const auto named = commandline::pathFrom ("piano.sf2", working);
            const auto toolkitView = juce::File::getCurrentWorkingDirectory().getFullPathName();
            PadLibrary::getFactoryFolder(); // read at start, from there
            ASSERT_EQ (::chdir (before.c_str()), 0);

            EXPECT_EQ (working, folder);
            EXPECT_EQ (named.unreadable.empty(), odd.utf8);
            EXPECT_EQ (named.unreadable.empty() ? bytesOf (named.file) : named.unreadable, folder + "/piano.sf2");
            EXPECT_EQ (toolkitView.toStdString() == folder, odd.utf8);
        }
    }
    std::string realPathOf (const std::string& path)
    {
        const std::unique_ptr<char, decltype (&std::free)> real (::realpath (path.c_str(), nullptr), &std::free);
        return real != nullptr ? std::string (real.get()) : std::string();
    }

    // What the system opens for a path given from the working folder, by
    // device and inode; nothing when it opens nothing.
    std::optional<std::pair<dev_t, ino_t>> identityOf (const std::string& path)
    {
        struct stat info;
        if (::stat (path.c_str(), &info) != 0)
            return std::nullopt;
        return std::make_pair (info.st_dev, info.st_ino);
    }

    // "." and ".." are resolved on the bytes before the UTF-8 check, so from a
    // folder whose name is not UTF-8 "../inst/x.sf2" names a valid path; and
    // every path names what the system itself opens from that folder: ".."
    // after a link is the parent of where the link leads, and after a part
    // that is missing or a file it names nothing.
    TEST (CommandLine, DotsAreResolvedOnTheBytesAsTheSystemResolvesThem)
    {
        test::TempFolder temp;
        const auto root = realPathOf (temp.get().getFullPathName().toStdString());
        const auto start = root + "/pasta\xe9";
        ASSERT_EQ (::mkdir (start.c_str(), 0755), 0);
        ASSERT_TRUE (temp.child ("inst").createDirectory());
        ASSERT_TRUE (temp.child ("inst/x.sf2").replaceWithText ("x"));
        ASSERT_TRUE (temp.child ("real/deep").createDirectory());
        ASSERT_TRUE (temp.child ("real/x.sf2").replaceWithText ("x"));
        ASSERT_TRUE (temp.child ("real/deep/x.sf2").replaceWithText ("x"));
        ASSERT_EQ (::symlink ("../real/deep", (start + "/link").c_str()), 0);
        ASSERT_TRUE (test::writeFileNamed (juce::File (root), "pasta\xe9/x.sf2"));

        enum class Kind
        {
            file,
            unreadable,
            notThere
        };

        struct Case
        {
            std::string text;
            Kind kind;
            std::string expected; // the path's bytes
        };

        const Case cases[]{
            {"../inst/x.sf2", Kind::file, root + "/inst/x.sf2"},
            {"\"./.././inst//./x.sf2\"", Kind::file, root + "/inst/x.sf2"},
            {start + "/../inst/x.sf2", Kind::file, root + "/inst/x.sf2"},
            {"link/../x.sf2", Kind::file, root + "/real/x.sf2"},
            {"link/../../pasta\xe9/x.sf2", Kind::unreadable, start + "/x.sf2"},
            {"link/x.sf2", Kind::unreadable, start + "/link/x.sf2"},
            {"x.sf2", Kind::unreadable, start + "/x.sf2"},
            {"..", Kind::file, root},
            {"../../../../../../../../../../..", Kind::file, "/"},
            {"nada/../x.sf2", Kind::notThere, start + "/nada/../x.sf2"},
            {"../inst/x.sf2/../x.sf2", Kind::notThere, start + "/../inst/x.sf2/../x.sf2"},
        };

        const auto before = commandline::workingFolder();
        ASSERT_EQ (::chdir (start.c_str()), 0);
        const auto working = commandline::workingFolder();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            const auto named = commandline::pathFrom (c.text, working);

            EXPECT_FALSE (named.noWorkingFolder);
            EXPECT_EQ (named.file != juce::File(), c.kind == Kind::file);
            EXPECT_EQ (!named.unreadable.empty(), c.kind == Kind::unreadable);
            EXPECT_EQ (!named.unfollowed.empty(), c.kind == Kind::notThere);
            const auto bytes = c.kind == Kind::file         ? bytesOf (named.file)
                               : c.kind == Kind::unreadable ? named.unreadable
                                                            : named.unfollowed;
            EXPECT_EQ (bytes, c.expected);

            // The system, given the same text from the same folder.
            const auto given = c.text.front() == '"' ? c.text.substr (1, c.text.size() - 2) : c.text;
            const auto opened = identityOf (given);
            EXPECT_TRUE (opened.has_value() || c.kind == Kind::notThere);
            if (c.kind != Kind::notThere)
            {
                EXPECT_EQ (identityOf (bytes), opened);
            }
        }

        ASSERT_EQ (::chdir (before.c_str()), 0);
    }

    // A working folder that was deleted has no path: a relative name is
    // refused as such, never looked for from "/", while an absolute one
    // still names its file.
    TEST (CommandLine, ARelativeNameFromADeletedWorkingFolderNamesNothing)
    {
        test::TempFolder temp;
        const auto gone = temp.get().getFullPathName().toStdString() + "/gone";
        ASSERT_EQ (::mkdir (gone.c_str(), 0755), 0);
        const auto before = commandline::workingFolder();
        ASSERT_EQ (::chdir (gone.c_str()), 0);
        ASSERT_EQ (::rmdir (gone.c_str()), 0);
        const auto working = commandline::workingFolder();
        ASSERT_EQ (::chdir (before.c_str()), 0);

        EXPECT_EQ (working, "");

        for (const char* text : {"tmp", "x.sf2", "./tmp", "../x.sf2"})
        {
            SCOPED_TRACE (text);
            const auto named = commandline::pathFrom (text, working);
            EXPECT_EQ (named.file, juce::File());
            EXPECT_TRUE (named.unreadable.empty());
            EXPECT_TRUE (named.noWorkingFolder);
            EXPECT_EQ (named.unfollowed, text);
            EXPECT_FALSE (named.isEmpty());
        }

        EXPECT_EQ (commandline::pathFrom ("/tmp", working).file, juce::File ("/tmp"));
    }
} // namespace
} // namespace kzr
