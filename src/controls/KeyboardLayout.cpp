/*
 * Pitch-class table lookups give a note's colour and black-key offset; whiteKeyCount turns a width
 * into a white-key count that highestNote walks from the lowest note.
 */
#include "controls/KeyboardLayout.h"

#include "controls/Limits.h"
#include "engine/Limits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kzr
{
namespace
{
    constexpr std::array<bool, 12> blackClasses{false, true,  false, true,  false, false,
                                                true,  false, true,  false, true,  false};

    // Indexed by pitch class; the white classes are never asked for.
    constexpr float defaultBlackOffset = 0.66f;
    constexpr std::array<float, 12> blackOffsets{
        defaultBlackOffset, 0.60f, defaultBlackOffset, 0.72f, defaultBlackOffset, defaultBlackOffset, 0.58f,
        defaultBlackOffset, 0.66f, defaultBlackOffset, 0.74f, defaultBlackOffset};
} // namespace

bool KeyboardLayout::isBlack (int note) noexcept
{
    return blackClasses[(size_t) pitchClass (note)];
}

float KeyboardLayout::blackKeyOffset (int note) noexcept
{
    return blackOffsets[(size_t) pitchClass (note)];
}

int KeyboardLayout::whiteKeyCount (float areaWidth, float whiteKeyWidth) noexcept
{
    // Negative widths count as zero and key widths below 1 as 1, so the division never goes by
    // zero; e.g. 250 / 24 truncates to 10.
    const auto fitting = std::trunc (std::max (areaWidth, 0.0f) / std::max (whiteKeyWidth, 1.0f));
    return (int) std::max (fitting, (float) controls::keyboardMinWhiteKeys);
}

int KeyboardLayout::highestNote (int lowestNote, int whiteKeys) noexcept
{
    int counted = 0;
    int note = lowestNote;

    // E.g. from 60 with 2 white keys: 60 and 62 are counted, 64 breaks the loop, and 63 is
    // returned, taking in the black key after 62.
    for (; note < limits::midiNotes; ++note)
    {
        if (isBlack (note))
            continue;

        if (counted == whiteKeys)
            break;

        ++counted;
    }

    if (note == lowestNote)
        return lowestNote;

    return std::min (note - 1, limits::midiNotes - 1);
}
} // namespace kzr
