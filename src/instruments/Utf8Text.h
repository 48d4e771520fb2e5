#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Outside bytes (a command line, a folder listing) are tested with it before
// they become a juce::String: made text, ill-formed bytes are U+FFFD already
// (the toolkit as we build it), a name that names no file.
namespace kzr::utf8
{
// Bytes of the well-formed sequence that starts at `bytes` (1 to 4), or 0
// when none does within `available` bytes.
int sequenceLength (const unsigned char* bytes, std::size_t available);

bool isWellFormed (const char* bytes, std::size_t size);

// The string's raw bytes.
bool isWellFormed (const juce::String& text);

// Outside bytes made text for a message: well-formed sequences as they are,
// each byte that starts none as "\xNN", as the log escapes it (the log
// escapes control characters itself).
juce::String escapingIllFormed (const char* bytes, std::size_t size);
} // namespace kzr::utf8
