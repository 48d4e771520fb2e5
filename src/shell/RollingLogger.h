#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

namespace kzr::diagnostics
{
// Echoes every line to standard error and appends it, with the time of day, to
// "diagnostico.txt" in the data folder; above the roll-over size that file
// becomes "diagnostico-anterior.txt" and a new one starts with the header.
class RollingLogger : public juce::Logger
{
public:
    // echo receives every message as given (standard error in the program).
    explicit RollingLogger (const juce::File& dataFolder, std::FILE* echo = stderr);

    // Any thread. The file is opened and closed for every line.
    void logMessage (const juce::String& message) override;

    // Appends the report header to the current log (under the logger's lock).
    bool appendHeader();

    juce::File getLogFile() const { return logFile; }
    juce::File getPreviousLogFile() const { return previousLogFile; }

private:
    void rollOverIfNeeded();

    const juce::File logFile;
    const juce::File previousLogFile;
    std::FILE* const echo;
    juce::CriticalSection lock;
    // Size of the log when a roll-over last failed, -1 when none did. A failing
    // roll-over is tried again only once the log has grown by another step.
    juce::int64 failedRollOverSize = -1;

    JUCE_DECLARE_NON_COPYABLE (RollingLogger)
};
} // namespace kzr::diagnostics
