#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// A juce::String keeps the bytes it was made from (a command line, a folder
// listing), so its raw bytes can be tested. The toolkit reads ill-formed ones
// as other characters, and not even the same ones everywhere: its lengths,
// indexes and substrings of such a string do not agree with each other.
namespace kzr::utf8
{
// Bytes of the well-formed sequence that starts at `bytes` (1 to 4), or 0
// when none does within `available` bytes.
int sequenceLength (const unsigned char* bytes, std::size_t available);

bool isWellFormed (const char* bytes, std::size_t size);

// The string's raw bytes.
bool isWellFormed (const juce::String& text);
} // namespace kzr::utf8
