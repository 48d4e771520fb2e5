#pragma once

#include "instruments/Instrument.h"
#include "instruments/SF2File.h"

#include <array>
#include <cstdint>
#include <utility>

namespace kzr::sf2
{
// Generator operators this player reads.
enum Generator : int
{
    startAddrsOffset = 0,
    endAddrsOffset = 1,
    startloopAddrsOffset = 2,
    endloopAddrsOffset = 3,
    startAddrsCoarseOffset = 4,
    initialFilterFc = 8,
    initialFilterQ = 9,
    modEnvToFilterFc = 11,
    endAddrsCoarseOffset = 12,
    pan = 17,
    delayModEnv = 25,
    attackModEnv = 26,
    holdModEnv = 27,
    decayModEnv = 28,
    sustainModEnv = 29,
    releaseModEnv = 30,
    keynumToModEnvHold = 31,
    keynumToModEnvDecay = 32,
    delayVolEnv = 33,
    attackVolEnv = 34,
    holdVolEnv = 35,
    decayVolEnv = 36,
    sustainVolEnv = 37,
    releaseVolEnv = 38,
    keynumToVolEnvHold = 39,
    keynumToVolEnvDecay = 40,
    instrument = 41,
    keyRange = 43,
    velRange = 44,
    startloopAddrsCoarseOffset = 45,
    initialAttenuation = 48,
    endloopAddrsCoarseOffset = 50,
    coarseTune = 51,
    fineTune = 52,
    sampleID = 53,
    sampleModes = 54,
    scaleTuning = 56,
    exclusiveClass = 57,
    overridingRootKey = 58,
    generatorCount = 59
};

// The generators of one zone: a 16-bit amount per operator and whether the
// zone set it. Operators of 59 and above are ignored; a repeated operator
// keeps its later amount.
class GeneratorSet
{
public:
    void add (const SF2File::Gen& generator);

    // Writes every generator the other set has over this one.
    void overlay (const GeneratorSet& zone);

    bool has (int oper) const { return isSet[(size_t) oper]; }
    int value (int oper, int fallback) const
    {
        return has (oper) ? (int) (std::int16_t) amount[(size_t) oper] : fallback;
    }
    // The amount as an unsigned 16-bit number: indices and the root key.
    int index (int oper) const { return (int) amount[(size_t) oper]; }
    // Low and high byte of a range, swapped when reversed; 0..127 when unset.
    std::pair<int, int> range (int oper) const;

private:
    std::array<std::uint16_t, generatorCount> amount{};
    std::array<bool, generatorCount> isSet{};
};

// Seconds of an envelope stage: 0 below -11950 timecents, else
// 2^(min(v, cap) / 1200).
float envelopeSeconds (int timecents, int capTimecents);

// Low-pass cutoff of a summed initialFilterFc in absolute cents.
float cutoffHz (int cents);

// Fills a region from a preset-level and an instrument-level generator set
// and the sample header (positions relative to the header's start). False
// when the zone cannot play: empty key or velocity intersection, or a sample
// shorter than 2 frames. Leaves sampleIndex alone.
bool makeRegion (const GeneratorSet& presetLevel, const GeneratorSet& instrumentLevel, const SF2File::Shdr& header,
                 Region& region);
} // namespace kzr::sf2
