#pragma once

#include <cstdint>

// Fixed limits of the audio engine, in one place.
namespace kzr::limits
{
// Ring of user-interface events: one slot always stays free, so 1023 wait at most.
inline constexpr int eventQueueSize = 1024;
// Timed events one block (and one slice) can carry.
inline constexpr int maxBlockEvents = 2048;

inline constexpr int midiNotes = 128;
inline constexpr int midiChannels = 16;
inline constexpr int velocityCurveCount = 4;
// Global transpose in semitones, either way.
inline constexpr int maxTranspose = 12;
// Pitch wheel range in semitones, either way.
inline constexpr double pitchBendSemitones = 2.0;

// Voice pool of one layer engine.
inline constexpr int voicesPerLayer = 160;
// From this many active voices on, every new voice first steals one.
inline constexpr int voiceStealThreshold = 158;
// The most recently started voices are never stolen.
inline constexpr int unstealableNewestVoices = 4;
// Regions one note-on may start.
inline constexpr int maxRegionsPerNote = 16;
} // namespace kzr::limits
