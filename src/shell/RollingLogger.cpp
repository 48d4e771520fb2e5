#include "shell/RollingLogger.h"

#include "shell/Diagnostics.h"
#include "shell/Limits.h"

namespace kzr::diagnostics
{
RollingLogger::RollingLogger (const juce::File& dataFolder, std::FILE* echoTarget)
    : logFile (dataFolder.getChildFile (logFileName))
    , previousLogFile (dataFolder.getChildFile (previousLogFileName))
    , echo (echoTarget)
{
}

void RollingLogger::logMessage (const juce::String& message)
{
    if (echo != nullptr)
    {
        std::fputs (oneLine (message).toRawUTF8(), echo);
        std::fputc ('\n', echo);
        std::fflush (echo);
    }

    const juce::ScopedLock sl (lock);
    rollOverIfNeeded();
    appendToFile (logFile, formatLine (juce::Time::getCurrentTime(), message));
}

bool RollingLogger::appendHeader()
{
    const juce::ScopedLock sl (lock);
    return appendToFile (logFile, header());
}

void RollingLogger::rollOverIfNeeded()
{
    const auto size = logFile.getSize();

    if (size <= limits::logRollOverBytes)
    {
        failedRollOverSize = -1; // small again, e.g. replaced from outside: start afresh
        return;
    }

    // A log that could not be moved keeps growing; trying again on every line
    // would only repeat the failure.
    if (failedRollOverSize >= 0 && size <= failedRollOverSize + limits::logRollOverBytes)
        return;

    // moveFileTo replaces the previous generation.
    if (!logFile.moveFileTo (previousLogFile))
    {
        failedRollOverSize = size;
        return;
    }

    failedRollOverSize = -1;
    appendToFile (logFile, header());
}
} // namespace kzr::diagnostics
