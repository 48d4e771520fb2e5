#pragma once

#include "engine/DelayLine.h"

namespace kzr
{
// Ping-pong delay: each side's echo is fed back into the other side's line
// through a low-pass, so successive echoes alternate. A time change fades
// the echoes out, moves the read point and fades them back in.
class StereoDelay
{
public:
    // Feedback that makes the echoes fall by 60 dB over the tail time, at most 0.95.
    static float feedbackFor (float timeMs, float tailMs) noexcept;

    // While audio is stopped: two-second lines, zeroed; the read point snaps
    // to the present time without a fade.
    void prepare (double sampleRate);

    // Audio thread: time and tail in ms, clamped to their ranges.
    void setTimeAndTail (float newTimeMs, float tailMs) noexcept;

    // Audio thread. Outputs may alias the inputs.
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    // Zeroes the lines and the filter states.
    void clear() noexcept;

    float getFeedback() const noexcept { return feedback; }
    float getCurrentDelay() const noexcept { return currentDelay; }
    float getTargetDelay() const noexcept { return targetDelay; }
    float getFadeGain() const noexcept { return fadeGain; }

private:
    struct LowPass
    {
        float z1 = 0.0f, z2 = 0.0f;
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

        float process (float x) noexcept
        {
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    void updateTarget() noexcept;
    void updateFilter() noexcept;

    double sampleRate = 44100.0;
    float timeMs = 380.0f;
    float feedback = 0.35f;
    float cutoffHz = 5000.0f;
    float crossFeed = 1.0f;
    DelayLine lines[2];
    LowPass filters[2];
    float currentDelay = 1.0f;
    float targetDelay = 1.0f;
    float fadeGain = 1.0f;
    float fadeStep = 1.0f;
    float lastCutoff = -1.0f;
};
} // namespace kzr
