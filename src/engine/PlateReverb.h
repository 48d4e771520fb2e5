#pragma once

#include "engine/DelayLine.h"

namespace kzr
{
// A plate reverb: four input diffusers feeding a figure-of-eight tank of two
// modulated all-passes, two decay all-passes and four delay lines. Mono in
// (the two inputs are averaged), stereo out from taps spread over the tank.
class PlateReverb
{
public:
    // While audio is stopped: sizes every line for the rate, then reset().
    void prepare (double sampleRate);

    // Audio thread. Outputs may alias the inputs.
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    // Zeroes the lines and filter states; write positions and phases stay.
    void reset() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getLeftModulatedBaseDelay() const noexcept { return modulatedBase[0]; }
    float getExcursion() const noexcept { return excursion; }

    float decay = 0.75f;
    float damping = 0.3f;
    float bandwidth = 0.9f;
    float preDelayMs = 20.0f;
    float modDepth = 1.0f;

private:
    struct Diffuser
    {
        DelayLine line;
        int delay = 2;
    };

    float tankSide (int side, float input, float modulation, float d, float p, float e) noexcept;

    double sampleRate = 44100.0;
    float scale = 1.0f;

    DelayLine preDelay;
    float bandwidthState = 0.0f;
    Diffuser diffusers[4];

    // Tank, per side (0 left, 1 right).
    DelayLine modulatedAllPass[2];
    Diffuser decayAllPass[2];
    DelayLine firstLine[2];
    DelayLine secondLine[2];
    int firstDelay[2]{};
    int secondDelay[2]{};
    int modulatedBase[2]{};
    float dampingState[2]{};
    float tankOutput[2]{};
    double phase[2]{0.0, 0.25}; // cycles
    float excursion = 16.0f;    // samples

    // Output taps of one side, in samples before each line's next write
    // position: two on the other side's first line, one on each other line.
    struct Taps
    {
        int otherFirstA = 2, otherFirstB = 2, otherDecay = 2, otherSecond = 2;
        int ownFirst = 2, ownDecay = 2, ownSecond = 2;
    };
    Taps taps[2];
};
} // namespace kzr
