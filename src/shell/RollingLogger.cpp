#include "shell/RollingLogger.h"

#include "shell/Diagnostics.h"
#include "shell/Limits.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kzr::diagnostics
{
RollingLogger::RollingLogger (const juce::File& dataFolder, std::FILE* echoTarget)
    : logFile (dataFolder.getChildFile (logFileName))
    , previousLogFile (dataFolder.getChildFile (previousLogFileName))
    , echo (echoTarget)
{
}

RollingLogger::~RollingLogger()
{
    const juce::ScopedLock sl (lock);
    closeFile();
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
    append (formatLine (juce::Time::getCurrentTime(), message));
}

bool RollingLogger::appendHeader()
{
    const juce::ScopedLock sl (lock);
    return append (header());
}

bool RollingLogger::append (const juce::String& text)
{
    const auto path = logFile.getFullPathName();

    // The open file no longer at the log's path (rolled over, moved or
    // replaced from outside): the next lines go to what is there now.
    if (fd >= 0)
    {
        struct stat atPath;

        if (::stat (path.toRawUTF8(), &atPath) != 0 || (std::uint64_t) atPath.st_dev != openDevice ||
            (std::uint64_t) atPath.st_ino != openInode)
            closeFile();
    }

    if (fd < 0)
    {
        fd = ::open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        ++opens;
        struct stat opened;

        if (fd < 0 || ::fstat (fd, &opened) != 0)
        {
            closeFile();
            return false;
        }

        openDevice = (std::uint64_t) opened.st_dev;
        openInode = (std::uint64_t) opened.st_ino;
    }

    // UTF-8 without a byte-order mark, every carriage return dropped.
    auto bytes = text.toStdString();
    bytes.erase (std::remove (bytes.begin(), bytes.end(), '\r'), bytes.end());

    for (size_t done = 0; done < bytes.size();)
    {
        const auto written = ::write (fd, bytes.data() + done, bytes.size() - done);

        if (written > 0)
            done += (size_t) written;
        else if (written < 0 && errno == EINTR)
            continue;
        else
        {
            closeFile();
            return false;
        }
    }

    // The line is now in the file for every reader and survives the program,
    // as it did when the file was closed after each line; no sync, which could
    // hold the message thread on a slow disk.
    return true;
}

void RollingLogger::closeFile()
{
    if (fd < 0)
        return;

    ::close (fd);
    fd = -1;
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
    closeFile();

    if (!logFile.moveFileTo (previousLogFile))
    {
        failedRollOverSize = size;
        return;
    }

    failedRollOverSize = -1;
    append (header());
}
} // namespace kzr::diagnostics
