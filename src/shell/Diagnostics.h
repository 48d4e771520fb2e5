#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace kzr::diagnostics
{
inline constexpr const char* logFileName = "diagnostico.txt";
inline constexpr const char* previousLogFileName = "diagnostico-anterior.txt";

// The report header: product and build, system, memory and CPUs, start time;
// four lines, each ending with "\r\n". Reads the system values at the call.
juce::String header();
juce::String header (juce::Time startTime);

// A message as one line: its line breaks, tabs and other control characters
// and any bytes that are not UTF-8 (a file name may hold all of these) are
// written as escapes: "\n", "\r", "\t", "\xNN" for other control bytes and
// for bytes that are not UTF-8, "\u00NN" for the control characters
// U+0080 to U+009F. Everything else, backslashes too, stays as it is.
juce::String oneLine (const juce::String& message);
// The same from bytes that may not be UTF-8 (a name from outside, before it
// can become text).
juce::String oneLineOfBytes (std::string_view bytes);

// One log line as the file holds it: "H:MM:SS", two blanks, the message as
// oneLine gives it, "\n".
juce::String formatLine (juce::Time time, const juce::String& message);

// Appends text to a file as UTF-8 without a byte-order mark and with every
// carriage return dropped; creates the file when missing. False when the file
// could not be opened or written.
bool appendToFile (const juce::File& file, const juce::String& text);

// First step of start-up, message thread: creates the data folder, appends the
// header to its log, makes the rolling logger the toolkit's current logger
// and logs where the file is. A logger installed before is replaced.
void installFileLogger (const juce::File& dataFolder);

// Takes the logger out of the toolkit before destroying it, so that no line
// reaches a destroyed logger. Also done at process exit.
void removeFileLogger();
} // namespace kzr::diagnostics
