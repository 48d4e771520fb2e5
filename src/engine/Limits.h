#pragma once

#include <cstdint>

// Fixed limits of the audio engine, in one place.
namespace kzr::limits
{
// Pads: a decoded pad has more than padMinFrames frames and at most
// padMaxFrames (longer files are cut); files are read in blocks.
inline constexpr std::int64_t padMinFrames = 1000;
inline constexpr std::int64_t padMaxFrames = 28'800'000;
inline constexpr int padReadBlockFrames = 65536;
inline constexpr int padLoaderStopTimeoutMs = 4000;
} // namespace kzr::limits
