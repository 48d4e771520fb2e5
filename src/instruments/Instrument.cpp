/*
 * Maps sound files and holds sample frames, and cleans up loaded regions. mapWholeFile takes over
 * the descriptor on every path: it either maps it and keeps it open or closes it. It records the
 * file's size and modification time and registers the range with mappingguard. checkFile later
 * compares a fresh fstat against those recorded values, and the destructor unregisters, unmaps and
 * closes. SampleData serves frames from its owned vectors or from a mapped pointer.
 * Instrument::sanitise clamps every region into its sample before the instrument is shared.
 */
#include "instruments/Instrument.h"

#include "instruments/MappingGuard.h"

#include <algorithm>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kzr
{
namespace
{
    std::int64_t modificationNs (const struct stat& status)
    {
        // Whole seconds scaled to nanoseconds plus the fraction, e.g. 2 s and 5 ns give
        // 2000000005.
        return static_cast<std::int64_t> (status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
} // namespace

MappedFile::~MappedFile()
{
    if (base != nullptr)
    {
        // The guard forgets the range before munmap, while the address still belongs to this
        // mapping.
        mappingguard::forget (base);
        ::munmap (base, static_cast<size_t> (length));
    }

    if (descriptor >= 0)
        ::close (descriptor);
}

bool MappedFile::checkFile() const
{
    // Nothing mapped gives false; a mapping already damaged answers true without asking the file
    // again.
    if (base == nullptr || descriptor < 0 || isDamaged())
        return isDamaged();

    struct stat status
    {
    };

    // The descriptor, not the path: a file renamed over the path, or the
    // path deleted, leaves this file and the mapped bytes as they were.
    if (::fstat (descriptor, &status) != 0)
        return false;

    // Any difference in size or time silences the whole mapped length at once, not only the
    // changed pages.
    if (static_cast<std::int64_t> (status.st_size) != size || modificationNs (status) != modifiedNs)
        mappingguard::silence (base, static_cast<std::size_t> (length));

    return isDamaged();
}

bool MappedFile::isDamaged() const
{
    return base != nullptr && mappingguard::isDamaged (base);
}

std::shared_ptr<const MappedFile> MappedFile::mapWholeFile (int fileDescriptor, std::int64_t size)
{
    if (fileDescriptor < 0)
        return nullptr;

    struct stat status
    {
    };
    // A size of zero or less, or a failed fstat, takes the failure path too, so the descriptor is
    // closed and null returned.
    void* address = size > 0 && ::fstat (fileDescriptor, &status) == 0
                        ? ::mmap (nullptr, static_cast<size_t> (size), PROT_READ, MAP_PRIVATE, fileDescriptor, 0)
                        : MAP_FAILED;

    if (address == MAP_FAILED)
    {
        ::close (fileDescriptor);
        return nullptr;
    }

    auto mapping = std::make_shared<MappedFile>();
    mapping->data = static_cast<const std::uint8_t*> (address);
    mapping->size = size;
    mapping->base = address;
    mapping->length = static_cast<std::uint64_t> (size);
    mapping->descriptor = fileDescriptor;
    mapping->modifiedNs = modificationNs (status);
    mappingguard::watch (address, static_cast<std::size_t> (size));
    return mapping;
}

void SampleData::allocate (Format newFormat, std::int32_t newChannels, std::int32_t newFrames)
{
    format = newFormat;
    channels = newChannels;
    frames = newFrames;
    floatData.clear();
    int16Data.clear();
    mapped = nullptr;

    // Counted in 64 bits so that channels times frames cannot overflow; a negative product becomes
    // zero.
    const auto count =
        std::max<std::int64_t> (0, static_cast<std::int64_t> (newChannels) *
                                       static_cast<std::int64_t> (static_cast<std::uint32_t> (newFrames)));

    if (format == Format::float32)
        floatData.resize (static_cast<size_t> (count), 0.0f);
    else
        int16Data.resize (static_cast<size_t> (count), 0);
}

std::int64_t SampleData::memoryCost() const
{
    if (mapped != nullptr)
        return 0;

    const auto bytesPerValue = format == Format::int16 ? 2 : 4;
    return static_cast<std::int64_t> (frames) * channels * bytesPerValue;
}

const std::int16_t* SampleData::int16Channel (int channel) const
{
    // A mapped sample gives the same pointer whatever channel is asked.
    if (mapped != nullptr)
        return mapped;

    // Planar layout: with 1000 frames, channel 1 starts at value 1000.
    return int16Data.data() + static_cast<std::ptrdiff_t> (channel) * frames;
}

const float* SampleData::floatChannel (int channel) const
{
    return floatData.data() + static_cast<std::ptrdiff_t> (channel) * frames;
}

void Instrument::sanitise()
{
    std::vector<Region> kept;
    kept.reserve (regions.size());

    // Each region is copied, so clamping changes only the kept copy.
    for (auto region : regions)
    {
        if (region.sampleIndex < 0 || static_cast<size_t> (region.sampleIndex) >= samples.size())
            continue;

        const std::int64_t frameCount = samples[static_cast<size_t> (region.sampleIndex)].frames;

        // A region needs at least two frames, so loop and end positions have room to differ.
        if (frameCount < 2)
            continue;

        // With 100 frames, start 150 becomes 99; then end 0 becomes 100 and end 50 becomes 100
        // (start + 1).
        region.start = region.start < 0 ? 0 : std::min (region.start, frameCount - 1);

        if (region.end <= 0)
            region.end = frameCount;
        else if (region.end <= region.start)
            region.end = region.start + 1;
        else
            region.end = std::min (region.end, frameCount);

        if (region.loopMode != Region::LoopMode::none)
        {
            // loopStart falls in start..end-1 and loopEnd in loopStart+1..end; for start 99 and
            // end 100 the loop is one frame long and is switched off.
            region.loopStart =
                region.loopStart < region.start ? region.start : std::min (region.loopStart, region.end - 1);
            region.loopEnd =
                region.loopEnd <= region.loopStart ? region.loopStart + 1 : std::min (region.loopEnd, region.end);

            if (region.loopEnd - region.loopStart < 2)
                region.loopMode = Region::LoopMode::none;
        }

        // A reversed key or velocity range is swapped rather than dropped.
        if (region.loKey > region.hiKey)
            std::swap (region.loKey, region.hiKey);

        if (region.loVel > region.hiVel)
            std::swap (region.loVel, region.hiVel);

        kept.push_back (region);
    }

    regions = std::move (kept);
}

std::int64_t Instrument::ownedSampleBytes() const
{
    std::int64_t total = 0;

    for (const auto& sample : samples)
        total += sample.memoryCost();

    return total;
}
} // namespace kzr
