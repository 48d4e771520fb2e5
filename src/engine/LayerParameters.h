#pragma once

#include "engine/RelaxedAtomic.h"

#include <cstdint>

namespace kzr
{
// The values of one layer in real units, as the audio thread reads them. The
// processor writes them at the start of every block and the message thread when
// many change at once, so every field is atomic.
struct LayerParameters
{
    RelaxedAtomic<float> volumeDb{0.0f};    // -60..6; -60 or less is silence
    RelaxedAtomic<float> pan{0.0f};         // -100 left .. 100 right
    RelaxedAtomic<float> tune{0.0f};        // whole semitones, -24..24
    RelaxedAtomic<float> reverb{0.0f};      // send percent
    RelaxedAtomic<float> delay{0.0f};       // send percent
    RelaxedAtomic<float> cutoff{20000.0f};  // Hz, 20..20000
    RelaxedAtomic<float> release{0.01f};    // seconds; 0.01 uses the regions' own ("AUTO")
    RelaxedAtomic<float> chorus{0.0f};      // send percent
    RelaxedAtomic<float> autopan{0.0f};     // depth percent
    RelaxedAtomic<float> autopanRate{1.0f}; // Hz, 0.05..8
    RelaxedAtomic<float> tremolo{0.0f};     // depth percent
    RelaxedAtomic<float> tremoloRate{5.0f}; // Hz, 0.1..12
    RelaxedAtomic<float> vibe{0.0f};        // depth percent
    RelaxedAtomic<float> vibeRate{3.0f};    // Hz, 0.1..8
    RelaxedAtomic<float> comp{0.0f};        // compressor amount percent
    RelaxedAtomic<float> low{0.0f};         // EQ dB, -12..12
    RelaxedAtomic<float> mid{0.0f};
    RelaxedAtomic<float> high{0.0f};
    RelaxedAtomic<std::int32_t> midiChannel{0}; // 0 = every channel, else 1..16
    RelaxedAtomic<bool> enabled{true};
    RelaxedAtomic<bool> solo{false};
    RelaxedAtomic<bool> mute{false};
};
} // namespace kzr
