#include "shell/CommandLine.h"

#include "instruments/Utf8Text.h"

#include <climits>
#include <unistd.h>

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

    // juce::File only takes absolute paths; a shell hands relative ones.
    const bool absolute = text.front() == '/' || text.front() == '~';

    if (isUtf8 (text) && (absolute || isUtf8 (baseFolder)))
        return {absolute ? juce::File (textOf (text)) : juce::File (textOf (baseFolder)).getChildFile (textOf (text)),
                {}};

    // Not UTF-8: the bytes only name the path in messages and in a check of
    // what is there.
    if (text.substr (0, 2) == "~/")
        return {{},
                juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString() +
                    std::string (text.substr (1))};

    std::string whole (absolute ? std::string_view() : baseFolder);

    if (!whole.empty() && whole.back() != '/')
        whole += '/';

    return {{}, whole.append (text)};
}

std::string workingFolder()
{
    char buffer[PATH_MAX];
    return ::getcwd (buffer, sizeof (buffer)) != nullptr ? std::string (buffer) : std::string();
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
