#include "shell/SecondLaunch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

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
        const auto outcome = secondlaunch::handOver (c.commandLine, folder.get(),
                                                     [&] (const juce::String& text)
                                                     {
                                                         sent.add (text);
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
