#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kzr::secondlaunch
{
// How a launch that found the program already running ends.
struct Outcome
{
    int exitStatus = 0;
    juce::String message; // for standard error; empty when there is nothing to say
};

// Hands the launch's path to the running instance through send (which answers
// whether the instance confirmed it). A file is handed over; no path asks the
// running window to come to the front (an empty text); a folder or a missing
// path is not handed over, since the running program would ignore it.
// Relative paths are taken from baseFolder.
Outcome handOver (const juce::String& commandLine, const juce::File& baseFolder,
                  const std::function<bool (const juce::String& text)>& send);
} // namespace kzr::secondlaunch
