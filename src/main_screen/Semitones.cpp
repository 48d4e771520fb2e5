/*
 * Reads, limits, writes and formats whole-semitone parameter values.
 */
#include "main_screen/Semitones.h"

namespace kzr::semitones
{
int current (const juce::RangedAudioParameter& p)
{
    // A value of 2.6 reads as 3.
    return juce::roundToInt (p.convertFrom0to1 (p.getValue()));
}

int limit (const juce::RangedAudioParameter& p, int value)
{
    const auto& range = p.getNormalisableRange();
    // Ends of -12.5 and 12.5 truncate to -12 and 12.
    const int lo = (int) range.start;
    const int hi = std::max (lo, (int) range.end);
    return value < lo ? lo : std::min (value, hi);
}

int set (juce::RangedAudioParameter& p, int value)
{
    const int v = limit (p, value);
    p.beginChangeGesture();
    p.setValueNotifyingHost (p.convertTo0to1 ((float) v));
    p.endChangeGesture();
    return v;
}

juce::String toText (int value)
{
    // Zero and negative values get no plus sign.
    return value > 0 ? "+" + juce::String (value) : juce::String (value);
}
} // namespace kzr::semitones
