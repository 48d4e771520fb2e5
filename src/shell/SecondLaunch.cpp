/*
 * Decides how a launch that finds the program already running ends. It resolves the command-line
 * path and refuses, with status 1 and a message, a missing working folder, an unfollowed or
 * missing path, or a folder. Otherwise it sends a file's bytes, or an empty text, to the running
 * instance, and the send's answer picks success or failure.
 */
#include "shell/SecondLaunch.h"

#include "shell/CommandLine.h"
#include "shell/Diagnostics.h"

#include <sys/stat.h>

namespace kzr::secondlaunch
{
namespace
{
    // Every refusal exits with status 1; a non-empty path follows the text after a colon.
    Outcome failure (const char* utf8, const juce::String& path)
    {
        auto message = juce::String::fromUTF8 (utf8);

        if (path.isNotEmpty())
            message << ": " << path;

        return {1, message};
    }

    enum class Kind
    {
        none,
        folder,
        file
    };

    Kind kindOf (const std::string& path)
    {
        struct stat info;

        if (::stat (path.c_str(), &info) != 0)
            return Kind::none;

        // Anything stat finds that is not a directory counts as a file.
        return S_ISDIR (info.st_mode) ? Kind::folder : Kind::file;
    }
} // namespace

Outcome handOver (std::string_view commandLine, std::string_view baseFolder,
                  const std::function<bool (const std::string& bytes)>& send)
{
    const auto named = commandline::pathFrom (commandLine, baseFolder);

    if (named.isEmpty())
    {
        // An empty send asks the running window to come to the front; that still gives status 0
        // with a message.
        if (send ({}))
            return {0, juce::String::fromUTF8 ("Korvala Player: o programa já está aberto.")};

        return failure ("Korvala Player: o programa já está aberto, mas não respondeu.", {});
    }

    // Nothing the system could open is there: the running program would do
    // nothing with it.
    if (named.noWorkingFolder)
        return failure ("Korvala Player: a pasta de onde o programa foi aberto não existe mais; abra o arquivo pelo "
                        "caminho completo",
                        diagnostics::oneLineOfBytes (named.unfollowed));

    if (!named.unfollowed.empty())
        return failure ("Korvala Player: arquivo não encontrado", diagnostics::oneLineOfBytes (named.unfollowed));

    // A name that is not UTF-8 keeps its raw bytes, so the same bytes are checked and sent.
    const auto bytes = named.unreadable.empty() ? named.file.getFullPathName().toStdString() : named.unreadable;
    const auto shown = diagnostics::oneLineOfBytes (bytes);

    switch (kindOf (bytes))
    {
        case Kind::folder:
            return failure ("Korvala Player: o programa já está aberto; uma pasta só é importada quando o programa "
                            "começa com ela",
                            shown);
        case Kind::none:
            return failure ("Korvala Player: arquivo não encontrado", shown);
        case Kind::file:
            break;
    }

    // Success has status 0 and an empty message, so nothing is printed.
    if (send (bytes))
        return {};

    return failure ("Korvala Player: o programa já está aberto, mas não recebeu o arquivo", shown);
}
} // namespace kzr::secondlaunch
