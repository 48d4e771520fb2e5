#pragma once

#include <cstddef>
#include <cstdint>

namespace kzr::test
{
// Counts heap allocations made on any thread while armed. The global
// operator new of the test and benchmark programs reports here, and in
// builds without a sanitizer malloc, calloc and realloc do too.
namespace allocations
{
    // With `thisThreadOnly`, only allocations of the arming thread count (the
    // toolkit's timer thread may allocate at any moment).
    void arm (bool thisThreadOnly = false);
    void disarm();
    std::int64_t count();
    // The largest single request counted since arming, in bytes: what a
    // decoder asked for at once, whether or not the request succeeded.
    std::size_t largest();
    // Every operator new of more than `bytes` (on any thread) fails as when
    // memory is exhausted; 0 turns this off.
    void failAllocationsAbove (std::size_t bytes);
    // The most bytes held at once, since arming, in blocks of at least
    // `largeBlockBytes` that were allocated since arming (operator new, and
    // malloc where it is counted): the peak of a decoder's sample buffers.
    inline constexpr std::size_t largeBlockBytes = std::size_t (1) << 20;
    std::int64_t peakLargeBytes();
} // namespace allocations

// Arms the counter for its lifetime and tells how many allocations happened.
class AllocationScope
{
public:
    explicit AllocationScope (bool thisThreadOnly = false) { allocations::arm (thisThreadOnly); }
    ~AllocationScope() { allocations::disarm(); }
    std::int64_t count() const { return allocations::count(); }
    std::size_t largest() const { return allocations::largest(); }
    std::int64_t peakLargeBytes() const { return allocations::peakLargeBytes(); }

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;
};

// Makes large allocations fail for its lifetime.
class LargeAllocationFailure
{
public:
    explicit LargeAllocationFailure (std::size_t bytes) { allocations::failAllocationsAbove (bytes); }
    ~LargeAllocationFailure() { allocations::failAllocationsAbove (0); }

    LargeAllocationFailure (const LargeAllocationFailure&) = delete;
    LargeAllocationFailure& operator= (const LargeAllocationFailure&) = delete;
};
} // namespace kzr::test
