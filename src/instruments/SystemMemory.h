#pragma once

#include <cstdint>

namespace kzr::systemmemory
{
// Physical memory in bytes (sysconf pages times page size), read once.
// Tests may set a figure in its place; 0 restores the real one.
std::int64_t physicalBytes();
void setPhysicalBytesForTesting (std::int64_t bytes);

// The most sample memory one instrument may copy or decode: half the physical
// memory, rounded down to a multiple of 512 KiB, never below 1 GiB.
std::int64_t sampleCeilingBytes();

// Hands the allocator's free pages back to the system. A load's parse frees
// many small blocks; the allocator keeps their pages for the thread that
// freed them unless told. Takes milliseconds. Never on the audio thread.
void releaseFreePages();

// How many times releaseFreePages has run in this process.
std::int64_t freePageReleases();
} // namespace kzr::systemmemory
