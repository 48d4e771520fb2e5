#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Numbers as SFZ texts write them. Both readers look only at the start of the
// text and never overflow, whatever the text holds.
namespace kzr::sfzvalues
{
// Leading white space, an optional sign, digits; the rest is ignored. 0 when
// no digit starts the text; saturates at the 64-bit range.
std::int64_t readInteger (const juce::String& text);

// Leading white space, optional sign, digits, decimal point and exponent; the
// rest is ignored. 0 when no number starts the text. Always finite: values
// beyond the float range become the largest float of that sign.
float readNumber (const juce::String& text);

// The integer clamped into [lo, hi].
std::int64_t readIntegerClamped (const juce::String& text, std::int64_t lo, std::int64_t hi);
} // namespace kzr::sfzvalues
