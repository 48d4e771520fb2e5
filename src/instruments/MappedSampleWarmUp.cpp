/*
 * Walks the instrument's samples and, for each one whose data lie in its mapping, pre-faults the
 * pages holding its first seconds, summing the bytes covered.
 */
#include "instruments/MappedSampleWarmUp.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

namespace kzr::mappedsamples
{
std::int64_t warmUp (const Instrument& instrument, double seconds)
{
    const auto& mapping = instrument.mapping;
    if (mapping == nullptr || mapping->base == nullptr || mapping->data == nullptr || mapping->size <= 0)
        return 0;

    const auto* base = static_cast<const std::uint8_t*> (mapping->base);
    const auto pageSize = (std::int64_t)::sysconf (_SC_PAGESIZE);
    std::int64_t covered = 0;

    for (const auto& sample : instrument.samples)
    {
        if (sample.mapped == nullptr)
            continue;

        const auto* first = reinterpret_cast<const std::uint8_t*> (sample.mapped);
        // Samples outside the mapping, such as copied ones, are skipped.
        if (first < base || first >= base + mapping->size)
            continue;

        const auto frames = std::min<std::int64_t> ((std::int64_t) (sample.sampleRate * seconds), sample.frames);
        if (frames < 1)
            continue;

        auto start = (std::int64_t) (first - base);
        // Each frame is taken as two bytes, clamped to the mapping's end: 44100 Hz over 0.3 s
        // gives 13230 frames, so 26460 bytes.
        const auto end = std::min (start + 2 * frames, mapping->size);
        // madvise needs a page-aligned address: with 4096-byte pages, a start of 10000 becomes
        // 8192.
        if (pageSize >= 1)
            start -= start % pageSize;

        ::madvise (const_cast<std::uint8_t*> (base + start), (size_t) (end - start), MADV_WILLNEED);

        // One read per page maps it into this process now.
        const auto step = pageSize >= 1 ? pageSize : 4096;
        std::uint8_t sink = 0;
        for (auto offset = start; offset < end; offset += step)
            sink ^= *static_cast<const volatile std::uint8_t*> (base + offset);
        juce::ignoreUnused (sink);

        // Counted from the rounded-down start, so overlapping samples' pages are counted each
        // time.
        covered += end - start;
    }
    return covered;
}
} // namespace kzr::mappedsamples
