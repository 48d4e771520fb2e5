/*
 * Finds the home folder and the program's data folder as raw bytes, following the toolkit's
 * user-dirs lookup, and builds a juce::File only when the path is well-formed UTF-8. Otherwise it
 * returns the bytes, so the caller can report them with unreadableDataFolderText. The
 * configuration file is read with a size cap and without blocking. Nothing here creates a folder.
 */
#include "shell/Paths.h"

#include "instruments/Utf8Text.h"
#include "shell/Diagnostics.h"
#include "shell/Limits.h"

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kzr::paths
{
namespace
{
    bool isBlank (char c)
    {
        // The range '\t'..'\r' covers tab, newline, vertical tab, form feed and carriage return.
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    std::string_view trimmed (std::string_view text)
    {
        while (!text.empty() && isBlank (text.front()))
            text.remove_prefix (1);

        while (!text.empty() && isBlank (text.back()))
            text.remove_suffix (1);

        return text;
    }

    bool isFolder (const std::string& path)
    {
        struct stat info;
        // stat follows symbolic links, so a link to a folder counts as a folder.
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    // A regular file's first bytes, at most `limit`; empty when it cannot be
    // read. Never blocks on a FIFO.
    std::string readSmallFile (const std::string& path, std::size_t limit)
    {
        // O_NONBLOCK makes opening a FIFO return at once; the fstat check below then skips
        // anything that is not a regular file.
        const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            return {};

        std::string bytes;
        struct stat info;

        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
        {
            // The buffer is sized to the limit and then shrunk, so a longer file is cut at the
            // limit and its later lines are not seen.
            bytes.resize (limit);
            std::size_t got = 0;

            while (got < limit)
            {
                const auto n = ::read (fd, bytes.data() + got, limit - got);

                // Zero (end of file) and a negative result (error) both stop the loop, keeping
                // what was read so far.
                if (n <= 0)
                    break;

                got += static_cast<std::size_t> (n);
            }

            bytes.resize (got);
        }

        ::close (fd);
        return bytes;
    }

    std::string replacedAll (std::string text, std::string_view from, std::string_view to)
    {
        // The search resumes after the inserted text, so a home path that itself contains "$HOME"
        // is not expanded again.
        for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
            text.replace (at, from.size(), to);

        return text;
    }

    // The toolkit's rule for its user application-data folder, on bytes: the
    // first line of user-dirs.dirs that starts (after blanks) with
    // "XDG_CONFIG_HOME" and names an existing folder, "$HOME" in it standing
    // for the home folder; else "~/.config".
    std::string configFolder (std::string_view home)
    {
        const std::string homeText (home);
        const auto text = readSmallFile (homeText + "/.config/user-dirs.dirs", limits::userDirsFileMaxBytes);
        std::string_view rest (text);

        while (!rest.empty())
        {
            const auto end = rest.find ('\n');
            auto line = rest.substr (0, end);
            // A last line without a newline is still processed.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr (end + 1);

            while (!line.empty() && isBlank (line.front()))
                line.remove_prefix (1);

            if (line.substr (0, 15) != "XDG_CONFIG_HOME")
                continue;

            // For example, XDG_CONFIG_HOME="$HOME/cfg" with home /home/a gives /home/a/cfg.
            const auto expanded = replacedAll (std::string (line), "$HOME", home);
            const auto equals = expanded.find ('=');

            if (equals == std::string::npos)
                continue;

            auto value = trimmed (std::string_view (expanded).substr (equals + 1));

            // One quote off each end, as the toolkit unquotes.
            if (!value.empty() && (value.front() == '"' || value.front() == '\''))
                value.remove_prefix (1);

            if (!value.empty() && (value.back() == '"' || value.back() == '\''))
                value.remove_suffix (1);

            std::string folder;

            // Only absolute or "~"-based values count; any other value skips to the next matching
            // line.
            if (value.substr (0, 1) == "/")
                folder = value;
            else if (value == "~" || value.substr (0, 2) == "~/")
                folder = homeText + std::string (value.substr (1));
            else
                continue;

            if (isFolder (folder))
            {
                // Trailing slashes are removed, but a bare "/" is kept.
                while (folder.size() > 1 && folder.back() == '/')
                    folder.pop_back();

                return folder;
            }
        }

        // With an empty home this becomes "/.config".
        return homeText + "/.config";
    }
} // namespace

std::string homeFolder()
{
    // A HOME that is set but empty falls through to the password database.
    if (const char* home = std::getenv ("HOME"); home != nullptr && *home != '\0')
        return home;

    if (const auto* entry = ::getpwuid (::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;

    return {};
}

DataFolder findAppDataDirectory (std::string_view home)
{
    const auto path = configFolder (home) + "/Application Support/Korvala/Player";

    // A path that is not UTF-8 leaves the folder as a default juce::File and returns the bytes
    // instead.
    if (!utf8::isWellFormed (path.data(), path.size()))
        return {{}, path};

    return {juce::File (juce::String::fromUTF8 (path.data(), static_cast<int> (path.size()))), {}};
}

DataFolder findAppDataDirectory()
{
    return findAppDataDirectory (homeFolder());
}

juce::File getAppDataDirectory()
{
    return findAppDataDirectory().folder;
}

juce::String unreadableDataFolderText (std::string_view bytes)
{
    // The text is built from UTF-8 literals, and the folder's bytes are inserted as the
    // diagnostics log writes them, on one line.
    return juce::String::fromUTF8 ("O caminho da pasta de dados do programa não está em UTF-8: ") +
           diagnostics::oneLineOfBytes (bytes) +
           juce::String::fromUTF8 (". O nome da pasta pessoal (ou de uma pasta acima dela) precisa estar em UTF-8 "
                                   "para guardar configurações, biblioteca e presets. Renomeie-a e abra o programa "
                                   "de novo.");
}
} // namespace kzr::paths
