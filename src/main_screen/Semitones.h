#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Reading and writing a parameter counted in whole semitones (the global
// transpose). Message thread.
namespace kzr::semitones
{
// The parameter's present value in its own units, rounded to the nearest
// whole number.
int current (const juce::RangedAudioParameter& p);

// The value limited to the parameter's range, whose ends are taken as whole
// numbers truncated toward zero (an inverted range collapses to its start).
int limit (const juce::RangedAudioParameter& p, int value);

// Sets the limited value inside one change gesture, also when it equals the
// present value, so that a host always sees the press; returns the value set.
int set (juce::RangedAudioParameter& p, int value);

// "+3", "0", "-7".
juce::String toText (int value);
} // namespace kzr::semitones
