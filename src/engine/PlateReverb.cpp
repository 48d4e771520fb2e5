/*
 * Mono-in, stereo-out plate reverb. prepare scales every reference-rate length by sampleRate over
 * the reference rate and sizes each line with a few samples of slack. It then places the output
 * taps and calls reset. For each sample, process averages the inputs and sends them through the
 * pre-delay, a one-pole bandwidth filter and four series all-passes. The result feeds both halves
 * of a cross-coupled tank through tankSide. Each output is a signed sum of seven tank taps, read
 * after that sample's writes.
 */
#include "engine/PlateReverb.h"

#include "engine/Limits.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kzr
{
namespace
{
    // Lengths at the reference rate.
    constexpr int diffuserLengths[4]{142, 107, 379, 277};
    constexpr float diffuserCoefficients[4]{0.75f, 0.75f, 0.625f, 0.625f};
    constexpr int modulatedLengths[2]{672, 908};
    constexpr int decayAllPassLengths[2]{1800, 2656};
    constexpr int firstLineLengths[2]{4453, 4217};
    constexpr int secondLineLengths[2]{3720, 3163};
    constexpr double lfoRates[2]{0.93, 1.07}; // Hz
    constexpr float modulatedCoefficient = 0.7f;
    constexpr float decayAllPassCoefficient = 0.5f;
    constexpr float outputGain = 0.6f;
    // Modulation swing in samples at the reference rate; prepare multiplies it by the rate scale.
    constexpr float excursionAtReference = 16.0f;

    // Left-output taps, then right-output taps, in the order of `Taps`.
    constexpr int tapLengths[2][7]{{266, 2974, 1913, 1996, 1990, 187, 1066}, {353, 3627, 1228, 2673, 2111, 335, 121}};

    // Truncates and never goes below 2 samples; at twice the reference rate, 142 becomes 284.
    int scaled (float scale, int length)
    {
        return juce::jmax ((int) (scale * (float) length), 2);
    }

    // Rounds rather than truncates, then stays below the line's size; with scale 1.5, length 107
    // gives 161 here but 160 from scaled.
    int tapFor (float scale, int length, const DelayLine& line)
    {
        const int n = juce::jmax ((int) std::round (scale * (float) length), 2);
        return juce::jmin (n, line.size - 1);
    }

    // The delayed sample r is fed back into the write with the coefficient and subtracted from the
    // output with it. Reading before writing makes r the value stored `delay` samples ago.
    float allPass (DelayLine& line, int delay, float input, float coefficient) noexcept
    {
        const float r = line.read (delay);
        const float w = input + coefficient * r;
        line.write (w);
        return r - coefficient * w;
    }
} // namespace

void PlateReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    scale = (float) (sampleRate / limits::plateReferenceRate);
    excursion = excursionAtReference * scale;

    for (int k = 0; k < 4; ++k)
    {
        diffusers[k].delay = scaled (scale, diffuserLengths[k]);
        diffusers[k].line.allocate (diffusers[k].delay + 6);
    }

    for (int side = 0; side < 2; ++side)
    {
        modulatedBase[side] = scaled (scale, modulatedLengths[side]);
        // Extra room for the excursion, since tankSide reads up to base plus excursion back.
        modulatedAllPass[side].allocate (modulatedBase[side] + (int) excursion + 10);
        decayAllPass[side].delay = scaled (scale, decayAllPassLengths[side]);
        decayAllPass[side].line.allocate (decayAllPass[side].delay + 6);
        firstDelay[side] = scaled (scale, firstLineLengths[side]);
        firstLine[side].allocate (firstDelay[side] + 4);
        secondDelay[side] = scaled (scale, secondLineLengths[side]);
        secondLine[side].allocate (secondDelay[side] + 4);
    }

    for (int side = 0; side < 2; ++side)
    {
        const int other = 1 - side;
        const auto* lengths = tapLengths[side];
        auto& t = taps[side];
        t.otherFirstA = tapFor (scale, lengths[0], firstLine[other]);
        t.otherFirstB = tapFor (scale, lengths[1], firstLine[other]);
        t.otherDecay = tapFor (scale, lengths[2], decayAllPass[other].line);
        t.otherSecond = tapFor (scale, lengths[3], secondLine[other]);
        t.ownFirst = tapFor (scale, lengths[4], firstLine[side]);
        t.ownDecay = tapFor (scale, lengths[5], decayAllPass[side].line);
        t.ownSecond = tapFor (scale, lengths[6], secondLine[side]);
    }

    // Holds the longest pre-delay at this rate; process clamps the requested delay to size - 2.
    preDelay.allocate (juce::jmax ((int) (limits::platePreDelayMaxSeconds * sampleRate), 2) + 2);
    reset();
}

