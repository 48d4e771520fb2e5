#pragma once

#include "instruments/FileReference.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kzr::test
{
// A minimal SoundFont 2 writer for tests: presets, instruments and samples
// described as plain values, written as a RIFF "sfbk" file. Sample positions
// are computed (each sample is followed by 46 zero frames, as the format asks);
// tables can be replaced by raw bytes to make broken files.
struct Sf2Fixture
{
    struct Gen
    {
        std::uint16_t oper = 0;
        std::uint16_t amount = 0;
    };
    static Gen value (int oper, int amount) { return {(std::uint16_t) oper, (std::uint16_t) (std::int16_t) amount}; }
    static Gen range (int oper, int lo, int hi) { return {(std::uint16_t) oper, (std::uint16_t) (lo | (hi << 8))}; }

    struct Zone
    {
        std::vector<Gen> gens;
    };

    struct Preset
    {
        std::string name;
        std::uint16_t program = 0;
        std::uint16_t bank = 0;
        std::vector<Zone> zones;
    };

    struct Instrument
    {
        std::string name;
        std::vector<Zone> zones;
    };

    struct Sample
    {
        std::string name;
        std::vector<std::int16_t> frames;
        std::uint32_t loopStart = 0; // relative to the sample's first frame
        std::uint32_t loopEnd = 0;
        std::uint32_t sampleRate = 44100;
        std::uint8_t originalKey = 60;
        std::int8_t correction = 0;
        std::uint16_t link = 0;
        std::uint16_t type = 1; // 1 mono, 2 right, 4 left, 0x10 compressed
    };

    std::string infoName = "Fixture";
    std::string engine = "EMU8000";
    std::string copyright;
    std::string comment;
    std::uint16_t versionMajor = 2, versionMinor = 1;

    std::vector<Preset> presets;
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;

    bool withSdta = true;
    bool withPdta = true;
    // An extra top-level chunk of this many bytes before "pdta" (odd sizes
    // get their pad byte); grows the file past the mapping threshold.
    std::int64_t fillerBytes = 0;
    // One byte more in "smpl", so that it and its "sdta" list have odd
    // sizes, written without the pad bytes RIFF asks for (as many files are).
    bool oddSmplWithoutPad = false;
    // Replaces a "pdta" sub-chunk body ("phdr", "pgen", ...) by these bytes.
    std::map<std::string, std::vector<std::uint8_t>> rawTables;

    juce::MemoryBlock build() const;
    bool writeTo (const juce::File& file) const;

    // Three presets listed as "Pad" (0:0), "Lead" (0:1) and "Kit" (128:0):
    // a stereo pair, a looped sine with a global zone at both levels, and a
    // drum kit whose two hi-hats share exclusive class 1.
    static Sf2Fixture standard();

    // A short sine of the given period, never silent.
    static std::vector<std::int16_t> tone (int frames, int period);
};

// Bytes written to a temporary ".sf2" (or ".sf3") file, deleted with this object.
class TemporarySf2
{
public:
    explicit TemporarySf2 (const juce::MemoryBlock& bytes, const juce::String& extension = ".sf2");
    explicit TemporarySf2 (const Sf2Fixture& fixture, const juce::String& extension = ".sf2")
        : TemporarySf2 (fixture.build(), extension)
    {
    }
    ~TemporarySf2();

    const juce::File& file() const { return path; }
    FileReference reference() const { return FileReference::forFile (path); }

    TemporarySf2 (const TemporarySf2&) = delete;
    TemporarySf2& operator= (const TemporarySf2&) = delete;

private:
    juce::File path;
};

// Finding and patching the chunks of a written file.
namespace sf2bytes
{
    // Position of the header of the n-th chunk with this id, at any depth
    // ("LIST" chunks are entered); -1 when absent.
    std::int64_t findChunk (const juce::MemoryBlock& file, const char* id, int occurrence = 0);
    // Position of the header of the LIST chunk of this list type; -1 when absent.
    std::int64_t findList (const juce::MemoryBlock& file, const char* listType);

    std::uint32_t getU32 (const juce::MemoryBlock& file, std::int64_t position);
    void putU32 (juce::MemoryBlock& file, std::int64_t position, std::uint32_t value);
    void putU16 (juce::MemoryBlock& file, std::int64_t position, std::uint16_t value);
} // namespace sf2bytes
} // namespace kzr::test
