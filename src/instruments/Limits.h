#pragma once

#include <cstdint>

// Fixed limits of instrument loading, in one place.
namespace kzr::limits
{
// Files at least this large are mapped rather than read into memory.
inline constexpr std::int64_t mapThresholdBytes = 4 * 1024 * 1024;
} // namespace kzr::limits
