#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kzr::test
{
// Compressed sample files whose stated length is a lie: the bytes of a
// written file are patched, the audio they hold is left as it was.
namespace claimedlength
{
    // Sets the frame count of a FLAC file's STREAMINFO block (36 bits).
    // False when the bytes do not start with "fLaC" and a STREAMINFO block.
    bool setFlacFrames (juce::MemoryBlock& file, std::uint64_t frames);

    // Sets the granule position of an Ogg file's last page, from which
    // readers take the length, and writes that page's checksum anew. False
    // when the bytes are not a sequence of whole Ogg pages.
    bool setOggFrames (juce::MemoryBlock& file, std::int64_t frames);

    // Writes a stereo 16-bit FLAC of `frames` frames of noise, claiming
    // `claimedFrames`; false when it could not be written.
    bool writeLyingFlac (const juce::File& file, int frames, std::uint64_t claimedFrames);
} // namespace claimedlength
} // namespace kzr::test
