#pragma once

namespace kzr
{
// The master values as the audio thread reads them, in real units. The
// processor copies them from the master parameters every block.
struct MasterParameters
{
    float volumeDb = 0.0f; // -60 to 6; -60 or less is silence
    float lowDb = 0.0f;    // EQ bands, -12 to 12
    float midDb = 0.0f;
    float highDb = 0.0f;
    float reverb = 50.0f;      // return, percent
    float delay = 50.0f;       // return, percent
    float delayTime = 380.0f;  // ms, 40 to 1200
    float delayTail = 2500.0f; // ms for the echoes to fall by 60 dB, 500 to 8000
    float chorus = 100.0f;     // return, percent
    bool limiter = true;
};
} // namespace kzr
