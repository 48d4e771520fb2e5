#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kzr
{
// Low shelf at 120 Hz, peak at 1000 Hz and high shelf at 6000 Hz, each ±12 dB,
// on one or two channels. Bypassed entirely while every band is flat.
// Audio thread, except prepare (while audio is stopped).
class ThreeBandEQ
{
public:
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1[2] = {0.0f, 0.0f};
        float z2[2] = {0.0f, 0.0f};
    };

    // Stores the rate, clears the state and forces the next setGains to
    // compute every band.
    void prepare (double newSampleRate);

    // Recomputes the bands whose gain moved by more than 0.01 dB.
    void setGains (float lowDb, float midDb, float highDb);

    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    bool isFlat() const noexcept { return flat; }

    double sampleRate = 44100.0;
    std::array<Section, 3> sections{};
    std::array<float, 3> lastGains{0.0f, 0.0f, 0.0f};
    bool flat = true;

private:
    void computeBand (int band, float gainDb);
};
} // namespace kzr
