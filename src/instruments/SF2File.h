#pragma once

#include "instruments/FileReference.h"
#include "instruments/Instrument.h"
#include "instruments/LoadTypes.h"
#include "instruments/SF2Info.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kzr
{
// One SoundFont 2 file (".sf2", also ".sf3"): its RIFF structure, INFO texts
// and "pdta" tables, without the sample frames. Files of 4 MiB or more are
// mapped and read in place, smaller ones are read through a stream.
// A short-lived object of the thread that created it (loader or message
// thread); never shared. Every offset and size read from the file is checked
// against the length actually available before it is used.
class SF2File
{
public:
    struct Phdr
    {
        char name[21]{};
        std::uint16_t preset = 0;
        std::uint16_t bank = 0;
        std::uint16_t bagIndex = 0;
    };

    struct Bag
    {
        std::uint16_t genIndex = 0;
        std::uint16_t modIndex = 0;
    };

    struct Gen
    {
        std::uint16_t oper = 0;
        std::uint16_t amount = 0; // signed value, or low byte / high byte of a range
    };

    struct Inst
    {
        char name[21]{};
        std::uint16_t bagIndex = 0;
    };

    struct Shdr
    {
        char name[21]{};
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::uint32_t loopStart = 0;
        std::uint32_t loopEnd = 0;
        std::uint32_t sampleRate = 0;
        std::uint8_t originalKey = 0;
        std::int8_t pitchCorrection = 0;
        std::uint16_t sampleLink = 0;
        std::uint16_t sampleType = 0;
    };

    // Record sizes in the file.
    static constexpr int phdrBytes = 38;
    static constexpr int bagBytes = 4;
    static constexpr int genBytes = 4;
    static constexpr int instBytes = 22;
    static constexpr int shdrBytes = 46;
    static constexpr int modBytes = 10;

    // Sample-type bits.
    static constexpr std::uint16_t rightSampleBit = 2;
    static constexpr std::uint16_t leftSampleBit = 4;
    static constexpr std::uint16_t compressedSampleBit = 0x10;

    std::unique_ptr<juce::InputStream> stream;
    std::shared_ptr<const MappedFile> mapping; // set only when mapped and parsed
    bool opened = false;
    juce::String name, engine, rightsNotice, comment;
    std::int32_t versionMajor = 0, versionMinor = 0;
    std::int64_t sampleDataBytes = 0;
    bool hasCompressedSamples = false;
    std::vector<SF2PresetInfo> presets;
    std::int64_t smplOffset = 0;
    std::int64_t smplSize = 0;
    std::vector<Phdr> phdr;
    std::vector<Bag> pbag;
    std::vector<Gen> pgen;
    std::vector<Inst> inst;
    std::vector<Bag> ibag;
    std::vector<Gen> igen;
    std::vector<Shdr> shdr;
    std::vector<std::int32_t> presetOrder; // indices into phdr; entry k describes presets[k]

    SF2File() = default;
    ~SF2File();
    SF2File (const SF2File&) = delete;
    SF2File& operator= (const SF2File&) = delete;

    // Opens and parses the file: mapped when 4 MiB or more and mappable (in
    // the mapping its other presets are read from, while one is in use),
    // else through a stream. Call once; after anything but ok, only destroy.
    LoadError open (const FileReference& reference);

    // Parses an already open stream (the second half of open).
    LoadError openStream (std::unique_ptr<juce::InputStream> input);

    // Parses a mapping in place; kept in `mapping` when it parses.
    LoadError openMapping (std::shared_ptr<const MappedFile> file);

    // Builds one preset (index into `presets`) into a sanitised instrument.
    // Samples of a mapped file point into the mapping, which the instrument
    // co-owns; others are copied, at most maxSampleBytes in all. On an error
    // `out` is left empty. `shouldStop` is asked between samples and between
    // copied blocks; a yes gives `cancelled`. Loader thread; moves the
    // stream's position.
    LoadError buildInstrument (int presetIndex, std::shared_ptr<Instrument>& out, std::int64_t maxSampleBytes,
                               const std::function<bool()>& shouldStop = {}) const;

private:
    LoadError openMapped (const FileReference& reference);
    LoadError parseRiff();
    LoadError parsePdta (std::int64_t offset, std::int64_t size);
    void buildPresetList();
};
} // namespace kzr
