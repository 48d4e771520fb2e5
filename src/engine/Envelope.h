#pragma once

#include "instruments/Instrument.h"

#include <cstdint>

namespace kzr
{
// Delay, linear attack, hold, exponential decay, sustain and exponential
// release, stepped once per output sample by its voice. Audio thread only.
class Envelope
{
public:
    enum class Stage : std::uint8_t
    {
        idle = 0,
        delay = 1,
        attack = 2,
        hold = 3,
        decay = 4,
        sustain = 5,
        release = 6,
        done = 7
    };

    // Below this level an envelope counts as silent.
    static constexpr float silence = 0.00001f;

    // Switches to the stage and prepares its per-sample values; stages that
    // last no time are passed through at once.
    void enterStage (Stage newStage);

    // Advances by one sample and returns the level of that sample.
    float next();

    // Writes the levels of up to numSamples samples, the same as calling next()
    // for each, and stops early at the sample where the envelope reaches done.
    // Returns the number of levels written.
    int render (float* levels, int numSamples);

    // As render(), except that a decay or release that stays above its end
    // for the whole span is computed four levels at a time (level times the
    // factor's powers), which may differ from stepping by rounding.
    int renderFalling (float* levels, int numSamples);

    // Moves on by numSamples samples as next() would, without their levels:
    // the delay and hold count down at once and the decay and release fall in
    // one power, so the level may differ from stepping by rounding. For an
    // envelope whose level is only read now and then.
    void skip (int numSamples);

    // A time in seconds as a sample count at the envelope's rate, at least 1.
    std::int32_t samplesFor (double seconds) const;

    RegionEnvelope settings{0.0f, 0.001f, 0.0f, 0.001f, 1.0f, 0.05f, 0, 0.0f, 0.0f};
    double sampleRate = 44100.0;
    Stage stage = Stage::idle;
    float level = 0.0f;
    float sustainLevel = 1.0f;
    float releaseTime = 0.05f; // seconds; settings.release is not read here
    float attackStep = 0.0f;
    float multiplier = 1.0f;
    std::int32_t counter = 0;

    // skip()'s last power of the multiplier and what it was taken for.
    double skipFactor = 1.0;
    float skipMultiplier = -1.0f;
    std::int32_t skipCount = -1;

private:
    // The decay ends at the sustain level, or at silence when the sustain level
    // is lower: a fall towards 0 would otherwise never end.
    float decayFloor() const noexcept { return sustainLevel > silence ? sustainLevel : silence; }
    void finishDecay() noexcept;
};

} // namespace kzr
