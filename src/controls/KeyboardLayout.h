#pragma once

namespace kzr
{
// Where the keys of a piano keyboard fall: which notes are black, where a black
// key sits over the white key before it, and how far a range of white keys
// reaches. Pure arithmetic on MIDI note numbers.
struct KeyboardLayout
{
    // C#, D#, F#, G# and A#; negative notes count from C-1 downwards.
    static bool isBlack (int note) noexcept;

    // Fraction of the preceding white key's width at which this note's black
    // key starts.
    static float blackKeyOffset (int note) noexcept;

    // White keys shown in a key area: as many nominal widths as fit, never
    // fewer than the narrowest range.
    static int whiteKeyCount (float areaWidth, float whiteKeyWidth) noexcept;

    // Last note of a range from lowestNote holding whiteKeys white keys; a black
    // key right after the last white one belongs to the range. Stops at 127.
    static int highestNote (int lowestNote, int whiteKeys) noexcept;

    static int pitchClass (int note) noexcept { return ((note % 12) + 12) % 12; }
};
} // namespace kzr
