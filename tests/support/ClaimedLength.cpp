/*
 * Patches already-written compressed files so their headers claim a frame count other than the one
 * their audio holds. For FLAC it rewrites the 36-bit total in STREAMINFO. For Ogg it rewrites the
 * last page's granule position and recomputes that page's CRC. writeLyingFlac writes noise through
 * writeAudioFile, loads the bytes back, patches them and replaces the file.
 */
#include "ClaimedLength.h"

#include "AudioFileWriter.h"

namespace kzr::test::claimedlength
{
namespace
{
    // The Ogg page checksum: CRC-32 with polynomial 0x04c11db7, not
    // reflected, starting at 0, over the page with its checksum field zero.
    std::uint32_t oggChecksum (const std::uint8_t* bytes, size_t size)
    {
        std::uint32_t crc = 0;

        for (size_t i = 0; i < size; ++i)
        {
            // Each byte enters at the top of the register and is shifted out most significant bit
            // first, as the unreflected form needs.
            crc ^= (std::uint32_t) bytes[i] << 24;

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }

        return crc;
    }
} // namespace

bool setFlacFrames (juce::MemoryBlock& file, std::uint64_t frames)
{
    auto* bytes = static_cast<std::uint8_t*> (file.getData());

    // "fLaC", a block header of type 0 (STREAMINFO) and its 34 bytes; the
    // count is the low 4 bits of byte 13 of the block and bytes 14 to 17.
    if (file.getSize() < 42 || std::memcmp (bytes, "fLaC", 4) != 0 || (bytes[4] & 0x7f) != 0)
        return false;

    // The block body starts after the 4-byte "fLaC" and the 4-byte block header, so byte 13 of the
    // block is file offset 21. Its upper four bits belong to the field before the count and are
    // kept.
    auto* count = bytes + 8 + 13;
    // Writes the top 4 of the 36 bits, then the rest big-endian. For example, frames = 0x123456789
    // stores 0x1 here and 0x23, 0x45, 0x67, 0x89 after it.
    count[0] = (std::uint8_t) ((count[0] & 0xf0) | ((frames >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        count[1 + i] = (std::uint8_t) (frames >> (24 - 8 * i));

    return true;
}

bool setOggFrames (juce::MemoryBlock& file, std::int64_t frames)
{
    auto* bytes = static_cast<std::uint8_t*> (file.getData());
    const auto size = file.getSize();
    size_t page = 0, last = size;

    // Each page is a 27-byte header, then a table of `segments` lacing bytes whose sum is the body
    // size. `last` ends at the start of the final page.
    while (page + 27 <= size)
    {
        if (std::memcmp (bytes + page, "OggS", 4) != 0)
            return false;

        const size_t segments = bytes[page + 26];

        if (page + 27 + segments > size)
            return false;

        size_t body = 0;

        for (size_t i = 0; i < segments; ++i)
            body += bytes[page + 27 + i];

        last = page;
        page += 27 + segments + body;
    }

    // Fails when no whole page was found, or when the walk did not end exactly at the end of the
    // data.
    if (last == size || page != size)
        return false;

    const auto pageSize = size - last;
    auto* header = bytes + last;

    // The granule position is 8 bytes, little-endian, at offset 6 of the page header.
    for (int i = 0; i < 8; ++i)
        header[6 + i] = (std::uint8_t) ((std::uint64_t) frames >> (8 * i));

    // The checksum field must be zero while the CRC is computed over the whole page. The result is
    // then stored little-endian.
    std::memset (header + 22, 0, 4);
    const auto crc = oggChecksum (header, pageSize);

    for (int i = 0; i < 4; ++i)
        header[22 + i] = (std::uint8_t) (crc >> (8 * i));

    return true;
}

bool writeLyingFlac (const juce::File& file, int frames, std::uint64_t claimedFrames)
{
    // A fixed seed makes the noise, and so the file, the same on every run.
    juce::Random random (311);

    if (!writeAudioFile (file, 44100.0, 2, frames, 16, [&] (int, int) { return random.nextFloat() - 0.5f; }))
        return false;

    juce::MemoryBlock bytes;

    return file.loadFileAsData (bytes) && setFlacFrames (bytes, claimedFrames) &&
           file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace kzr::test::claimedlength
