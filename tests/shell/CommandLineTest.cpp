#include "shell/CommandLine.h"

#include <gtest/gtest.h>

namespace kzr
{
namespace
{
    TEST (CommandLine, OnePathWithQuotesThenBlanksRemoved)
    {
        const juce::File base ("/base/folder");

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
            {"", juce::File()},
            {"   ", juce::File()},
            {"\"\"", juce::File()},
            {"\"  \"", juce::File()},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            EXPECT_EQ (commandline::pathFrom (c.text, base), c.expected);
        }

        const auto nonAscii = juce::String::fromUTF8 ("\"/tmp/Órgão.sf2\"");
        EXPECT_EQ (commandline::pathFrom (nonAscii, base).getFileName(), juce::String::fromUTF8 ("Órgão.sf2"));
    }
} // namespace
} // namespace kzr
