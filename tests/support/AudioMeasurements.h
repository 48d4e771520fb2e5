#pragma once

#include <cstddef>

// Measurements of rendered audio for engine tests: compare by measurement,
// not by exact sample values of curves that may be tuned.
namespace kzr::test
{
// Frequency from the rising zero crossings (interpolated between samples).
// Returns 0 when fewer than two crossings are found.
double zeroCrossingFrequency (const float* samples, int count, double sampleRate);

// Largest absolute second difference |x[n+1] - 2 x[n] + x[n-1]|: a click or a
// step stands out against the smooth curve of a tone.
float largestSecondDifference (const float* samples, int count);

float peakOf (const float* samples, int count);
double rmsOf (const float* samples, int count);
} // namespace kzr::test
