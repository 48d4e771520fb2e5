#include "shell/SecondLaunch.h"

#include "shell/CommandLine.h"

namespace kzr::secondlaunch
{
namespace
{
    Outcome failure (const char* utf8, const juce::File& path)
    {
        auto message = juce::String::fromUTF8 (utf8);

        if (path != juce::File())
            message << ": " << path.getFullPathName();

        return {1, message};
    }
} // namespace

Outcome handOver (const juce::String& commandLine, const juce::File& baseFolder,
                  const std::function<bool (const juce::String& text)>& send)
{
    const auto path = commandline::pathFrom (commandLine, baseFolder);

    if (path == juce::File())
    {
        if (send ({}))
            return {0, juce::String::fromUTF8 ("Korvala Player: o programa já está aberto.")};

        return failure ("Korvala Player: o programa já está aberto, mas não respondeu.", {});
    }

    if (path.isDirectory())
        return failure ("Korvala Player: o programa já está aberto; uma pasta só é importada quando o programa "
                        "começa com ela",
                        path);

    if (!path.existsAsFile())
        return failure ("Korvala Player: arquivo não encontrado", path);

    if (send (path.getFullPathName()))
        return {};

    return failure ("Korvala Player: o programa já está aberto, mas não recebeu o arquivo", path);
}
} // namespace kzr::secondlaunch
