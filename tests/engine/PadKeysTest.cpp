#include <engine/PadKeys.h>
#include <gtest/gtest.h>

namespace
{
using namespace kzr;

TEST (PadKeys, NamesOfTheTwelveKeys)
{
    const char* expected[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (int key = 0; key < padKeys::count; ++key)
        EXPECT_EQ (padKeys::name (key), expected[key]);

    EXPECT_EQ (padKeys::name (12), "B");
    EXPECT_EQ (padKeys::name (-1), "C");
}

TEST (PadKeys, FileNamesToKeys)
{
    struct Case
    {
        const char* fileName;
        int key;
    };

    const Case cases[] = {
        {"Pad C.wav", 0},
        {"pad c.wav", 0},
        {"PAD C.WAV", 0},
        {"Pad C#.wav", 1},
        {"Pad Db.wav", 1},
        {"pad DB.flac", 1},
        {"Pad D.wav", 2},
        {"Pad D#.wav", 3},
        {"Pad Eb.wav", 3},
        {"Pad E.ogg", 4},
        {"Pad F.mp3", 5},
        {"Strings_F#_long.wav", 6},
        {"Gb-Choir.aiff", 6},
        {"G", 7},
        {"Pad G#.aif", 8},
        {"Pad Ab.aif", 8},
        {"Pad A.wav", 9},
        {"A#", 10},
        {"Warm-Bb.aif", 10},
        {"warm-bB.AIF", 10},
        {"b_strings.wav", 11},
        {"Pad B", 11},
        {"BbWarm.aif", -1},    // no separator after the token
        {"Pad Dm.wav", -1},    // a minor chord is no key here
        {"Pad C.wav.bak", -1}, // only the last extension goes
        {"PadC.wav", -1},
        {"Pad.wav", -1},
        {"", -1},
        {"A B.wav", 9},  // single letters in table order: A before B
        {"Db C.wav", 1}, // two-character tokens before letters
        {"x Bb b.wav", 10},
        {"Pad-C-.wav", 0},
        {"Pad\tC.wav", -1}, // only blank, "-" and "_" separate
    };

    for (const auto& c : cases)
        EXPECT_EQ (padKeys::fromFileName (c.fileName), c.key) << c.fileName;
}
} // namespace
