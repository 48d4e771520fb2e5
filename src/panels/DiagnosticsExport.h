#pragma once

#include <juce_core/juce_core.h>

// The support report: the previous and the current diagnostics log joined
// into "diagnostico-korvala.txt" under the temporary folder.
namespace kzr::diagnosticsexport
{
inline constexpr const char* reportFileName = "diagnostico-korvala.txt";

struct Result
{
    juce::File report;       // where the report is (or would have been) written
    bool hasContent = false; // the report exists and is not empty
};

// Writes the report into this user's own folder under tempRoot
// ("korvala-<uid>", mode 0700; when that name is taken by anything else, a
// fresh private folder made once per run and used by every later export),
// never through a link and never into another
// user's file: the text goes into a new 0600 file that then replaces the
// report. A log that is missing or not a regular file adds nothing; line ends
// become "\n". Message thread; blocks only on these small local files.
Result writeReport (const juce::File& dataFolder, const juce::File& tempRoot);

// This user's folder for the report under tempRoot, made when missing; an
// empty file when no private folder could be had. Message thread.
juce::File privateFolder (const juce::File& tempRoot);
} // namespace kzr::diagnosticsexport
