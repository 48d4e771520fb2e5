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

// SoundFont 2 reader: an INFO sub-chunk and the "pdta" list body at most.
inline constexpr std::int64_t sf2InfoChunkMaxBytes = 1024 * 1024;
inline constexpr std::int64_t sf2PdtaMaxBytes = 64 * 1024 * 1024;

// SoundFont 2 builder: bounds on one preset's walk, so that a hostile file
// (many zones naming one large instrument) cannot hang or exhaust the loader.
// Real presets stay far below both.
inline constexpr std::int64_t sf2MaxWalkSteps = 16 * 1024 * 1024; // zones plus generators visited
inline constexpr std::int64_t sf2MaxRegions = 65536;

// SoundFont 2 builder: frames are copied in blocks of this size, asking
// between blocks whether the load should stop.
inline constexpr std::int64_t sf2CopyBlockBytes = 1024 * 1024;

// Seconds of each mapped sample read ahead after a load.
inline constexpr double mappedReadAheadSeconds = 0.3;
} // namespace kzr::limits
