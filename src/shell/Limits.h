#pragma once

#include <cstddef>
#include <cstdint>

// Fixed limits of the desktop shell, in one place.
namespace kzr::limits
{
// The diagnostics log moves to its previous generation once it is larger than this.
inline constexpr std::int64_t logRollOverBytes = 1048576;
// Buffer of the streams that append to the diagnostics log.
inline constexpr int logStreamBufferBytes = 16384;

// The main component's size, which the window starts from.
inline constexpr int contentWidth = 1536;
inline constexpr int contentHeight = 1024;
// Taken from the display's usable width, and from its usable height before the further margin.
inline constexpr int screenSideMargin = 16;
inline constexpr int screenHeightExtraMargin = 40;
inline constexpr int windowMinWidth = 360;
inline constexpr int windowMinHeight = 340;
inline constexpr int windowMaxSize = 4096;

inline constexpr int midiChannelCount = 16;
// Highest velocity curve (fixed); the engine's tables have one row per curve.
inline constexpr int maxVelocityCurve = 3;

// How often the MIDI manager looks for inputs that came or went.
inline constexpr int midiDevicePollMs = 2000;

// How often the device host tries again to open the wanted audio set-up
// while no device plays.
inline constexpr int audioRetryMs = 2000;

// A device back with some of its outputs missing (a JACK client whose
// connections do not show) is opened again at most this many times, one
// check apart; then it counts as back with the outputs it has.
inline constexpr int audioOutputReopens = 3;

// The program's JACK client is closed and opened again at most this many
// times in a row for a wake-up of a gone client that libjack kept (each close
// empties its table, unless a client left again as it opened): then it plays
// on as it can.
inline constexpr int audioStaleCloses = 3;

// Checks at which a client with its ports there may refuse the connections
// to it (a bridge that opens its card slowly, 10 s in the end-to-end test)
// before the device is opened on it again instead, with a new graph (a graph
// whose server went away untold answers with failures). The refusal is told
// at the second of them: at the first the client may be between its ports
// and its activation.
inline constexpr int audioRefusedChecks = 10;

// At start, the longest wait for the program's JACK client's first open (its
// lists name the stored device); a server that does not answer by then is
// left to the recovery.
inline constexpr int jackFirstTryMs = 2000;

// The longest wait, before closing a client whose server went, for libjack's
// notice thread to hear the end (it then ends by itself, never cancelled
// inside libjack's lock); a server that went hears it within milliseconds.
inline constexpr int jackEndHeardMs = 2000;

// Audio device set-up: no input, stereo output.
inline constexpr int audioInputChannels = 0;
inline constexpr int audioOutputChannels = 2;

// Most files one folder import from the command line takes in.
inline constexpr int commandLineImportLimit = 2000;

// Largest command line a second launch may hand over.
inline constexpr int launchMessageMaxBytes = 65536;
// How long either end of the launch channel waits for the other.
inline constexpr int launchChannelTimeoutMs = 2000;

// At quit, the longest wait for the output's fade to silence (the fade itself
// takes about 20 ms, plus a device block or two); a device that no longer
// renders cannot hold the quit longer.
inline constexpr int quitFadeMaxWaitMs = 250;
inline constexpr int quitFadePollMs = 2;

// Bytes of "~/.config/user-dirs.dirs" read for the data folder's line; the
// file holds a few short lines.
inline constexpr std::size_t userDirsFileMaxBytes = 65536;
} // namespace kzr::limits
