/*
 * Turns a stereo input into ping-pong echoes: each sample is read from two delay lines at a
 * shared, fractional delay, and the echo is returned to the lines through a low-pass. The lines
 * always cross fully, because setTimeAndTail sets the cross-feed to 1. setTimeAndTail derives the
 * feedback and the target delay, and process follows that target. When the target moves, process
 * fades the echoes to zero, jumps the read point, then fades them back in. prepare must run before
 * process so that the lines are sized and the filter has coefficients.
 */
#include "engine/StereoDelay.h"

#include "engine/Limits.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kzr
{
namespace
{
    constexpr float fadeThresholdSamples = 0.5f;
    constexpr float minFilterHz = 200.0f;
    constexpr double maxFilterFraction = 0.45;         // of the sample rate
    constexpr double butterworthAlphaDivisor = 1.4142; // 2 Q with Q = 0.7071
} // namespace

// The gain per echo is 0.001 raised to time over tail, so 60 dB of decay spreads across the tail.
// For example, 380 ms over 3800 ms gives 0.001^0.1, about 0.50, before the cap.
float StereoDelay::feedbackFor (float timeMs, float tailMs) noexcept
{
    // The floor of 1 ms keeps the ratio finite when the tail is zero.
    const double t = juce::jmax (1.0, (double) timeMs);
    const double tail = juce::jmax (1.0, (double) tailMs);
    return (float) juce::jmin (std::exp (std::log (0.001) * t / tail), (double) limits::delayMaxFeedback);
}

void StereoDelay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& line : lines)
        line.allocate ((int) (limits::delayLineSeconds * sampleRate) + 6);
    // The step makes a full fade last delayFadeSeconds. The floor of one sample keeps the step at
    // 1 or below.
    fadeStep = (float) (1.0 / juce::jmax (limits::delayFadeSeconds * sampleRate, 1.0));
    // A cutoff of -1 is always more than 1 Hz from any real cutoff, so the next updateFilter
    // recomputes the coefficients.
    lastCutoff = -1.0f;
    updateTarget();
    updateFilter();
    // The read point jumps straight to the target, with no fade.
    currentDelay = targetDelay;
    fadeGain = 1.0f;
    for (auto& filter : filters)
        filter.z1 = filter.z2 = 0.0f;
}

void StereoDelay::setTimeAndTail (float newTimeMs, float tailMs) noexcept
{
    const float t = juce::jlimit (limits::delayTimeMinMs, limits::delayTimeMaxMs, newTimeMs);
    const float tail = juce::jlimit (limits::delayTailMinMs, limits::delayTailMaxMs, tailMs);
    feedback = feedbackFor (t, tail);
    timeMs = t;
    cutoffHz = limits::delayFeedbackCutoffHz;
    crossFeed = 1.0f;
    updateTarget();
    updateFilter();
}

void StereoDelay::updateTarget() noexcept
{
    const double samples = timeMs * 0.001 * sampleRate;
    // For example, 380 ms at 44100 Hz gives 16758 samples. The target is kept between 1 and the
    // line size less 4.
    targetDelay = (float) juce::jlimit (1.0, (double) (lines[0].size - 4), samples);
}

// Cookbook low-pass with Q 0.7071, recomputed only when the cutoff moves.
void StereoDelay::updateFilter() noexcept
{
    // Moves of 1 Hz or less keep the old coefficients.
    if (std::abs (cutoffHz - lastCutoff) <= 1.0f)
        return;
    lastCutoff = cutoffHz;

    // The cutoff is held between 200 Hz and 0.45 of the sample rate.
    const double f = juce::jlimit ((double) minFilterHz, maxFilterFraction * sampleRate, (double) cutoffHz);
    const double w0 = juce::MathConstants<double>::twoPi * f / sampleRate;
    const double cosW = std::cos (w0);
    const double alpha = std::sin (w0) / butterworthAlphaDivisor;
    const double a0 = 1.0 + alpha;
    for (auto& filter : filters)
    {
        filter.b0 = (float) ((1.0 - cosW) / 2.0 / a0);
        filter.b1 = (float) ((1.0 - cosW) / a0);
        filter.b2 = filter.b0;
        filter.a1 = (float) (-2.0 * cosW / a0);
        filter.a2 = (float) ((1.0 - alpha) / a0);
    }
}

void StereoDelay::clear() noexcept
{
    for (auto& line : lines)
        line.clear();
    for (auto& filter : filters)
        filter.z1 = filter.z2 = 0.0f;
}

void StereoDelay::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                           int numSamples) noexcept
{
    const float fb = juce::jlimit (0.0f, limits::delayMaxFeedback, feedback);
    const float c = juce::jlimit (0.0f, 1.0f, crossFeed);

    for (int i = 0; i < numSamples; ++i)
    {
        // A gap of more than half a sample lowers the gain each sample. At zero the read point
        // jumps, and the else branch then raises the gain back to 1.
        if (std::abs (targetDelay - currentDelay) > fadeThresholdSamples)
        {
            fadeGain -= fadeStep;
            if (fadeGain <= 0.0f)
            {
                fadeGain = 0.0f;
                currentDelay = targetDelay;
            }
        }
        else
        {
            currentDelay = targetDelay;
            fadeGain = juce::jmin (fadeGain + fadeStep, 1.0f);
        }

        const float rL = lines[0].readInterpolated (currentDelay) * fadeGain;
        const float rR = lines[1].readInterpolated (currentDelay) * fadeGain;
        const float fL = filters[0].process (rL);
        const float fR = filters[1].process (rR);
        // Both inputs are read before the outputs are written, so the outputs may share the input
        // arrays.
        const float left = inLeft[i];
        const float right = inRight[i];
        // Each line takes its own input plus the feedback-scaled filtered echo, mostly from the
        // other side when c is 1.
        lines[0].write (left + fb * ((1.0f - c) * fL + c * fR));
        lines[1].write (right + fb * ((1.0f - c) * fR + c * fL));
        // The outputs carry only the unfiltered echo, with no dry signal.
        outLeft[i] = rL;
        outRight[i] = rR;
    }
}
} // namespace kzr