void PlateReverb::reset() noexcept
{
    preDelay.clear();
    for (auto& diffuser : diffusers)
        diffuser.line.clear();
    for (int side = 0; side < 2; ++side)
    {
        modulatedAllPass[side].clear();
        decayAllPass[side].line.clear();
        firstLine[side].clear();
        secondLine[side].clear();
        dampingState[side] = 0.0f;
        tankOutput[side] = 0.0f;
    }
    bandwidthState = 0.0f;
}

// One half of the figure of eight; returns the side's tank output.
float PlateReverb::tankSide (int side, float input, float modulation, float d, float p, float e) noexcept
{
    auto& modulated = modulatedAllPass[side];
    // The fractional delay swings up to e samples either side of the base with the sine; the clamp
    // keeps the interpolated read inside the line.
    const float delay = juce::jlimit (1.0f, (float) (modulated.size - 2), (float) modulatedBase[side] + e * modulation);
    const float r = modulated.readInterpolated (delay);
    const float w = input + modulatedCoefficient * r;
    modulated.write (w);
    const float y = r - modulatedCoefficient * w;

    const float z = firstLine[side].read (firstDelay[side]);
    firstLine[side].write (y);
    // One-pole low-pass. With p = 0 the delayed sample passes straight through; with p = 1 the
    // state holds and nothing new gets in.
    dampingState[side] = (1.0f - p) * z + p * dampingState[side];

    // Decay gain is applied here, on the damped signal, and again in process where each side's
    // output enters the other side.
    const float diffused =
        allPass (decayAllPass[side].line, decayAllPass[side].delay, d * dampingState[side], decayAllPassCoefficient);
    const float out = secondLine[side].read (secondDelay[side]);
    secondLine[side].write (diffused);
    return out;
}

void PlateReverb::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                           int numSamples) noexcept
{
    // Controls are clamped once per block; decay stops at 0.98.
    const float d = juce::jlimit (0.0f, 0.98f, decay);
    const float p = juce::jlimit (0.0f, 1.0f, damping);
    const float b = juce::jlimit (0.0f, 1.0f, bandwidth);
    // Whole samples: 20 ms at 48000 Hz gives 960. The clamp keeps at least one sample and stays
    // inside the line.
    const int pre = juce::jlimit (1, preDelay.size - 2, (int) (preDelayMs * 0.001 * sampleRate));
    const float e = excursion * juce::jlimit (0.0f, 1.0f, modDepth);
    // Step in cycles per sample; it is far below one, so a single subtraction keeps each phase in
    // [0, 1).
    const double phaseSteps[2]{lfoRates[0] / sampleRate, lfoRates[1] / sampleRate};

    for (int i = 0; i < numSamples; ++i)
    {
        // Read before write, so a one-sample pre-delay returns the previous sample's input.
        const float x = preDelay.read (pre);
        preDelay.write ((inLeft[i] + inRight[i]) * 0.5f);

        // b = 1 passes the signal unchanged; smaller b smooths it more.
        bandwidthState = b * x + (1.0f - b) * bandwidthState;
        float diffused = bandwidthState;
        for (int k = 0; k < 4; ++k)
            diffused = allPass (diffusers[k].line, diffusers[k].delay, diffused, diffuserCoefficients[k]);

        float modulation[2];
        for (int side = 0; side < 2; ++side)
        {
            phase[side] += phaseSteps[side];
            if (phase[side] >= 1.0)
                phase[side] -= 1.0;
            modulation[side] = (float) std::sin (juce::MathConstants<double>::twoPi * phase[side]);
        }

        // Left takes the right output from the previous sample, while right takes the left output
        // computed just above.
        tankOutput[0] = tankSide (0, diffused + d * tankOutput[1], modulation[0], d, p, e);
        tankOutput[1] = tankSide (1, diffused + d * tankOutput[0], modulation[1], d, p, e);

        float out[2];
        for (int side = 0; side < 2; ++side)
        {
            const int other = 1 - side;
            const auto& t = taps[side];
            // Taps are read after both halves have written this sample, so each output includes
            // this sample's tank writes.
            out[side] = outputGain * (firstLine[other].read (t.otherFirstA) + firstLine[other].read (t.otherFirstB) -
                                      decayAllPass[other].line.read (t.otherDecay) +
                                      secondLine[other].read (t.otherSecond) - firstLine[side].read (t.ownFirst) -
                                      decayAllPass[side].line.read (t.ownDecay) - secondLine[side].read (t.ownSecond));
        }
        // Only index i is written, after index i was read, so outputs may alias the inputs.
        outLeft[i] = out[0];
        outRight[i] = out[1];
    }
}
} // namespace kzr
