#pragma once

#include "engine/RelaxedAtomic.h"

namespace kzr
{
// The master values as the audio thread reads them, in real units. The
// processor copies them from the master parameters every block, and the
// message thread may do the same after a preset: every field is atomic.
struct MasterParameters
{
    RelaxedAtomic<float> volumeDb { 0.0f }; // -60 to 6; -60 or less is silence
    RelaxedAtomic<float> lowDb { 0.0f };    // EQ bands, -12 to 12
    RelaxedAtomic<float> midDb { 0.0f };
    RelaxedAtomic<float> highDb { 0.0f };
    RelaxedAtomic<float> reverb { 50.0f };      // return, percent
    RelaxedAtomic<float> delay { 50.0f };       // return, percent
    RelaxedAtomic<float> delayTime { 380.0f };  // ms, 40 to 1200
    RelaxedAtomic<float> delayTail { 2500.0f }; // ms for the echoes to fall by 60 dB, 500 to 8000
    RelaxedAtomic<float> chorus { 100.0f };     // return, percent
    RelaxedAtomic<bool> limiter { true };
};
} // namespace kzr
