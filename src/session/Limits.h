#pragma once

#include <cstddef>
#include <cstdint>

// Fixed limits of the session, library, presets and settings, in one place.
namespace kzr::limits
{
// Deepest nesting of arrays and objects a JSON file of ours may have. The
// toolkit's parser recurses once per level; deeper text is refused unparsed.
inline constexpr int jsonMaxDepth = 256;

// Largest "settings.json" that is read: 60 paths of 4096 bytes and every
// other key fit many times over, even written as \uXXXX escapes.
inline constexpr std::int64_t maxSettingsFileBytes = 8 * 1024 * 1024;

// The recent-files and search-folder lists, as their writers keep them.
inline constexpr int maxRecentFiles = 40;
inline constexpr int maxSearchDirectories = 20;

// Presets: every preset holds all ten layers; a preset file larger than this
// is never read (a file of exactly this size is).
inline constexpr int presetLayers = 10;
inline constexpr int minLayerCount = 1;
inline constexpr int maxMidiChannel = 16; // 0 listens to every channel
inline constexpr std::int64_t maxPresetFileBytes = 4 * 1024 * 1024;

// Preset file names: at most this many characters before ".kzrpreset", and at
// most this many UTF-8 bytes, so that the name with the extension and the
// writer's temporary suffix stays below the file system's 255-byte limit.
inline constexpr int maxPresetFileNameChars = 80;
inline constexpr int maxPresetFileNameBytes = 200;
// Preset files read with U+FFFD that a scan's one log line names; the rest
// are counted.
inline constexpr int presetOddFilesShown = 5;
} // namespace kzr::limits

namespace kzr::limits
{
// MIDI learn drains the control queue this often.
inline constexpr int midiLearnTimerMs = 15;
} // namespace kzr::limits

namespace kzr::limits
{
// Session: shown layers at start and at most; the pads volume before any is stored.
inline constexpr int startLayerCount = 5;
inline constexpr int maxLayerCount = 10;
inline constexpr double defaultPadsVolumeDb = -6.0;
// Instruments per file that the random-timbre action may pick from.
inline constexpr int instrumentPoolPerFile = 8;
// How often the layers' instruments are checked for a file overwritten in place.
inline constexpr int instrumentFileCheckMs = 500;
} // namespace kzr::limits

namespace kzr::limits
{
// The instrument library.
inline constexpr int maxLibraryEntries = 5000;
inline constexpr int maxLibraryInstrumentsPerEntry = 512;
// Largest "library.json" that is read: 5000 entries of 512 presets with
// 20-character names take about 400 MiB in the written layout.
inline constexpr std::int64_t maxLibraryFileBytes = std::int64_t (512) * 1024 * 1024;
inline constexpr int maxImportFiles = 2000;
// Past that limit a folder import walks on only to count the sound files it
// leaves out, over at most this many further files (a few tenths of a second
// on the message thread).
inline constexpr int maxItemsCountedPastImportLimit = 100000;
inline constexpr int maxTreeImportDepth = 12;
inline constexpr int importLogProblemChars = 600;
} // namespace kzr::limits
