#include "shell/StaleWakeUps.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
const juce::String live = "7f01a000-7f01b000 rw-s 00000000 00:1a 101 /dev/shm/jack_sem.1000_default_monitor\n";
const juce::String gone = "7f02a000-7f02b000 rw-s 00000000 00:1a 102 /dev/shm/jack_sem.1000_default_wait (deleted)\n";
// The same client's name again, a new file at another place: a client that
// left and came back under its name while the old entry stayed.
const juce::String goneAgain =
    "7f03a000-7f03b000 rw-s 00000000 00:1a 103 /dev/shm/jack_sem.1000_default_wait (deleted)\n";
const juce::String otherDeleted = "7f04a000-7f04b000 rw-s 00000000 00:1a 104 /dev/shm/scratch (deleted)\n";
const juce::String code = "55d0c000-55d0d000 r-xp 00000000 08:01 42 /usr/bin/korvala-player\n";
} // namespace

// Each row: the maps read at each look, the milliseconds of the look, and
// what each look says.
TEST (StaleWakeUps, OnlyADeletedWakeUpFoundByLooksASecondApartIsStale)
{
    struct Look
    {
        juce::String maps;
        juce::uint32 ms;
        bool stale;
    };

    struct Row
    {
        const char* name;
        std::vector<Look> looks;
    };

    const std::vector<Row> rows{
        {"a live client's wake-up never", {{code + live, 0, false}, {code + live, 5000, false}}},
        {"a deleted wake-up found once, then at the next check",
         {{code + live + gone, 1000, false}, {code + live + gone, 3000, true}, {code + gone, 5000, true}}},
        {"forgotten between two looks (the removal heard a moment late)",
         {{code + gone, 0, false}, {code + live, 2000, false}, {code + gone, 4000, false}}},
        {"two looks less than a second apart", {{gone, 0, false}, {gone, 999, false}, {gone, 1000, true}}},
        {"another file deleted is no wake-up", {{otherDeleted, 0, false}, {otherDeleted, 4000, false}}},
        {"a new entry of the same name counts from its own first look",
         {{gone, 0, false}, {goneAgain, 2000, false}, {goneAgain, 4000, true}}},
        {"the counter of milliseconds wrapping", {{gone, 0xffffff00u, false}, {gone, 2000, true}}},
        {"nothing to read", {{{}, 0, false}, {{}, 4000, false}}},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        StaleWakeUps wakeUps;

        for (size_t i = 0; i < row.looks.size(); ++i)
        {
            SCOPED_TRACE ("look " + std::to_string (i));
            EXPECT_EQ (wakeUps.look (row.looks[i].maps, row.looks[i].ms), row.looks[i].stale);
        }
    }
}

// The process's own maps are read whole: the program's code is in them.
TEST (StaleWakeUps, ReadsTheProcesssOwnMaps)
{
    const auto maps = StaleWakeUps::ownMaps();
    EXPECT_TRUE (maps.contains ("[stack]"));
    EXPECT_GT (juce::StringArray::fromLines (maps).size(), 10);
}
