#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kzr
{
// Three bands on a stereo bus: low shelf 120 Hz, peak 1000 Hz, high shelf
// 6000 Hz, each +-12 dB. Bypassed while every band is flat.
class MasterEq
{
public:
    // While audio is stopped: clears the state; the next setGains computes every band.
    void prepare (double sampleRate);

    // Audio thread. Recomputes a band only when its gain moves by more than 0.01 dB.
    void setGains (float lowDb, float midDb, float highDb) noexcept;

    // Audio thread: filters channels 0 and 1 in place.
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    bool isFlat() const noexcept { return flat; }

private:
    struct Section
    {
        float state[2][2]{}; // per side: z1, z2
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    void computeSection (int band, double gainDb) noexcept;

    double sampleRate = 44100.0;
    Section sections[3];
    float lastGains[3]{1.0e9f, 1.0e9f, 1.0e9f};
    bool flat = true;
};
} // namespace kzr
