#include "instruments/SFZDefines.h"
#include "instruments/Limits.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>
#include <string>

using namespace kzr;

namespace
{
// The rule itself: every define in ascending byte order of the names, every
// occurrence replaced, each seeing the earlier replacements.
std::string substituteOneByOne (std::string line, const std::map<std::string, std::string>& defines)
{
    for (const auto& [from, to] : defines)
    {
        if (from.empty())
            continue;

        std::string result;
        std::size_t position = 0;

        for (auto found = line.find (from); found != std::string::npos; found = line.find (from, position))
        {
            result.append (line, position, found - position);
            result += to;
            position = found + from.size();
        }

        result.append (line, position, std::string::npos);
        line.swap (result);
    }

    return line;
}

std::string randomText (juce::Random& random, int maxLength)
{
    // A small alphabet, so that names overlap, nest and create each other.
    static const char alphabet[] = "$$ab=c";
    std::string text;
    const auto length = random.nextInt (maxLength + 1);

    for (int i = 0; i < length; ++i)
        text += alphabet[random.nextInt ((int) sizeof (alphabet) - 1)];

    return text;
}
} // namespace

TEST (SFZDefines, GivesTheSameLinesAsReplacingEveryNameInTurn)
{
    // Defines and lines interleaved, many more names than are looked for one
    // by one, so the scan is rebuilt several times along the way.
    juce::Random random (11);

    for (int round = 0; round < 40; ++round)
    {
        SFZDefines defines;
        std::map<std::string, std::string> reference;

        for (int step = 0; step < 300; ++step)
        {
            if (random.nextInt (3) != 0)
            {
                const auto name = randomText (random, 4);
                const auto value = randomText (random, 5);
                defines.set (name, value);
                reference[name] = value;
                continue;
            }

            auto line = randomText (random, 40);
            const auto expected = substituteOneByOne (line, reference);

            if (expected.size() > limits::sfzMaxSubstitutedLineBytes)
                continue;

            ASSERT_TRUE (defines.substitute (line));
            ASSERT_EQ (line, expected) << "round " << round << " step " << step;
        }
    }
}

TEST (SFZDefines, KnownCases)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> defines;
        std::string line;
        std::string expected;
    };

    const std::vector<Case> cases = {
        {{{"$AB", "2"}, {"$A", "1"}}, "$AB", "1B"},    // "$A" sorts first
        {{{"$A", "$B"}, {"$B", "x"}}, "$A $B", "x x"}, // a later name sees an earlier value
        {{{"$B", "$A"}, {"$A", "y"}}, "$B", "$A"},     // an earlier name does not
        {{{"$A", "B"}, {"$AB", "z"}}, "$AB", "BB"},    // replaced before its longer name
        {{{"$X", "$"}, {"$Y", "!"}}, "$XY", "!"},      // a name made across a replacement
        {{{"V", "1"}, {"$", "V"}}, "$", "1"},          // names need not start with "$"
        {{{"$V", ""}}, "a=$V b=$V$V", "a= b="},        // empty values
        {{{"$A", "$A$A"}}, "$A", "$A$A"},              // no replacement of its own result
    };

    for (const auto& c : cases)
    {
        SFZDefines defines;
        for (const auto& [name, value] : c.defines)
            defines.set (name, value);

        auto line = c.line;
        ASSERT_TRUE (defines.substitute (line));
        EXPECT_EQ (line, c.expected) << c.line;
    }
}

TEST (SFZDefines, LinesThatGrowTooLongAreRefused)
{
    SFZDefines defines;
    const char* names[] = {"$a", "$b", "$c", "$d", "$e", "$f", "$g", "$h", "$i", "$j", "$k"};

    // Each name doubles the next: 2^10 copies of a 2 KiB value.
    for (int i = 0; i + 1 < 11; ++i)
        defines.set (names[i], std::string (names[i + 1]) + names[i + 1]);
    defines.set ("$k", std::string (2048, 'x'));

    std::string line = "$a";
    EXPECT_FALSE (defines.substitute (line));
}

// Defines mixed with the lines that use them, as many as a load allows: the
// names are built into scans a few times each and every line is scanned a
// few times, never once per name (which would take seconds).
TEST (SFZDefines, DefinesMixedWithTheirLinesCostLittleWork)
{
    SFZDefines defines;

    for (std::size_t i = 0; i < limits::sfzMaxDefines; ++i)
    {
        const auto name = "$key" + std::to_string (i) + "_";
        defines.set (name, std::to_string (i % 128));
        auto line = "<region> sample=t.wav key=" + name;
        ASSERT_TRUE (defines.substitute (line));
        ASSERT_EQ (line, "<region> sample=t.wav key=" + std::to_string (i % 128));
    }

    EXPECT_LT (defines.workBytes(), std::int64_t (128) << 20);
}
