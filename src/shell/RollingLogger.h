#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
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

    ~RollingLogger() override;

    // Any thread. Each line reaches the file before this returns. The file
    // stays open between lines, so that a burst of lines costs one open; it
    // is opened again once it was rolled over, moved or replaced.
    void logMessage (const juce::String& message) override;

    // Appends the report header to the current log (under the logger's lock).
    bool appendHeader();

    juce::File getLogFile() const { return logFile; }
    // Times the log file was opened so far.
    int fileOpens() const
    {
        const juce::ScopedLock sl (lock);
        return opens;
    }
    juce::File getPreviousLogFile() const { return previousLogFile; }

private:
    void rollOverIfNeeded();
    // Appends to the log file, opening it when needed. Under the lock.
    bool append (const juce::String& text);
    void closeFile();

    const juce::File logFile;
    const juce::File previousLogFile;
    std::FILE* const echo;
    juce::CriticalSection lock;
    // Size of the log when a roll-over last failed, -1 when none did. A failing
    // roll-over is tried again only once the log has grown by another step.
    juce::int64 failedRollOverSize = -1;
    // The open log file, -1 when none; its identity, to see it replaced.
    int fd = -1;
    int opens = 0;
    std::uint64_t openDevice = 0, openInode = 0;

    JUCE_DECLARE_NON_COPYABLE (RollingLogger)
};
} // namespace kzr::diagnostics
