/*
 * Reads physical memory once through sysconf, lets tests put a positive figure in its place, and
 * derives the per-instrument sample ceiling from whichever figure applies. releaseFreePages calls
 * malloc_trim and counts its runs; the test figure and the count are atomics, so any thread may
 * set or read them.
 */
#include "instruments/SystemMemory.h"

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <unistd.h>

namespace kzr::systemmemory
{
namespace
{
    std::atomic<std::int64_t> testFigure{0};
    std::atomic<std::int64_t> releases{0};

    std::int64_t readPhysicalBytes()
    {
        const auto pages = ::sysconf (_SC_PHYS_PAGES);
        const auto pageSize = ::sysconf (_SC_PAGESIZE);

        if (pages <= 0 || pageSize <= 0)
            return 0;

        return static_cast<std::int64_t> (pages) * static_cast<std::int64_t> (pageSize);
    }
} // namespace

std::int64_t physicalBytes()
{
    // A positive test figure wins. The setter clamps anything below 1 to 0, and 0 falls through to
    // the real figure.
    if (auto figure = testFigure.load(); figure > 0)
        return figure;

    // Function-local static: sysconf runs on the first call only. A failed read stays 0 for the
    // process, and the ceiling's floor then holds.
    static const std::int64_t real = readPhysicalBytes();
    return real;
}

void setPhysicalBytesForTesting (std::int64_t bytes)
{
    testFigure.store (std::max<std::int64_t> (0, bytes));
}

std::int64_t sampleCeilingBytes()
{
    constexpr std::int64_t granule = 512 * 1024;
    constexpr std::int64_t floor = std::int64_t (1) << 30;
    // With 16 GiB physical this gives 8 GiB, already a multiple of 512 KiB. With 1.5 GiB it gives
    // 768 MiB, below the floor, so 1 GiB is returned.
    const auto half = physicalBytes() / 2 / granule * granule;
    return std::max (half, floor);
}

void releaseFreePages()
{
    ::malloc_trim (0);
    releases.fetch_add (1);
}

std::int64_t freePageReleases()
{
    return releases.load();
}
} // namespace kzr::systemmemory
