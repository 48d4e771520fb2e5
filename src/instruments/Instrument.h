#pragma once

#include "instruments/FileReference.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kzr
{
enum class InstrumentFormat : int
{
    unknown = 0,
    sf2 = 1, // also ".sf3"
    sfz = 2
};

// A read-only mapping of one whole file, unmapped when the last owner lets go.
// Shared as std::shared_ptr<const MappedFile> by every instrument read from
// the file (sharedmappings); never copied.
struct MappedFile
{
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    void* base = nullptr;
    std::uint64_t length = 0;
    // The mapped file itself, kept open so that its status can be asked
    // without its path (which may name another file by now); -1 for none.
    int descriptor = -1;
    // Its modification time when it was mapped, in nanoseconds.
    std::int64_t modifiedNs = 0;

    MappedFile() = default;
    ~MappedFile();
    MappedFile (const MappedFile&) = delete;
    MappedFile& operator= (const MappedFile&) = delete;

    // Maps the whole file read-only and private and keeps the descriptor (it
    // is closed at once when the mapping fails). Returns null when the file
    // cannot be mapped. The mapping is watched (mappingguard): a file
    // truncated in place under it reads as silence instead of ending the
    // program.
    static std::shared_ptr<const MappedFile> mapWholeFile (int fileDescriptor, std::int64_t size);

    // Asks the open file whether it was rewritten in place since it was
    // mapped (another size or modification time). A rewrite loses no page,
    // so no fault tells of it, and the mapping would play the new bytes as
    // samples: the whole mapping then reads as zeros and is damaged. A file
    // replaced by a rename, or deleted, is not rewritten: its old bytes stay.
    // Returns isDamaged(). Message thread.
    bool checkFile() const;

    // True once pages of the file vanished under the mapping (the file was
    // overwritten in place) and were replaced by zeros, or checkFile() found
    // it rewritten. Message or loader thread.
    bool isDamaged() const;
};

// One sample: owned frames (planar, channel c at c * frames) or a pointer
// into the instrument's mapping.
struct SampleData
{
    enum class Format : std::uint8_t
    {
        int16 = 0,
        float32 = 1
    };

    juce::String name;
    Format format = Format::float32;
    std::int32_t channels = 1;
    std::int32_t frames = 0;
    double sampleRate = 44100.0;
    std::vector<float> floatData;
    std::vector<std::int16_t> int16Data;
    const std::int16_t* mapped = nullptr;

    // Sets the shape and zero-fills the vector of the given format; the other
    // vector is emptied (capacity kept) and `mapped` cleared.
    void allocate (Format newFormat, std::int32_t newChannels, std::int32_t newFrames);

    // Bytes this sample owns: 0 when mapped.
    std::int64_t memoryCost() const;

    // The first frame of a channel, whatever holds the frames.
    const std::int16_t* int16Channel (int channel) const;
    const float* floatChannel (int channel) const;
};

struct RegionEnvelope
{
    float delay = 0.0f;   // seconds
    float attack = 0.0f;  // seconds
    float hold = 0.0f;    // seconds
    float decay = 0.0f;   // seconds, see decayToSustain
    float sustain = 1.0f; // level 0..1
    float release = 0.0f; // seconds
    // 0: decay is the time of a 96 dB exponential fall, ending at the sustain
    // level (SoundFont); 1: the time to fall exactly to the sustain level (SFZ).
    std::uint8_t decayToSustain = 0;
    float keynumToHold = 0.0f;  // cents of time per key, key 60 unchanged
    float keynumToDecay = 0.0f; // cents of time per key, key 60 unchanged
};

struct Region
{
    enum class LoopMode : std::uint8_t
    {
        none = 0,
        continuous = 1,
        untilRelease = 2
    };

    std::int32_t sampleIndex = 0;
    std::uint8_t loKey = 0, hiKey = 127;
    std::uint8_t loVel = 0, hiVel = 127;
    std::int32_t rootKey = 60;
    float tuneCents = 0.0f;
    std::int32_t keytrackCents = 100;
    std::int64_t start = 0;
    std::int64_t end = 0; // exclusive; 0 means the end of the sample
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0; // exclusive
    LoopMode loopMode = LoopMode::none;
    float volumeDb = 0.0f;
    float pan = 0.0f; // -1 left .. +1 right
    RegionEnvelope ampEnv;
    RegionEnvelope filterEnv;
    float filterEnvDepthCents = 0.0f;
    float cutoffHz = 20000.0f;
    float resonanceDb = 0.0f;
    std::int32_t group = 0;
    std::int32_t offBy = 0;
    float ampVeltrackPercent = 100.0f;
};

// An immutable loaded instrument. Built and sanitised on the loader thread,
// then shared as std::shared_ptr<const Instrument>; nothing changes it after
// that, and its last reference is dropped on the message thread.
struct Instrument
{
    juce::String name;
    juce::String source;
    FileReference reference;
    std::int32_t presetIndex = 0;
    std::int32_t bank = 0;
    std::int32_t program = 0;
    std::vector<Region> regions;
    std::vector<SampleData> samples;
    std::shared_ptr<const MappedFile> mapping;

    // Drops regions that cannot play and clamps positions into their sample.
    void sanitise();

    bool isEmpty() const { return regions.empty() || samples.empty(); }

    // Its file was overwritten in place while mapped: the lost samples now
    // play silence, and the file on disk is another one. Message thread.
    bool isDamaged() const { return mapping != nullptr && mapping->isDamaged(); }

    // Asks the mapped file whether it was rewritten in place, silencing the
    // mapping when it was (MappedFile::checkFile); returns isDamaged().
    // Message thread.
    bool checkFile() const { return mapping != nullptr && mapping->checkFile(); }

    // Bytes of sample memory the instrument owns (mapped samples cost nothing).
    std::int64_t ownedSampleBytes() const;
};

using InstrumentPtr = std::shared_ptr<const Instrument>;
} // namespace kzr
