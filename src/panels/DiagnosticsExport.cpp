#include "panels/DiagnosticsExport.h"

#include "shell/Diagnostics.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kzr::diagnosticsexport
{
namespace
{
    // Ours alone: a real folder (not a link) owned by this user, no rights for anyone else.
    bool isPrivateFolder (const juce::File& folder)
    {
        struct stat info
        {
        };
        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        return S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
    }

    // A log's text; nothing for a missing log or anything that is not a regular
    // file (a FIFO would block the message thread).
    juce::String readLog (const juce::File& file)
    {
        struct stat info
        {
        };
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
            return {};

        return file.loadFileAsString();
    }
} // namespace

juce::File privateFolder (const juce::File& tempRoot)
{
    const auto named = tempRoot.getChildFile ("korvala-" + juce::String (static_cast<int> (::geteuid())));
    ::mkdir (named.getFullPathName().toRawUTF8(), 0700);

    if (isPrivateFolder (named))
        return named;

    // The name is taken by a file, a link or another user's folder: leave it
    // alone and use a fresh folder of our own, the same one for the rest of
    // the run, so that each export replaces the last.
    static juce::File fallback;

    if (fallback.getParentDirectory() == tempRoot && isPrivateFolder (fallback))
        return fallback;

    auto pattern = tempRoot.getChildFile ("korvala-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    fallback = juce::File{juce::String (pattern)};
    return fallback;
}

Result writeReport (const juce::File& dataFolder, const juce::File& tempRoot)
{
    const auto folder = privateFolder (tempRoot);
    if (folder == juce::File())
        return {};

    Result result;
    result.report = folder.getChildFile (reportFileName);

    // A new file of our own, then one rename: a report is never half written
    // and nothing planted under the report's name is followed.
    auto pattern = folder.getChildFile (juce::String (reportFileName) + ".tmp-XXXXXX").getFullPathName().toStdString();
    const int fd = ::mkstemp (pattern.data());
    if (fd < 0)
        return result;
    ::fchmod (fd, 0600);
    ::close (fd);

    const juce::File temporary{juce::String (pattern)};
    const auto text = readLog (dataFolder.getChildFile (diagnostics::previousLogFileName)) +
                      readLog (dataFolder.getChildFile (diagnostics::logFileName));

    const bool written = text.isEmpty() || diagnostics::appendToFile (temporary, text);

    if (!written ||
        ::rename (temporary.getFullPathName().toRawUTF8(), result.report.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return result;
    }

    result.hasContent = result.report.getSize() > 0;
    return result;
}
} // namespace kzr::diagnosticsexport
