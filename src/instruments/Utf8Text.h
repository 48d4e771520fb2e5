#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string_view>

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

// Outside bytes made one line of text, as the log writes every message: line
// breaks, tabs and other control characters and any bytes that are not UTF-8
// become escapes ("\n", "\r", "\t", "\xNN" for other control bytes and for
// bytes that are not UTF-8, "\u00NN" for U+0080 to U+009F). Everything else,
// backslashes too, stays as it is.
juce::String oneLineOfBytes (std::string_view bytes);

// A name of outside bytes as a log line lists it: between quotes, one line.
juce::String quotedForLog (std::string_view bytes);

// Names a log line lists (the first few of `total`, quoted already), joined
// by ", ", then " e mais N" for those left out.
juce::String firstNamesForLog (const juce::StringArray& shown, int total);
} // namespace kzr::utf8
