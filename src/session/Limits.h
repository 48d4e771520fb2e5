#pragma once

#include <cstddef>

// Fixed limits of the session, library, presets and settings, in one place.
namespace kzr::limits
{
// Deepest nesting of arrays and objects a JSON file of ours may have. The
// toolkit's parser recurses once per level; deeper text is refused unparsed.
inline constexpr int jsonMaxDepth = 256;

// The recent-files and search-folder lists, as their writers keep them.
inline constexpr int maxRecentFiles = 40;
inline constexpr int maxSearchDirectories = 20;
} // namespace kzr::limits
