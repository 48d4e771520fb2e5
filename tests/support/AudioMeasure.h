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

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }
} // namespace kzr::test::measure
