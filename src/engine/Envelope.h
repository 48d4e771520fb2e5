#pragma once

#include "engine/FourSamples.h"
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
    // Inline: it runs once per span for every voice.
    int renderFalling (float* levels, int numSamples)
    {
        const bool falling = (stage == Stage::decay || stage == Stage::release) && multiplier < 1.0f;
        if (!falling || numSamples < 4)
            return render (levels, numSamples);

        // Four independent products instead of one chain of multiplies.
        const float m = multiplier, m2 = m * m, m4 = m2 * m2;
        four::Vec4 run{level * m, level * m2, level * m2 * m, level * m4};
        const four::Vec4 step = four::splat (m4);
        int n = 0;
        for (; n + 4 <= numSamples; n += 4)
        {
            four::store (levels + n, run);
            run *= step;
        }
        float value = levels[n - 1];
        for (; n < numSamples; ++n)
            levels[n] = value *= m;

        // A span where the stage ends is stepped again one sample at a time,
        // so that it ends where next() would end it.
        const float end = stage == Stage::decay ? decayFloor() : silence;
        if (!(value > end * 1.001f))
            return render (levels, numSamples);

        level = value;
        return numSamples;
    }

    // Moves on by numSamples samples as next() would, without their levels:
    // the delay and hold count down at once and the decay and release fall in
    // one power, so the level may differ from stepping by rounding. For an
    // envelope whose level is only read now and then.
    void skip (int numSamples)
    {
        // Inline for the common case, once per span for every voice: a fall
        // that stays above its end over a span as long as the last one.
        if ((stage == Stage::decay || stage == Stage::release) && numSamples == skipCount &&
            multiplier == skipMultiplier && level > 0.0f)
        {
            const double after = level * skipFactor;
            if (after > (double) (stage == Stage::decay ? decayFloor() : silence))
            {
                level = (float) after;
                return;
            }
        }
        skipSpan (numSamples);
    }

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
    void skipSpan (int numSamples);
};

} // namespace kzr
