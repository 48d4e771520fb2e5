#include "shell/CommandLine.h"

namespace kzr::commandline
{
juce::File pathFrom (const juce::String& commandLine, const juce::File& baseFolder)
{
    const auto text = commandLine.unquoted().trim();

    if (text.isEmpty())
        return {};

    // juce::File only takes absolute paths; a shell hands relative ones.
    if (juce::File::isAbsolutePath (text))
        return juce::File (text);

    return baseFolder.getChildFile (text);
}

juce::File pathFrom (const juce::String& commandLine)
{
    return pathFrom (commandLine, juce::File::getCurrentWorkingDirectory());
}
} // namespace kzr::commandline
