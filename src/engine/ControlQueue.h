#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace kzr
{
// Controller and program-change messages from the audio thread to MIDI learn.
// One producer (the audio thread), one consumer (the message thread).
// A word: kind (bits 0-7: 0 controller, 1 program change), number (8-15),
// channel 1-16 (16-23), value (24-31).
class ControlQueue
{
public:
    static constexpr int capacity = 512; // at most 511 words wait

    struct Word
    {
        enum Kind : std::uint8_t
        {
            controller = 0,
            programChange = 1
        };

        std::uint8_t kind = controller;
        std::uint8_t number = 0;
        std::uint8_t channel = 1;
        std::uint8_t value = 0;

        std::uint32_t pack() const
        {
            return std::uint32_t (kind) | (std::uint32_t (number) << 8) | (std::uint32_t (channel) << 16) |
                   (std::uint32_t (value) << 24);
        }

        static Word unpack (std::uint32_t bits)
        {
            return {std::uint8_t (bits & 0xff), std::uint8_t ((bits >> 8) & 0xff), std::uint8_t ((bits >> 16) & 0xff),
                    std::uint8_t ((bits >> 24) & 0xff)};
        }
    };

    ControlQueue() { entries.fill (Word{}.pack()); }

    // Audio thread. False (and the word dropped) when the queue is full.
    bool push (std::uint32_t word) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;

        entries[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = word;
        return true;
    }

    // Message thread. False when empty.
    bool pop (std::uint32_t& word) noexcept
    {
        const auto scope = fifo.read (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;

        word = entries[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        return true;
    }

    int waiting() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo{capacity};
    std::array<std::uint32_t, capacity> entries;
};
} // namespace kzr
