#pragma once

#include <juce_core/juce_core.h>

namespace kzr::text
{
// Text of a fixed-width name field of a file: the bytes before the first zero
// (at most `width`), read as UTF-8 when they are well-formed UTF-8 (also when
// they fill the field and only their last letter, cut by its end, is not
// whole: that letter is dropped), else as Latin-1 without control bytes (tab
// kept); trimmed at both ends.
juce::String fromFileBytes (const char* bytes, int width);
} // namespace kzr::text
