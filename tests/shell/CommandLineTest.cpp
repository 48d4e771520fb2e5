#include "shell/CommandLine.h"
#include "engine/PadLibrary.h"
#include "support/OddNames.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
    // what the toolkit reads of the folder at start stays harmless.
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
            PadLibrary::getFactoryFolder(); // the toolkit reads the working folder for it
            ASSERT_EQ (::chdir (before.c_str()), 0);

            EXPECT_EQ (working, folder);
            EXPECT_EQ (named.unreadable.empty(), odd.utf8);
            EXPECT_EQ (named.unreadable.empty() ? bytesOf (named.file) : named.unreadable, folder + "/piano.sf2");
            EXPECT_EQ (toolkitView.toStdString() == folder, odd.utf8);
        }
    }
} // namespace
} // namespace kzr
