/*
 * Implements the measurements declared in AudioMeasurements.h. Each function makes one pass over a
 * float buffer and keeps no state, so they can be called in any order on the same rendered block.
 */
#include "support/AudioMeasurements.h"

#include <algorithm>
#include <cmath>

namespace kzr::test
{
double zeroCrossingFrequency (const float* samples, int count, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < count; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // Linear interpolation between the two samples that bracket the crossing. For example,
            // -0.2 followed by 0.6 gives -0.2 / -0.8 = 0.25, so the crossing lies a quarter of a
            // sample after i - 1.
            const double at = (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }

    if (crossings < 2)
        return 0.0;
    // There are crossings - 1 whole periods between the first and last crossing. For example, 5
    // crossings spanning 400 samples at 48000 Hz give 4 * 48000 / 400 = 480 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

float largestSecondDifference (const float* samples, int count)
{
    float largest = 0.0f;
    for (int i = 1; i + 1 < count; ++i)
        largest = std::max (largest, std::abs (samples[i + 1] - 2.0f * samples[i] + samples[i - 1]));
    return largest;
}

float peakOf (const float* samples, int count)
{
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

double rmsOf (const float* samples, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}
} // namespace kzr::test
