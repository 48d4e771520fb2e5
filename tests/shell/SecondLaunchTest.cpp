#include "shell/SecondLaunch.h"
#include "shell/CommandLine.h"
#include "shell/Diagnostics.h"
#include "support/OddNames.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace kzr;

// A launch that finds the program running: what it hands over, how it ends
// and what it says. Every launch that neither starts nor hands its path over
// ends with a non-zero status and a message.
TEST (SecondLaunch, OutcomeForEveryKindOfPath)
{
    test::TempFolder folder;
    const auto file = folder.child ("Piano.sfz");
    ASSERT_TRUE (file.replaceWithText ("<region> sample=a.wav"));
    const auto subfolder = folder.child ("Sons");
    ASSERT_TRUE (subfolder.createDirectory());

    struct Case
    {
        const char* commandLine;
        bool instanceAnswers;
        juce::String expectedSent; // "-" when nothing may be sent
        int exitStatus;
        juce::String message;
    };

    const auto already = juce::String::fromUTF8 ("Korvala Player: o programa já está aberto");
    const Case cases[]{
        {"", true, "", 0, already + "."},
        {"", false, "", 1, already + juce::String::fromUTF8 (", mas não respondeu.")},
        {"Piano.sfz", true, file.getFullPathName(), 0, {}},
        {"\"Piano.sfz\"", true, file.getFullPathName(), 0, {}},
        {"Piano.sfz", false, file.getFullPathName(), 1,
         already + juce::String::fromUTF8 (", mas não recebeu o arquivo: ") + file.getFullPathName()},
        {"Sons", true, "-", 1,
         already + juce::String::fromUTF8 ("; uma pasta só é importada quando o programa começa com ela: ") +
             subfolder.getFullPathName()},
        {"Nada.sfz", true, "-", 1,
         juce::String::fromUTF8 ("Korvala Player: arquivo não encontrado: ") +
             folder.child ("Nada.sfz").getFullPathName()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.commandLine) + (c.instanceAnswers ? " (answers)" : " (no answer)"));
        juce::StringArray sent;
        const auto outcome = secondlaunch::handOver (c.commandLine, folder.get().getFullPathName().toStdString(),
                                                     [&] (const std::string& bytes)
                                                     {
                                                         sent.add (juce::String::fromUTF8 (bytes.c_str()));
                                                         return c.instanceAnswers;
                                                     });

        EXPECT_EQ (outcome.exitStatus, c.exitStatus);
        EXPECT_EQ (outcome.message, c.message);

        if (c.expectedSent == "-")
            EXPECT_TRUE (sent.isEmpty());
        else
            EXPECT_EQ (sent, juce::StringArray (c.expectedSent));
    }
}

// A name that is not UTF-8 is handed over as its bytes, for the running
// program to refuse by that name; told apart by what is there, not by a name
// with other characters in it.
TEST (SecondLaunch, ANameThatIsNotUtf8IsHandedOverAsItsBytes)
{
    for (const auto& odd : test::oddNames())
    {
        SCOPED_TRACE (odd.what);
        test::TempFolder folder;
        const auto base = folder.get().getFullPathName().toStdString();
        const auto name = odd.bytes + ".sfz";
        ASSERT_TRUE (test::writeFileNamed (folder.get(), name));
        ASSERT_TRUE (test::makeFolderNamed (folder.get(), odd.bytes));
        const char* argv[] = {"korvala-player", name.c_str()};

        std::vector<std::string> sent;
        const auto send = [&] (const std::string& bytes)
        {
            sent.push_back (bytes);
            return true;
        };

        EXPECT_EQ (secondlaunch::handOver (commandline::joinArguments (2, argv), base, send).exitStatus, 0);
        EXPECT_EQ (sent, std::vector<std::string> (1, base + "/" + name));

        const auto shown = diagnostics::oneLineOfBytes (base + "/" + odd.bytes);
        const auto folderOutcome = secondlaunch::handOver (odd.bytes, base, send);
        EXPECT_EQ (folderOutcome.exitStatus, 1);
        EXPECT_TRUE (folderOutcome.message.endsWith (juce::String::fromUTF8 ("começa com ela: ") + shown));

        const auto missing = secondlaunch::handOver (odd.bytes + ".sf2", base, send);
        EXPECT_EQ (missing.message,
                   juce::String::fromUTF8 ("Korvala Player: arquivo não encontrado: ") + shown + ".sf2");
        EXPECT_EQ (sent.size(), 1u);
    }
}

// A second launch resolves "." and ".." as the system does before it hands
// anything over, so from a folder whose name is not UTF-8 "../inst/x.sf2"
// hands over a valid path; from a deleted working folder, or through a part
// that is not there, a relative name hands nothing over and says why.
TEST (SecondLaunch, DotsAreResolvedBeforeTheHandOverAndADeletedFolderIsSaidSo)
{
    test::TempFolder temp;
    const std::unique_ptr<char, decltype (&std::free)> real (
        ::realpath (temp.get().getFullPathName().toRawUTF8(), nullptr), &std::free);
    ASSERT_NE (real, nullptr);
    const std::string root (real.get());
    const auto start = root + "/pasta\xe9";
    ASSERT_TRUE (test::makeFolderNamed (juce::File (root), "pasta\xe9"));
    ASSERT_TRUE (temp.child ("inst").createDirectory());
    ASSERT_TRUE (temp.child ("inst/x.sf2").replaceWithText ("x"));

    struct Case
    {
        const char* commandLine;
        std::string base;
        std::string sent; // "-" when nothing may be sent
        int exitStatus;
        juce::String message;
    };
    const Case cases[]{
        {"../inst/x.sf2", start, root + "/inst/x.sf2", 0, {}},
        {"x.sf2", "", "-", 1,
         juce::String::fromUTF8 ("Korvala Player: a pasta de onde o programa foi aberto não existe mais; abra o "
                                 "arquivo pelo caminho completo: x.sf2")},
        {"nada/../../inst/x.sf2", start, "-", 1,
         juce::String::fromUTF8 ("Korvala Player: arquivo não encontrado: ") +
             diagnostics::oneLineOfBytes (start + "/nada/../../inst/x.sf2")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine);
        std::vector<std::string> sent;
        const auto outcome = secondlaunch::handOver (c.commandLine, c.base,
                                                     [&] (const std::string& bytes)
                                                     {
                                                         sent.push_back (bytes);
                                                         return true;
                                                     });

        EXPECT_EQ (outcome.exitStatus, c.exitStatus);
        EXPECT_EQ (outcome.message, c.message);
        EXPECT_EQ (sent, c.sent == "-" ? std::vector<std::string>() : std::vector<std::string> (1, c.sent));
    }
}
