#pragma once

#include <cstdint>

// Fixed limits of instrument loading, in one place.
namespace kzr::limits
{
// Files at least this large are mapped rather than read into memory.
inline constexpr std::int64_t mapThresholdBytes = 4 * 1024 * 1024;
// Instrument loader and its cache.
inline constexpr int loaderGenerationSlots = 64; // layers 0..9 and the audition use the first 11
inline constexpr int loaderStopTimeoutMs = 10000;
inline constexpr std::int64_t cacheBudgetSmallMachineBytes = std::int64_t (512) << 20;
inline constexpr std::int64_t cacheBudgetMaxBytes = std::int64_t (8) << 30;
inline constexpr std::int32_t cacheSmallMachineMiB = 2048; // below this, the small budget
inline constexpr std::int64_t cacheMappedInstrumentCostBytes = std::int64_t (8) << 20;
} // namespace kzr::limits
