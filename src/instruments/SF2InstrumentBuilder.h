#pragma once

#include "instruments/Instrument.h"
#include "instruments/LoadTypes.h"
#include "instruments/SF2File.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kzr
{
namespace sf2
{
    class GeneratorSet;
}

// Turns one preset of an opened SF2File into a sanitised Instrument: walks
// preset and instrument zones, combines their generators, places the samples
// (in the file's mapping, or copied within a byte ceiling) and drops what
// cannot play. One build per object; loader thread.
class SF2InstrumentBuilder
{
public:
    // `shouldStop` (may be empty) is asked between samples and copied blocks.
    SF2InstrumentBuilder (const SF2File& file, std::int64_t maxSampleBytes, std::function<bool()> shouldStop = {});

    LoadError build (int presetIndex, std::shared_ptr<Instrument>& out);

private:
    LoadError buildRegions (int phdrIndex, Instrument& instrument);

    // Walks the zones [firstZone, endZone) of one level: a first zone without
    // the `link` generator (instrument or sampleID) is the level's global zone,
    // later ones without it are ignored, and every other zone is handed on
    // with its own generators written over the global ones.
    template <typename UseZone>
    LoadError walkZones (const std::vector<SF2File::Bag>& bags, const std::vector<SF2File::Gen>& gens, size_t firstZone,
                         size_t endZone, int link, UseZone useZone);

    LoadError addRegion (const sf2::GeneratorSet& presetLevel, const sf2::GeneratorSet& instrumentLevel,
                         Instrument& instrument);
    LoadError placeSamples (Instrument& instrument);
    LoadError copyFrames (SampleData& sample, std::int64_t position, std::int64_t length);
    void dropRegionsWithoutSamples (Instrument& instrument);

    // Collects the generators of one zone; false when the walk is over budget.
    bool collect (const std::vector<SF2File::Gen>& gens, size_t from, size_t to, sf2::GeneratorSet& set);

    const SF2File& file;
    const std::int64_t maxSampleBytes;
    const std::function<bool()> shouldStop;
    std::vector<std::int32_t> usedSamples; // header indices, in the order first used
    std::vector<bool> headerUsed;
    std::vector<std::int32_t> sampleForHeader; // header index -> SampleData index, -1 for none
    std::int64_t copiedBytes = 0;
    std::int64_t walkSteps = 0;
};
} // namespace kzr
