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

// Pads: a decoded pad has more than padMinFrames frames and at most
// padMaxFrames (longer files are cut); files are read in blocks.
inline constexpr std::int64_t padMinFrames = 1000;
inline constexpr std::int64_t padMaxFrames = 28'800'000;
inline constexpr int padReadBlockFrames = 65536;
inline constexpr int padLoaderStopTimeoutMs = 4000;

// Slices: the engine renders at most this many frames at a time; working
// buffers never hold fewer than the minimum.
inline constexpr int minSliceSize = 16;
inline constexpr int maxSliceSize = 2048;

// Every level the audio thread applies moves over a linear ramp this long.
inline constexpr double parameterRampSeconds = 0.02;

// Master values.
inline constexpr float masterVolumeMinDb = -60.0f; // this or less is silence
// An output slice whose peak is at most this (-100 dB) counts as silent when
// the program quits: nothing is left to fade.
inline constexpr float audibleLevel = 1.0e-5f;
inline constexpr float masterVolumeMaxDb = 6.0f;
inline constexpr float eqGainMaxDb = 12.0f; // EQ bands reach +-12 dB

// Ping-pong delay.
inline constexpr float delayTimeMinMs = 40.0f;
inline constexpr float delayTimeMaxMs = 1200.0f;
inline constexpr float delayTailMinMs = 500.0f; // time for the echoes to fall by 60 dB
inline constexpr float delayTailMaxMs = 8000.0f;
inline constexpr float delayMaxFeedback = 0.95f;
inline constexpr double delayLineSeconds = 2.0;
inline constexpr double delayFadeSeconds = 0.015; // a time change fades out, jumps, fades in
inline constexpr float delayFeedbackCutoffHz = 5000.0f;

// Plate reverb: line lengths are given for this rate and scaled.
inline constexpr double plateReferenceRate = 29761.0;
inline constexpr double platePreDelayMaxSeconds = 0.11;

// Chorus.
inline constexpr float chorusRateHz = 0.8f;
inline constexpr float chorusDepthMs = 3.5f;
inline constexpr float chorusBaseMs = 14.0f;

// Look-ahead limiter.
inline constexpr float limiterThresholdDb = -0.5f;
inline constexpr float limiterReleaseMs = 80.0f;
inline constexpr float limiterLookaheadMs = 1.0f;
inline constexpr int limiterMaxLookahead = 4800;

// Effects whose input and output stay below these peaks are skipped.
inline constexpr float effectInputSilence = 1.0e-7f;  // reverb and delay sends
inline constexpr float chorusInputSilence = 1.0e-6f;  // chorus send
inline constexpr float reverbOutputSilence = 1.0e-6f; // reverb tail

// Layers and the audition layer.
inline constexpr int layerCount = 10;
inline constexpr int auditionLayerIndex = 10;
inline constexpr float auditionVolumeDb = -12.0f;
// Layer tune in whole semitones, either way.
inline constexpr int maxLayerTune = 24;
// The final mix is clamped to this level; a clamp is reported as a clip.
inline constexpr float clipLevel = 0.999f;
// Time constant of the master meter's fall.
inline constexpr double masterMeterSeconds = 0.3;

// Fade collector: how often it looks, how many replaced instruments may wait
// for one layer before their voices are cut, and after how long voices that
// are no longer held are cut anyway.
inline constexpr int fadeCollectorMs = 250;
inline constexpr int maxWaitingInstrumentsPerLayer = 3;
inline constexpr std::uint32_t fadeForceAfterMs = 20000;
} // namespace kzr::limits
