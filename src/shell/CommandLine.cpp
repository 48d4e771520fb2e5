#include "shell/CommandLine.h"

#include "instruments/Utf8Text.h"
#include "shell/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kzr::commandline
{
namespace
{
    bool isQuote (char c)
    {
        return c == '"' || c == '\'';
    }

    bool isBlank (char c)
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    std::string_view unquotedAndTrimmed (std::string_view text)
    {
        if (text.empty())
            return {};

        // Each end loses one quote of its own, as the toolkit's unquoting does.
        const std::size_t start = isQuote (text.front()) ? 1 : 0;
        const std::size_t end = text.size() - (isQuote (text.back()) ? 1 : 0);
        text = end > start ? text.substr (start, end - start) : std::string_view();

        while (!text.empty() && isBlank (text.front()))
            text.remove_prefix (1);

        while (!text.empty() && isBlank (text.back()))
            text.remove_suffix (1);

        return text;
    }

    bool isUtf8 (std::string_view bytes)
    {
        return utf8::isWellFormed (bytes.data(), bytes.size());
    }

    juce::String textOf (std::string_view bytes)
    {
        return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
    }

    enum class Outcome
    {
        followed,
        noWorkingFolder,
        notThere
    };

    struct Followed
    {
        std::string bytes;
        Outcome outcome = Outcome::followed;
    };

    // The folder a path has reached, made the folder the system is in there
    // (its links followed), then its parent; false when that is no folder (a
    // part missing, a file, a loop of links), where the system stops too.
    bool toParent (std::string& folder)
    {
        const std::unique_ptr<char, decltype (&std::free)> real (
            ::realpath (folder.empty() ? "/" : folder.c_str(), nullptr), &std::free);
        struct stat info;

        if (real == nullptr || ::stat (real.get(), &info) != 0 || !S_ISDIR (info.st_mode))
            return false;

        folder = real.get();
        folder.resize (folder.rfind ('/')); // the root's parent is the root, kept empty
        return true;
    }

    // What a leading "~" or "~name" stands for, and the rest of the text;
    // nothing when the text starts otherwise or names no user.
    std::optional<std::pair<std::string, std::string_view>> fromHome (std::string_view text)
    {
        if (text.front() != '~')
            return std::nullopt;

        const auto slash = std::min (text.find ('/'), text.size());
        const std::string user (text.substr (1, slash - 1));

        if (user.empty())
            return std::make_pair (paths::homeFolder(), text.substr (slash));

        if (const auto* entry = ::getpwnam (user.c_str()); entry != nullptr && entry->pw_dir != nullptr)
            return std::make_pair (std::string (entry->pw_dir), text.substr (slash));

        return std::nullopt;
    }

    // The path's bytes from the root, a home folder or the base folder, with
    // "." and ".." resolved. Where the system could not follow it, the path
    // as given, joined to where it starts.
    Followed followed (std::string_view text, std::string_view base)
    {
        std::string path;
        auto rest = text;

        if (text.front() != '/')
        {
            if (const auto home = fromHome (text))
            {
                path = home->first;
                rest = home->second;
            }
            else if (base.empty())
            {
                return {{}, Outcome::noWorkingFolder};
            }
            else
            {
                path = base;
            }
        }

        while (!path.empty() && path.back() == '/')
            path.pop_back();

        const auto given = path + (rest.empty() || rest.front() == '/' ? "" : "/") + std::string (rest);

        while (!rest.empty())
        {
            const auto slash = std::min (rest.find ('/'), rest.size());
            const auto part = rest.substr (0, slash);
            rest.remove_prefix (std::min (slash + 1, rest.size()));

            if (part == "..")
            {
                if (!toParent (path))
                    return {given, Outcome::notThere};
            }
            else if (!part.empty() && part != ".")
            {
                path.append ("/").append (part);
            }
        }

        return {path.empty() ? std::string ("/") : path};
    }

    std::string& kept()
    {
        static std::string text;
        return text;
    }
} // namespace

std::string joinArguments (int argc, const char* const* argv)
{
    std::string text;

    for (int i = 1; i < argc; ++i)
    {
        std::string_view argument (argv[i]);
        const bool quoted = argument.size() >= 2 && isQuote (argument.front()) && argument.back() == argument.front();

        if (i > 1)
            text += ' ';

        if (argument.find (' ') != std::string_view::npos && !quoted)
            text.append ("\"").append (argument).append ("\"");
        else
            text.append (argument);
    }

    return text;
}

Named pathFrom (std::string_view commandLine, std::string_view baseFolder)
{
    const auto text = unquotedAndTrimmed (commandLine);

    if (text.empty())
        return {};

    const auto path = followed (text, baseFolder);

    switch (path.outcome)
    {
        case Outcome::noWorkingFolder:
            return {{}, {}, std::string (text), true};
        case Outcome::notThere:
            return {{}, {}, path.bytes, false};
        case Outcome::followed:
            break;
    }

    if (!isUtf8 (path.bytes))
        return {{}, path.bytes};

    return {juce::File (textOf (path.bytes)), {}};
}

juce::String noWorkingFolderText()
{
    return juce::String::fromUTF8 ("A pasta de onde o programa foi aberto não existe mais, e o caminho dado parte "
                                   "dela. Abra o arquivo pelo caminho completo.");
}

std::string workingFolder()
{
    // Any length: glibc allocates what the path needs.
    std::unique_ptr<char, decltype (&std::free)> path (::getcwd (nullptr, 0), &std::free);
    return path != nullptr ? std::string (path.get()) : std::string();
}

void keepArguments (int argc, const char* const* argv)
{
    kept() = joinArguments (argc, argv);
}

const std::string& keptCommandLine()
{
    return kept();
}

std::string_view fileNameOf (std::string_view path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string_view::npos ? path : path.substr (slash + 1);
}
} // namespace kzr::commandline
