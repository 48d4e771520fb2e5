/*
 * Shows engine levels as lamp columns or rows. A timer polls the shared level values, maps each
 * linear amplitude onto a 0–1 dB scale and smooths it into a falling level and a held peak for
 * each channel. timerCallback is the only code that writes levels, peaks and holdTicks, and paint
 * only reads them. The constructor starts the timer and the destructor stops it.
 */
#include "controls/LevelMeterComponent.h"

#include "controls/Limits.h"
#include "controls/Theme.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
namespace
{
    // 0 at -60 dB and below, 1 at 0 dB, linear in dB between.
    float targetFor (float amplitude)
    {
        // The negated comparison sends zero, negative values and NaN to 0.
        if (!(amplitude > 0.0f))
            return 0.0f;
        // An amplitude of 0.1 is -20 dB and maps to (-20 + 60) / 60 ≈ 0.667, while 0.001 or less
        // maps to 0.
        const float db = std::max (20.0f * std::log10 (amplitude), controls::meterFloorDb);
        return juce::jlimit (0.0f, 1.0f, (db - controls::meterFloorDb) / -controls::meterFloorDb);
    }

    int roundHalfAway (float v)
    {
        // std::lround rounds halves away from zero, so 2.5 becomes 3.
        return (int) std::lround (v);
    }
} // namespace

// channels is clamped to 1 or 2 to fit the two-slot arrays, and segments is kept at 1 or more so
// paint's divisions stay finite.
LevelMeterComponent::LevelMeterComponent (const RelaxedAtomic<float>* levelSource, int channelCount, int segmentCount,
                                          const std::atomic<bool>* sourceRunning)
    : source (levelSource)
    , running (sourceRunning)
    , channels (juce::jlimit (1, 2, channelCount))
    , segments (std::max (segmentCount, 1))
{
    startTimer (controls::meterIntervalMs);
}

LevelMeterComponent::~LevelMeterComponent()
{
    stopTimer();
}

void LevelMeterComponent::setHorizontal (bool shouldBeHorizontal)
{
    horizontal = shouldBeHorizontal;
    repaint();
}

juce::Colour LevelMeterComponent::segmentColour (int segment, int segmentCount)
{
    // With 20 segments, segment 18 gives 0.9, which is not above meterRedFrom, so it is yellow,
    // and segment 19 is red. Yellow starts at segment 15 (0.75).
    const float f = (float) segment / (float) std::max (segmentCount, 1);
    if (f > controls::meterRedFrom)
        return theme::ledRed;
    if (f > controls::meterYellowFrom)
        return theme::ledYellow;
    return theme::ledGreen;
}

void LevelMeterComponent::timerCallback()
{
    const bool live = running == nullptr || running->load();
    bool changed = false;
    for (int c = 0; c < channels; ++c)
    {
        // Channel 0 reads slot 0, and the second channel reads slot 1. With no source, or a
        // stopped one, the input is 0, so the level decays.
        const float x = source != nullptr && live ? source[c == 0 ? 0 : 1].load() : 0.0f;
        const float t = targetFor (x);

        const float oldLevel = levels[c];
        // A level rises to a new target at once but falls by only 0.85 per tick: from 1.0 it is
        // 0.85 after one tick.
        levels[c] = std::max (t, controls::meterLevelFall * levels[c]);

        const float oldPeak = peaks[c];
        if (!live)
        {
            // No hold: the peak comes down with the level.
            peaks[c] = std::min (peaks[c], levels[c]);
        }
        else if (t > peaks[c])
        {
            peaks[c] = t;
            holdTicks[c] = 0;
        }
        else if (holdTicks[c]++ >= controls::meterPeakHoldTicks)
        {
            // A peak is held for about meterPeakHoldTicks polls (about 1 s at 33 ms), then shrinks
            // by 0.95 per tick until a higher target resets it.
            peaks[c] *= controls::meterPeakFall;
        }
        // A peak below half a segment would round to lamp index -1 and light nothing. Setting it
        // to zero ends its slow decay.
        if (peaks[c] < 0.5f / (float) segments)
            peaks[c] = 0.0f;

        // A repaint is requested only when a level or peak actually moved.
        if (std::abs (levels[c] - oldLevel) > 0.001f || std::abs (peaks[c] - oldPeak) > 0.0001f)
            changed = true;
    }
    if (changed)
        repaint();
}

void LevelMeterComponent::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    g.setColour (theme::panelInset);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    const int n = channels;
    const int S = segments;
    // Across the columns (or rows) and along them.
    const float across = horizontal ? h : w;
    const float along = horizontal ? w : h;
    // The channels are separated by 2 px gaps: 20 px across with 2 channels gives cw = 9 and lamps
    // 6 px thick.
    const float cw = (across - 2.0f * (float) (n - 1)) / (float) n;
    // sp is the segment pitch after a 4 px margin. Each lamp is 1.5 px shorter than the pitch, but
    // never under 1 px.
    const float sp = (along - 4.0f) / (float) S;
    const float thickness = cw - 3.0f;
    const float length = std::max (sp - 1.5f, 1.0f);

    for (int c = 0; c < n; ++c)
    {
        const float start = (float) c * (cw + 2.0f) + 1.5f;
        // lit counts the lamps below the level, and peakIndex is the single lamp at the peak: with
        // S = 20, a peak of 0.5 lights index 9.
        const int lit = roundHalfAway (levels[c] * (float) S);
        const int peakIndex = roundHalfAway (peaks[c] * (float) S) - 1;

        for (int s = 0; s < S; ++s)
        {
            const auto colour = segmentColour (s, S);
            const bool on = s < lit || s == peakIndex;
            g.setColour (on ? colour : colour.withAlpha ((juce::uint8) 0x1f));
            // Rows light from left to right. Columns are flipped so that segment 0 sits at the
            // bottom.
            if (horizontal)
                g.fillRoundedRectangle (2.5f + (float) s * sp, start, length, thickness, 1.0f);
            else
                g.fillRoundedRectangle (start, 2.5f + (float) (S - 1 - s) * sp, thickness, length, 1.0f);
        }
    }
}
} // namespace kzr
