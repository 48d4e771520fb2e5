#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace kzr
{
// A circular line of samples. Sized once outside the audio thread; reading
// and writing only index. A read at delay d returns the sample written d
// writes ago (d = 1 is the last one written).
struct DelayLine
{
    std::vector<float> buffer;
    int size = 0;
    int writePosition = 0;

    // Message thread or while audio is stopped: allocates a zeroed line.
    void allocate (int newSize)
    {
        size = std::max (newSize, 1);
        buffer.assign ((size_t) size, 0.0f);
        writePosition = 0;
    }

    // Zeroes the samples; the write position stays.
    void clear() { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    float read (int delay) const noexcept
    {
        jassert (delay >= 0 && delay < size);
        int position = writePosition - delay;
        if (position < 0)
            position += size;
        return buffer[(size_t) position];
    }

    // Linear interpolation between the whole delay and one sample more.
    float readInterpolated (float delay) const noexcept
    {
        const int whole = (int) delay;
        const float fraction = delay - (float) whole;
        return (1.0f - fraction) * read (whole) + fraction * read (whole + 1);
    }

    void write (float sample) noexcept
    {
        buffer[(size_t) writePosition] = sample;
        if (++writePosition >= size)
            writePosition = 0;
    }
};
} // namespace kzr
