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

namespace kzr::limits
{
// MIDI learn drains the control queue this often.
inline constexpr int midiLearnTimerMs = 15;
} // namespace kzr::limits

namespace kzr::limits
{
// The instrument library.
inline constexpr int maxLibraryEntries = 5000;
inline constexpr int maxLibraryInstrumentsPerEntry = 512;
inline constexpr int maxImportFiles = 2000;
inline constexpr int maxTreeImportDepth = 12;
inline constexpr int importLogProblemChars = 600;
} // namespace kzr::limits
