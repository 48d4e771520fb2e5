#pragma once

#include <juce_core/juce_core.h>

namespace kzr::commandline
{
// The one path a launch names: its surrounding quotes removed, then its
// surrounding blanks. A relative path is taken from baseFolder (the launching
// process's working folder), so a second launch can hand over an absolute path.
// An empty text gives an empty juce::File.
juce::File pathFrom (const juce::String& commandLine, const juce::File& baseFolder);

// The same, relative to the current working folder.
juce::File pathFrom (const juce::String& commandLine);
} // namespace kzr::commandline
