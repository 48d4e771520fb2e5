#pragma once

#include <cstdint>

namespace kzr
{
// One note or controller on its way to the layers; copied by value.
struct MidiEvent
{
    enum class Type : std::uint8_t
    {
        noteOn = 0, // a noteOn with data2 0 is a note end everywhere
        noteOff = 1,
        pitchBend = 2,
        controller = 3,
        allNotesOff = 4
    };

    static constexpr std::uint16_t centrePitchBend = 8192;

    Type type = Type::noteOn;
    std::uint8_t channel = 1; // 1 to 16
    std::uint8_t data1 = 0;   // note or controller number
    std::uint8_t data2 = 0;   // velocity or controller value
    std::uint16_t pitchBend = centrePitchBend;
    std::uint8_t reserved = 255;
    bool anyChannel = false;   // passes every layer's channel filter
    bool auditionOnly = false; // only the audition layer plays it

    bool isNoteStart() const noexcept { return type == Type::noteOn && data2 > 0; }
    bool isNoteEnd() const noexcept { return type == Type::noteOff || (type == Type::noteOn && data2 == 0); }
};

struct TimedMidiEvent
{
    MidiEvent event;
    std::int32_t sampleOffset = 0; // from the start of the block or slice
};
} // namespace kzr
