/*
 * Runs a delay, attack, hold, decay, sustain and release envelope in three ways: one sample at a
 * time (next), in blocks (render), or advanced without output (skipSpan). enterStage sets each
 * stage's counter, attack step or per-sample multiplier, and passes straight through any stage
 * whose time is zero, so the three stepping paths only count down or multiply. Attack rises
 * linearly from the current level to 1. Decay and release are exponential, with the multiplier
 * chosen so the level falls a set number of decibels over the stage's length. render and skipSpan
 * change stage at the same sample as next() would, so the three paths can be mixed on one
 * envelope.
 */
#include "engine/Envelope.h"

#include "engine/FourSamples.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kzr
{
// Rounds to whole samples and keeps at least one, so a zero or negative time still gives a counter
// and divisor of 1. At a sample rate of 48000, 0.01 s gives 480 samples. Very long times clamp to
// the largest int32 rather than overflowing.
std::int32_t Envelope::samplesFor (double seconds) const
{
    const auto samples = std::round (sampleRate * std::max (seconds, 0.0));
    const auto upper = (double) std::numeric_limits<std::int32_t>::max();
    return (std::int32_t) std::clamp (samples, 1.0, upper);
}

void Envelope::finishDecay() noexcept
{
    level = sustainLevel;
    stage = Stage::sustain;
}

// Each case whose time is zero falls into the next, so one call can go from delay straight to
// decay or even to sustain. A positive time stops in that stage with its counter set.
void Envelope::enterStage (Stage newStage)
{
    switch (newStage)
    {
        case Stage::delay:
            if (settings.delay > 0.0f)
            {
                stage = Stage::delay;
                counter = samplesFor (settings.delay);
                return;
            }
            counter = 0;
            [[fallthrough]];

        case Stage::attack:
            // The step is taken from the current level, so a retrigger mid-note rises from where
            // it is rather than from zero. With an attack of 0 the counter is 1 and the level
            // jumps straight to 1.
            counter = samplesFor (settings.attack);
            attackStep = (1.0f - level) / (float) counter;
            if (settings.attack > 0.0f)
            {
                stage = Stage::attack;
                return;
            }
            level = 1.0f;
            [[fallthrough]];

        case Stage::hold:
            if (settings.hold > 0.0f)
            {
                stage = Stage::hold;
                counter = samplesFor (settings.hold);
                return;
            }
            counter = 0;
            [[fallthrough]];

        case Stage::decay:
        {
            stage = Stage::decay;
            // A level already at or under the floor goes to sustain at once, without computing a
            // multiplier.
            if (level <= decayFloor())
            {
                finishDecay();
                return;
            }

            const double samples = samplesFor (settings.decay);
            if (settings.decayToSustain == 1)
            {
                // Falls in decibels from the present level to the sustain level over the decay
                // time. For example, 1 to 0.5 is about 6.02 dB, so over 4800 samples each sample
                // multiplies by 10^(-6.02/20/4800). A sustain at silence counts as a 96 dB fall,
                // and the 0.01 dB minimum keeps the multiplier below 1 when sustain is at or above
                // the level.
                double fallDb =
                    sustainLevel > silence ? -20.0 * std::log10 ((double) sustainLevel / (double) level) : 96.0;
                fallDb = std::max (fallDb, 0.01);
                multiplier = (float) std::pow (10.0, -fallDb / 20.0 / samples);
            }
            else
            {
                // Here the decay time is the time for a 96 dB fall (a factor of 10^-4.8), and
                // reaching the floor ends the stage earlier.
                multiplier = (float) std::pow (10.0, -4.8 / samples);
            }
            return;
        }

        case Stage::release:
            stage = Stage::release;
            // Release uses the same 96 dB slope over releaseTime, starting from whatever level it
            // begins at. An envelope that is already silent is done at once.
            multiplier = (float) std::pow (10.0, -4.8 / (double) samplesFor (releaseTime));
            if (level <= silence)
                stage = Stage::done;
            return;

        case Stage::idle:
        case Stage::sustain:
        case Stage::done:
            stage = newStage;
            return;
    }
}

// Advances one sample: each case counts down or multiplies, hands over to the following stage on
// its last sample, and returns the level after the step.
float Envelope::next()
{
    switch (stage)
    {
        case Stage::delay:
            if (--counter <= 0)
                enterStage (Stage::attack);
            return 0.0f;

        case Stage::attack:
            level += attackStep;
            // Either test ends the attack, so rounding in attackStep can neither overshoot 1 nor
            // stretch the stage.
            if (level >= 1.0f || --counter <= 0)
            {
                level = 1.0f;
                enterStage (Stage::hold);
            }
            return level;

        case Stage::hold:
            if (--counter <= 0)
                enterStage (Stage::decay);
            return level;

        case Stage::decay:
            level *= multiplier;
            if (level <= decayFloor())
                finishDecay();
            return level;

        // Sustain only ends by itself when its level is silent; otherwise it holds until release
        // is entered.
        case Stage::sustain:
            if (level <= silence)
            {
                stage = Stage::done;
                return 0.0f;
            }
            return level;

        case Stage::release:
            level *= multiplier;
            if (level <= silence)
            {
                level = 0.0f;
                stage = Stage::done;
                return 0.0f;
            }
            return level;

        case Stage::idle:
        case Stage::done:
            break;
    }
    return 0.0f;
}

// Advances as if next() ran numSamples times, but writes no output. Flat and exponential stages
// jump in one step; only attack goes sample by sample.
void Envelope::skipSpan (int numSamples)
{
    int n = 0;

    while (n < numSamples)
    {
        const int left = numSamples - n;

        switch (stage)
        {
            case Stage::delay:
            case Stage::hold:
                // With a counter of 5 and 3 samples left, the counter becomes 2 and the span ends
                // inside the stage.
                if (counter > left)
                {
                    counter -= left;
                    return;
                }
                // Up to the last sample of the stage; next() takes that one
                // and enters the following stage.
                n += counter - 1;
                counter = 1;
                next();
                ++n;
                break;

            case Stage::decay:
            case Stage::release:
            {
                const double floor = stage == Stage::decay ? decayFloor() : silence;
                // A factor that rounds to 1 would never get there.
                if (!(multiplier < 1.0f) || !(level > 0.0f))
                    return;

                // Spans repeat their lengths, so the power is kept for the next one.
                if (multiplier != skipMultiplier || left != skipCount)
                {
                    skipMultiplier = multiplier;
                    skipCount = left;
                    skipFactor = std::pow ((double) multiplier, left);
                }
                const double after = level * skipFactor;
                if (after > floor)
                {
                    level = (float) after;
                    return;
                }
                // Solves level * multiplier^steps = floor for the crossing sample. Level 1,
                // multiplier 0.5 and floor 0.1 give 3.32 steps, so the fourth sample ends the
                // stage and the loop goes on with the rest of the span in the next stage.
                const double steps = std::log (floor / level) / std::log ((double) multiplier);

                // The floor is reached within the span: finish as next() does.
                n += std::max (1, (int) std::ceil (steps));
                if (stage == Stage::decay)
                {
                    finishDecay();
                }
                else
                {
                    level = 0.0f;
                    stage = Stage::done;
                }
                break;
            }

            // A sustained level stays unchanged for the whole span.
            case Stage::sustain:
                if (level <= silence)
                    stage = Stage::done;
                return;

            case Stage::attack:
                next();
                ++n;
                break;

            case Stage::idle:
            case Stage::done:
                return;
        }
    }
}

// Writes one level per sample and returns how many it wrote. A count below numSamples means the
// envelope finished at that sample, and the rest of levels is not written. Idle counts as a full
// span of zeros.
int Envelope::render (float* levels, int numSamples)
{
    int n = 0;

    while (n < numSamples)
    {
        switch (stage)
        {
            case Stage::sustain:
                if (level <= silence)
                {
                    stage = Stage::done;
                    return n;
                }
                std::fill (levels + n, levels + numSamples, level);
                return numSamples;

            case Stage::decay:
            {
                // The hot stages run as plain multiply loops.
                const float floor = decayFloor();
                const float factor = multiplier;
                float value = level;

                while (n < numSamples)
                {
                    value *= factor;
                    if (value <= floor)
                    {
                        // The crossing sample gets the sustain level, matching what next() returns
                        // after finishDecay.
                        value = sustainLevel;
                        stage = Stage::sustain;
                        levels[n++] = value;
                        break;
                    }
                    levels[n++] = value;
                }
                level = value;
                break;
            }

            case Stage::release:
            {
                const float factor = multiplier;
                float value = level;

                while (n < numSamples)
                {
                    value *= factor;
                    // The sample that reaches silence is not written, so the count stops just
                    // before it.
                    if (value <= silence)
                    {
                        level = 0.0f;
                        stage = Stage::done;
                        return n;
                    }
                    levels[n++] = value;
                }
                level = value;
                return n;
            }

            case Stage::done:
                return n;

            case Stage::idle:
                std::fill (levels + n, levels + numSamples, 0.0f);
                return numSamples;

            case Stage::delay:
            case Stage::hold:
            {
                // A flat stretch: all but its last sample at once; next()
                // takes that one and enters the following stage.
                const int flat = std::min (counter - 1, numSamples - n);
                // A counter of 5 with 64 samples left fills 4, and next() gives the fifth. A
                // counter of 100 fills all 64 and leaves 36.
                std::fill (levels + n, levels + n + flat, stage == Stage::delay ? 0.0f : level);
                n += flat;
                counter -= flat;
                if (n < numSamples)
                    levels[n++] = next();
                break;
            }

            case Stage::attack:
                levels[n++] = next();
                break;
        }
    }
    return n;
}
} // namespace kzr
