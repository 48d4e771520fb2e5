/*
 * Builds a playable Instrument from one preset of an already opened SF2File. build runs the steps
 * in a fixed order. buildRegions walks preset zones and then instrument zones and adds one Region
 * per playable pair. placeSamples then maps or copies each sample header those regions use. Next,
 * regions whose header got no sample are dropped, and each region's sampleIndex is changed from a
 * header index to a SampleData index. The budgets and tables (walkSteps, copiedBytes, usedSamples,
 * headerUsed, sampleForHeader) build up across these calls and are never reset, so each object
 * serves only one build.
 */
#include "instruments/SF2InstrumentBuilder.h"

#include "instruments/Limits.h"
#include "instruments/SF2Generators.h"
#include "instruments/TextFromFileBytes.h"

#include <algorithm>
#include <new>

namespace kzr
{
namespace
{
    constexpr std::int64_t defaultSampleRate = 44100;
} // namespace

SF2InstrumentBuilder::SF2InstrumentBuilder (const SF2File& sf2File, std::int64_t maxBytes,
                                            std::function<bool()> stopCheck)
    : file (sf2File)
    , maxSampleBytes (maxBytes)
    , shouldStop (std::move (stopCheck))
{
}

LoadError SF2InstrumentBuilder::build (int presetIndex, std::shared_ptr<Instrument>& out)
{
    // out is cleared first, so every failing return leaves it empty.
    out.reset();

    if (!file.opened)
        return LoadError::cannotOpen;
    // presetOrder maps a position in the sorted preset list to a phdr index. Both tables are
    // bounds-checked because both are indexed with presetIndex.
    if (presetIndex < 0 || presetIndex >= (int) file.presets.size() || presetIndex >= (int) file.presetOrder.size())
        return LoadError::presetNotFound;
    if (file.smplSize < 1)
        return LoadError::noSamples;

    try
    {
        const auto& info = file.presets[(size_t) presetIndex];
        auto instrument = std::make_shared<Instrument>();
        instrument->name = info.name;
        instrument->presetIndex = presetIndex;
        instrument->bank = info.bank;
        instrument->program = info.program;

        if (const auto result = buildRegions (file.presetOrder[(size_t) presetIndex], *instrument);
            result != LoadError::ok)
            return result;

        if (const auto result = placeSamples (*instrument); result != LoadError::ok)
            return result;

        // This has to run before the remapping below, which indexes sampleForHeader. Once it has
        // run, every remaining region maps to an entry that is not negative.
        dropRegionsWithoutSamples (*instrument);

        // Until this point sampleIndex held the shdr index that addRegion stored.
        for (auto& region : instrument->regions)
            region.sampleIndex = sampleForHeader[(size_t) region.sampleIndex];

        instrument->sanitise();
        if (instrument->isEmpty())
            return LoadError::noSamples;

        // The instrument co-owns the mapping its samples point into, so the
        // frames stay valid for as long as any voice can reach them.
        instrument->mapping = file.mapping;
        out = std::move (instrument);
        return LoadError::ok;
    }
    catch (const std::bad_alloc&)
    {
        // An allocation failure at any step throws away the half-built instrument; out is already
        // empty.
        return LoadError::outOfMemory;
    }
}

bool SF2InstrumentBuilder::collect (const std::vector<SF2File::Gen>& gens, size_t from, size_t to,
                                    sf2::GeneratorSet& set)
{
    to = std::min (to, gens.size());
    // Each zone costs one step plus one per generator, so even an empty zone counts. Example: from
    // 10 to 15 adds 6. Clamping to to gens.size() keeps the reads below inside the table.
    walkSteps += 1 + (std::int64_t) (to > from ? to - from : 0);
    if (walkSteps > limits::sf2MaxWalkSteps)
        return false;

    for (auto g = from; g < to; ++g)
        set.add (gens[g]);
    return true;
}

template <typename UseZone>
LoadError SF2InstrumentBuilder::walkZones (const std::vector<SF2File::Bag>& bags, const std::vector<SF2File::Gen>& gens,
                                           size_t firstZone, size_t endZone, int link, UseZone useZone)
{
    // The reader checked the zone indices; the bounds are checked again here
    // so that the walk cannot leave the tables whatever it is given.
    if (endZone >= bags.size())
        return LoadError::corrupted;

    // Only the first zone can fill global. If it holds the link generator, global stays empty.
    sf2::GeneratorSet global;

    for (auto zone = firstZone; zone < endZone; ++zone)
    {
        sf2::GeneratorSet own;
        // zone + 1 is at most endZone, which the check above keeps below bags.size().
        if (!collect (gens, bags[zone].genIndex, bags[zone + 1].genIndex, own))
            return LoadError::corrupted;

        if (!own.has (link))
        {
            if (zone == firstZone)
                global = own;
            continue;
        }

        // A copy is made so that the next zone starts from the unmodified global set again.
        auto effective = global;
        effective.overlay (own);
        if (const auto result = useZone (effective); result != LoadError::ok)
            return result;
    }
    return LoadError::ok;
}

LoadError SF2InstrumentBuilder::buildRegions (int phdrIndex, Instrument& instrument)
{
    // The next header's bagIndex marks the end of this preset's zones, so phdrIndex + 1 must exist
    // too.
    if (phdrIndex < 0 || (size_t) phdrIndex + 1 >= file.phdr.size())
        return LoadError::corrupted;

    return walkZones (file.pbag, file.pgen, file.phdr[(size_t) phdrIndex].bagIndex,
                      file.phdr[(size_t) phdrIndex + 1].bagIndex, sf2::instrument,
                      [&] (const sf2::GeneratorSet& presetLevel)
                      {
                          // An unsigned 16-bit index: it can never be negative.
                          const auto instIndex = (size_t) presetLevel.index (sf2::instrument);
                          // An index with no following inst entry cannot give a zone range. That
                          // zone is skipped and the build continues.
                          if (instIndex + 1 >= file.inst.size())
                              return LoadError::ok;

                          return walkZones (file.ibag, file.igen, file.inst[instIndex].bagIndex,
                                            file.inst[instIndex + 1].bagIndex, sf2::sampleID,
                                            [&] (const sf2::GeneratorSet& instrumentLevel)
                                            { return addRegion (presetLevel, instrumentLevel, instrument); });
                      });
}

LoadError SF2InstrumentBuilder::addRegion (const sf2::GeneratorSet& presetLevel,
                                           const sf2::GeneratorSet& instrumentLevel, Instrument& instrument)
{
    const auto headerIndex = (size_t) instrumentLevel.index (sf2::sampleID);
    // As with instruments, the last shdr entry and any index past it are skipped rather than
    // treated as an error.
    if (headerIndex + 1 >= file.shdr.size())
        return LoadError::ok;

    Region region;
    // A zone that cannot play (no key or velocity overlap, or too short a sample) is skipped
    // quietly.
    if (!sf2::makeRegion (presetLevel, instrumentLevel, file.shdr[headerIndex], region))
        return LoadError::ok;

    // Going past the region cap ends the whole build, unlike the skips above.
    if ((std::int64_t) instrument.regions.size() >= limits::sf2MaxRegions)
        return LoadError::corrupted;

    region.sampleIndex = (std::int32_t) headerIndex;
    // The table is allocated when the first region is added; later headers are marked and listed
    // only once.
    if (headerUsed.empty())
        headerUsed.assign (file.shdr.size(), false);
    if (!headerUsed[headerIndex])
    {
        headerUsed[headerIndex] = true;
        usedSamples.push_back ((std::int32_t) headerIndex);
    }
    instrument.regions.push_back (region);
    return LoadError::ok;
}

LoadError SF2InstrumentBuilder::placeSamples (Instrument& instrument)
{
    // In file order, so that a stream is read forward.
    std::sort (usedSamples.begin(), usedSamples.end(),
               [this] (std::int32_t a, std::int32_t b)
               {
                   // Headers with the same start are ordered by index, so the order is fully
                   // determined.
                   const auto sa = file.shdr[(size_t) a].start, sb = file.shdr[(size_t) b].start;
                   return sa != sb ? sa < sb : a < b;
               });

    // -1 stays on every header that is skipped below, and dropRegionsWithoutSamples removes
    // regions with that mark.
    sampleForHeader.assign (file.shdr.size(), -1);
    instrument.samples.reserve (usedSamples.size());
    const auto& mapping = file.mapping;

    for (const auto headerIndex : usedSamples)
    {
        if (shouldStop && shouldStop())
            return LoadError::cancelled;

        const auto& header = file.shdr[(size_t) headerIndex];

        // One compressed sample stops the whole build instead of skipping that sample.
        if ((header.sampleType & SF2File::compressedSampleBit) != 0)
            return LoadError::unsupported;

        // The bound is counted in 16-bit frames. Example: with smplSize 2000, end may be at most
        // 1000.
        if (header.start >= header.end || (std::int64_t) header.end > file.smplSize / 2)
            continue;

        SampleData sample;
        sample.name = text::fromFileBytes (header.name, 20);
        // 0 and absurd rates (which would play as full-scale noise) are not believed.
        sample.sampleRate = header.sampleRate != 0 && (double) header.sampleRate <= limits::sfzMaxSampleRate
                                ? (double) header.sampleRate
                                : defaultSampleRate;
        sample.format = SampleData::Format::int16;
        sample.channels = 1;
        sample.frames = (std::int32_t) (header.end - header.start);

        // Each frame is two bytes, so start 100 lies 200 bytes past smplOffset.
        const auto position = file.smplOffset + 2 * (std::int64_t) header.start;
        const auto length = 2 * (std::int64_t) sample.frames;

        // The sample is used in place only if all its bytes lie within the mapping and the pointer
        // is aligned for int16; otherwise it is copied. Writing the bound as length <= size -
        // position avoids computing position + length.
        const bool inMapping = mapping != nullptr && mapping->data != nullptr && position >= 0 && length >= 0 &&
                               position <= mapping->size && length <= mapping->size - position &&
                               ((reinterpret_cast<std::uintptr_t> (mapping->data) + (std::uintptr_t) position) %
                                alignof (std::int16_t)) == 0;

        if (inMapping)
        {
            // The frames are only valid while the mapping lives; build stores file.mapping in the
            // instrument for that reason.
            sample.mapped = reinterpret_cast<const std::int16_t*> (mapping->data + position);
        }
        else if (const auto result = copyFrames (sample, position, length); result != LoadError::ok)
        {
            return result;
        }

        // The index is recorded before push_back, so it equals the position the sample will have.
        sampleForHeader[(size_t) headerIndex] = (std::int32_t) instrument.samples.size();
        instrument.samples.push_back (std::move (sample));
    }
    return LoadError::ok;
}

LoadError SF2InstrumentBuilder::copyFrames (SampleData& sample, std::int64_t position, std::int64_t length)
{
    // The budget is shared by every copy in this build. Example: with a maximum of 1000 and 800
    // already copied, a length of 300 returns tooLarge.
    if (length > maxSampleBytes - copiedBytes)
        return LoadError::tooLarge;

    try
    {
        // frames 16-bit values take up exactly length bytes.
        sample.int16Data.resize ((size_t) sample.frames);
    }
    catch (const std::bad_alloc&)
    {
        return LoadError::outOfMemory;
    }

    auto* stream = file.stream.get();
    if (stream == nullptr || position < 0 || !stream->setPosition (position))
        return LoadError::readFailed;

    // In blocks, so that a slow stream (a document provider) can be given up.
    auto* dest = reinterpret_cast<char*> (sample.int16Data.data());
    for (std::int64_t done = 0; done < length;)
    {
        if (shouldStop && shouldStop())
            return LoadError::cancelled;

        const auto chunk = (int) std::min<std::int64_t> (length - done, limits::sf2CopyBlockBytes);
        // A short read fails the build; nothing is retried.
        if (stream->read (dest + done, chunk) != chunk)
            return LoadError::readFailed;
        done += chunk;
    }

    // Only a copy that completes counts against the budget.
    copiedBytes += length;
    return LoadError::ok;
}

void SF2InstrumentBuilder::dropRegionsWithoutSamples (Instrument& instrument)
{
    auto& regions = instrument.regions;
    const auto before = regions.size();
    regions.erase (std::remove_if (regions.begin(), regions.end(),
                                   [this] (const Region& r) { return sampleForHeader[(size_t) r.sampleIndex] < 0; }),
                   regions.end());

    // Only the number dropped is logged; the build goes on with the regions that are left.
    if (const auto dropped = before - regions.size(); dropped > 0)
        juce::Logger::writeToLog ("KZR amostras: " + juce::String ((juce::int64) dropped) +
                                  " regiao(oes) descartada(s) por cabecalho invalido em \"" + instrument.name + "\"");
}
} // namespace kzr
