#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The twelve pad keys, 0 ("C") to 11 ("B"), and the file-name rule that
// assigns a pad file to a key. Any thread.
namespace kzr::padKeys
{
inline constexpr int count = 12;

inline constexpr std::array<const char*, count> names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

struct Token
{
    const char* text;
    int key;
};

// Tried in this order: every two-character token before any single letter,
// so "Bb" is B-flat (10), never B (11).
inline constexpr std::array<Token, 17> tokens{{{"C#", 1},
                                               {"DB", 1},
                                               {"D#", 3},
                                               {"EB", 3},
                                               {"F#", 6},
                                               {"GB", 6},
                                               {"G#", 8},
                                               {"AB", 8},
                                               {"A#", 10},
                                               {"BB", 10},
                                               {"C", 0},
                                               {"D", 2},
                                               {"E", 4},
                                               {"F", 5},
                                               {"G", 7},
                                               {"A", 9},
                                               {"B", 11}}};

// The key's name; keys above 11 read as 11, below 0 as 0.
juce::String name (int key);

// The key named in a file name, ignoring case: a token standing alone between
// the start or end of the name (extension removed) and a blank, "-" or "_".
// -1 when no token does.
int fromFileName (const juce::String& fileName);
} // namespace kzr::padKeys
