/*
 * Applies a fixed three-band EQ to up to two channels in place: a low shelf, a peak and a high
 * shelf, each a biquad cascaded in that order. setGains recomputes only the bands whose gain moved
 * and records whether all bands are flat. process skips the buffer entirely while the bands are
 * flat. Each section keeps its filter state per channel. prepare clears that state and forces the
 * next setGains to compute every band.
 */
#include "engine/ThreeBandEQ.h"

#include <cmath>

namespace kzr
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr float changeThresholdDb = 0.01f;
    constexpr double bandFrequencies[3] = {120.0, 1000.0, 6000.0};
    // Shelf slope 0.9: 1/S - 1.
    constexpr double shelfSlopeTerm = 0.1111111;
    constexpr double peakQ = 0.8;

    // The state is copied into locals for the inner loop and stored back afterwards. The update is
    // the transposed direct form II.
    void processChannel (std::array<ThreeBandEQ::Section, 3>& sections, float* data, int channel, int numSamples)
    {
        for (auto& s : sections)
        {
            float z1 = s.z1[channel], z2 = s.z2[channel];
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = data[i];
                const float y = s.b0 * x + z1;
                z1 = s.b1 * x - s.a1 * y + z2;
                z2 = s.b2 * x - s.a2 * y;
                data[i] = y;
            }
            s.z1[channel] = z1;
            s.z2[channel] = z2;
        }
    }
} // namespace

void ThreeBandEQ::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& s : sections)
        s.z1[0] = s.z1[1] = s.z2[0] = s.z2[1] = 0.0f;
    // The huge stored gain differs from any real gain, so the next setGains computes all three
    // bands.
    lastGains.fill (1.0e9f);
}

void ThreeBandEQ::setGains (float lowDb, float midDb, float highDb)
{
    const float gains[3] = {lowDb, midDb, highDb};

    for (int band = 0; band < 3; ++band)
    {
        if (std::abs (gains[band] - lastGains[(size_t) band]) > changeThresholdDb)
        {
            lastGains[(size_t) band] = gains[band];
            computeBand (band, gains[band]);
        }
    }

    // The flat flag comes from the stored gains, which are each within 0.01 dB of the last applied
    // value.
    flat = true;
    for (const auto gain : lastGains)
        flat = flat && std::abs (gain) <= changeThresholdDb;
}

void ThreeBandEQ::computeBand (int band, float gainDb)
{
    // A is 10 raised to dB over 40. For example, 12 dB gives about 1.995.
    const double a = std::pow (10.0, (double) gainDb / 40.0);
    const double w0 = 2.0 * pi * bandFrequencies[band] / sampleRate;
    const double cosW = std::cos (w0);
    const double sinW = std::sin (w0);
    double b0, b1, b2, a0, a1, a2;

    if (band == 1)
    {
        const double alpha = sinW / (2.0 * peakQ);
        b0 = 1.0 + alpha * a;
        b1 = -2.0 * cosW;
        b2 = 1.0 - alpha * a;
        a0 = 1.0 + alpha / a;
        a1 = -2.0 * cosW;
        a2 = 1.0 - alpha / a;
    }
    else
    {
        // This is the shelf alpha with slope S: sin/2 times sqrt((A + 1/A)(1/S - 1) + 2).
        const double alpha = sinW / 2.0 * std::sqrt ((a + 1.0 / a) * shelfSlopeTerm + 2.0);
        const double twoRootAAlpha = 2.0 * std::sqrt (a) * alpha;
        // The high shelf is the low shelf with the sign of the cosine terms turned.
        const double sign = band == 0 ? 1.0 : -1.0;
        b0 = a * ((a + 1.0) - sign * (a - 1.0) * cosW + twoRootAAlpha);
        b1 = sign * 2.0 * a * ((a - 1.0) - sign * (a + 1.0) * cosW);
        b2 = a * ((a + 1.0) - sign * (a - 1.0) * cosW - twoRootAAlpha);
        a0 = (a + 1.0) + sign * (a - 1.0) * cosW + twoRootAAlpha;
        a1 = -sign * 2.0 * ((a - 1.0) + sign * (a + 1.0) * cosW);
        a2 = (a + 1.0) + sign * (a - 1.0) * cosW - twoRootAAlpha;
    }

    auto& s = sections[(size_t) band];
    // Dividing by a0 normalises the coefficients, so the section applies no a0 term.
    s.b0 = (float) (b0 / a0);
    s.b1 = (float) (b1 / a0);
    s.b2 = (float) (b2 / a0);
    s.a1 = (float) (a1 / a0);
    s.a2 = (float) (a2 / a0);
}

void ThreeBandEQ::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // While flat, nothing runs and the section state is left as it was.
    if (flat || buffer.getNumChannels() < 1)
        return;

    // Channels beyond the second pass through unchanged.
    const int channels = std::min (buffer.getNumChannels(), 2);
    for (int c = 0; c < channels; ++c)
        processChannel (sections, buffer.getWritePointer (c), c, numSamples);
}
} // namespace kzr
