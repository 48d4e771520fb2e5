/*
 * Writes the program's diagnostics log and escapes messages onto single lines. installFileLogger
 * builds a RollingLogger, appends the report header to its file, and hands it to a
 * process-lifetime holder that makes it the toolkit's current logger. removeFileLogger, and the
 * holder's destructor at exit, clear the toolkit's logger before freeing theirs. formatLine and
 * appendToFile turn each message into one timestamped line and append it to a file.
 */
#include "shell/Diagnostics.h"

#include "instruments/ProgramVersion.h"
#include "instruments/SystemMemory.h"
#include "instruments/Utf8Text.h"
#include "shell/Limits.h"
#include "shell/RollingLogger.h"
#include "shell/SystemInfo.h"

#include <cstring>
#include <memory>
#include <string>

namespace kzr::diagnostics
{
namespace
{
    // Owns the installed logger; at process exit it takes the logger out of the
    // toolkit before destroying it.
    struct LoggerHolder
    {
        std::unique_ptr<RollingLogger> logger;

        void reset (std::unique_ptr<RollingLogger> replacement)
        {
            // The replacement is installed before the old logger is freed, so the toolkit never
            // points at a freed logger. When clearing, the toolkit's logger is unset only if it is
            // still ours; one set elsewhere stays.
            if (replacement != nullptr)
                juce::Logger::setCurrentLogger (replacement.get());
            else if (logger != nullptr && juce::Logger::getCurrentLogger() == logger.get())
                juce::Logger::setCurrentLogger (nullptr);

            logger = std::move (replacement);
        }

        ~LoggerHolder() { reset (nullptr); }
    };

    LoggerHolder& holder()
    {
        // Built on first use; its destructor runs reset(nullptr) at process exit.
        static LoggerHolder instance;
        return instance;
    }
} // namespace

juce::String header (juce::Time startTime)
{
    juce::String text;
    text << "=== Korvala Player " << version::text << " (build " << version::build << ") ===\r\n";
    text << oneLine (systeminfo::operatingSystemName()) << " | " << oneLine (systeminfo::deviceModel()) << " | "
         << oneLine (systeminfo::deviceManufacturer()) << "\r\n";
    // Whole mebibytes, rounded down: 8589934592 bytes gives 8192.
    text << systemmemory::physicalBytes() / (1024 * 1024) << " MB de memoria, " << juce::SystemStats::getNumCpus()
         << " nucleos\r\n";
    // Date, time and seconds.
    text << "iniciado em " << startTime.toString (true, true, true, false) << "\r\n";
    return text;
}

juce::String header()
{
    return header (juce::Time::getCurrentTime());
}

juce::String oneLine (const juce::String& message)
{
    return oneLineOfBytes (message.toRawUTF8());
}

juce::String oneLineOfBytes (std::string_view text)
{
    return utf8::oneLineOfBytes (text);
}

juce::String formatLine (juce::Time time, const juce::String& message)
{
    // Time only, with seconds, on the 24-hour clock.
    return time.toString (false, true, true, true) + "  " + oneLine (message) + "\n";
}

bool appendToFile (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file, limits::logStreamBufferBytes);

    if (!out.openedOk())
        return false;

    // Written as UTF-8 without a byte-order mark, with "\n" line endings; the stream opens at the
    // end of the existing file.
    out.writeText (text, false, false, "\n");
    // Flushed before the status check, so a failed buffered write is reported too.
    out.flush();
    return out.getStatus().wasOk();
}

void installFileLogger (const juce::File& dataFolder)
{
    auto logger = std::make_unique<RollingLogger> (dataFolder);
    auto* installed = logger.get();

    // The folder must exist before appendHeader writes the file.
    dataFolder.createDirectory();
    installed->appendHeader();
    holder().reset (std::move (logger));

    // This line goes through the logger just installed, so it reaches the file after the header.
    juce::Logger::writeToLog ("KZR diagnostico: arquivo em " + installed->getLogFile().getFullPathName());
}

void removeFileLogger()
{
    holder().reset (nullptr);
}
} // namespace kzr::diagnostics
