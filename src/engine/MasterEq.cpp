/*
 * Applies a three-band biquad EQ (low shelf, peak, high shelf) in place to up to two channels.
 * prepare() resets every section's state and sets the remembered gains to a sentinel, so the next
 * setGains() recomputes all three bands. setGains() recomputes only the bands whose gain moved and
 * sets the flat flag that lets process() skip. process() runs the three sections in series on each
 * side, keeping their state across slices.
 */
#include "engine/MasterEq.h"

#include <cmath>

namespace kzr
{
namespace
{
    // Indexed by band: 0 is the low shelf, 1 the peak, 2 the high shelf.
    constexpr double bandFrequencies[3]{120.0, 1000.0, 6000.0};
    constexpr double shelfSlopeTerm = 0.1111111; // 1/S - 1 for a shelf slope S of 0.9
    constexpr double peakQ = 0.8;
    constexpr float gainTolerance = 0.01f;
} // namespace

void MasterEq::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& section : sections)
        section = Section{};
    // 1.0e9 dB lies far from any real gain, so every band differs by more than the tolerance and
    // is recomputed.
    for (auto& gain : lastGains)
        gain = 1.0e9f;
}

void MasterEq::setGains (float lowDb, float midDb, float highDb) noexcept
{
    const float gains[3]{lowDb, midDb, highDb};
    for (int band = 0; band < 3; ++band)
    {
        if (std::abs (gains[band] - lastGains[band]) > gainTolerance)
        {
            lastGains[band] = gains[band];
            computeSection (band, gains[band]);
        }
    }

    // Judged on the gains the coefficients were last computed for; a gain within 0.01 dB of zero
    // counts as flat.
    flat = true;
    for (auto gain : lastGains)
        flat = flat && std::abs (gain) <= gainTolerance;
}

// Audio-EQ-cookbook shelves and peak, computed in double.
void MasterEq::computeSection (int band, double gainDb) noexcept
{
    // A is the square root of the linear gain: +12 dB gives 10^(12/40), about 1.995.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = juce::MathConstants<double>::twoPi * bandFrequencies[band] / sampleRate;
    const double cosW = std::cos (w0);
    const double sinW = std::sin (w0);
    double b0, b1, b2, a0, a1, a2;

    if (band == 1)
    {
        const double alpha = sinW / (2.0 * peakQ);
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * cosW;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * cosW;
        a2 = 1.0 - alpha / A;
    }
    else
    {
        const double alpha = sinW / 2.0 * std::sqrt ((A + 1.0 / A) * shelfSlopeTerm + 2.0);
        const double twoRootAAlpha = 2.0 * std::sqrt (A) * alpha;
        // The high shelf is the low shelf with cosW's sign flipped in each term.
        const double sign = band == 0 ? 1.0 : -1.0; // low shelf, else high shelf
        b0 = A * ((A + 1.0) - sign * (A - 1.0) * cosW + twoRootAAlpha);
        b1 = sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * cosW);
        b2 = A * ((A + 1.0) - sign * (A - 1.0) * cosW - twoRootAAlpha);
        a0 = (A + 1.0) + sign * (A - 1.0) * cosW + twoRootAAlpha;
        a1 = -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * cosW);
        a2 = (A + 1.0) + sign * (A - 1.0) * cosW - twoRootAAlpha;
    }

    auto& section = sections[band];
    // Dividing by a0 makes it 1, so process() needs only five coefficients.
    section.b0 = (float) (b0 / a0);
    section.b1 = (float) (b1 / a0);
    section.b2 = (float) (b2 / a0);
    section.a1 = (float) (a1 / a0);
    section.a2 = (float) (a2 / a0);
}

void MasterEq::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // While flat, the sections' state is left as it is.
    if (flat || buffer.getNumChannels() == 0)
        return;

    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    for (int channel = 0; channel < channels; ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        for (auto& section : sections)
        {
            float z1 = section.state[channel][0];
            float z2 = section.state[channel][1];
            // Transposed direct form II: z1 and z2 carry the two delayed sums into the next
            // sample.
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = samples[i];
                const float y = section.b0 * x + z1;
                z1 = section.b1 * x - section.a1 * y + z2;
                z2 = section.b2 * x - section.a2 * y;
                samples[i] = y;
            }
            section.state[channel][0] = z1;
            section.state[channel][1] = z2;
        }
    }
}
} // namespace kzr
