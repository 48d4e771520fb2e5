#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Measurements for comparing rendered audio without relying on exact sample
// values: level, largest step between neighbours, pitch, similarity.
namespace kzr::test::measure
{
inline float peak (const float* samples, int count)
{
    float result = 0.0f;
    for (int i = 0; i < count; ++i)
        result = std::max (result, std::abs (samples[i]));
    return result;
}

inline double rms (const float* samples, int count)
{
    if (count <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt (sum / count);
}

// Largest |x[i] - x[i-1]|: a click shows up as a step far above the signal's own.
inline float largestStep (const float* samples, int count)
{
    float result = 0.0f;
    for (int i = 1; i < count; ++i)
        result = std::max (result, std::abs (samples[i] - samples[i - 1]));
    return result;
}

inline bool allFinite (const float* samples, int count)
{
    return std::all_of (samples, samples + count, [] (float x) { return std::isfinite (x); });
}

// Mean frequency from the first to the last rising zero crossing (interpolated).
inline double pitchHz (const float* samples, int count, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < count; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const double at = (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * sampleRate / (last - first);
}

// Power of one frequency over the whole signal (Goertzel).
inline double powerAt (const float* samples, int count, double frequency, double sampleRate)
{
    const double coefficient = 2.0 * std::cos (6.283185307179586 * frequency / sampleRate);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// Power-weighted mean frequency between `low` and `high`, scanned in steps
// of `step` Hz: the centre of a modulated tone, where zero crossings and the
// strongest line are thrown off by beating and sidebands.
inline double centreFrequency (const float* samples, int count, double sampleRate, double low, double high, double step)
{
    double weighted = 0.0, total = 0.0;
    for (double f = low; f <= high; f += step)
    {
        const double power = powerAt (samples, count, f, sampleRate);
        weighted += f * power;
        total += power;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// Share of the power between `low` and `high` that lies within `width` Hz of `centre`.
inline double powerShareNear (const float* samples, int count, double sampleRate, double low, double high, double step,
                              double centre, double width)
{
    double near = 0.0, total = 0.0;
    for (double f = low; f <= high; f += step)
    {
        const double power = powerAt (samples, count, f, sampleRate);
        total += power;
        if (std::abs (f - centre) <= width)
            near += power;
    }
    return total > 0.0 ? near / total : 0.0;
}

// Normalised correlation at lag 0: 1 for identical shapes, near 0 for unrelated ones.
inline double correlation (const float* a, const float* b, int count)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < count; ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

// Largest |x[i+1] - 2 x[i] + x[i-1]|: a kink in a smooth tone (a loop seam that
// does not line up) stands out even where the step itself stays small.
inline float largestSecondDifference (const float* samples, int count)
{
    float result = 0.0f;
    for (int i = 1; i + 1 < count; ++i)
        result = std::max (result, std::abs (samples[i + 1] - 2.0f * samples[i] + samples[i - 1]));
    return result;
}
} // namespace kzr::test::measure
