#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>

namespace kzr::secondlaunch
{
// How a launch that found the program already running ends.
struct Outcome
{
    int exitStatus = 0;
    juce::String message; // for standard error; empty when there is nothing to say
};

// Hands the launch's path (its bytes) to the running instance through send
// (which answers whether the instance confirmed it). A file is handed over,
// also one whose name is not UTF-8, which the running program refuses by that
// name; no path asks the running window to come to the front (an empty text);
// a folder or a missing path is not handed over, since the running program
// would ignore it. Relative paths are taken from baseFolder (bytes; empty
// when the working folder is gone, which refuses them), "." and ".."
// resolved as commandline::pathFrom resolves them.
Outcome handOver (std::string_view commandLine, std::string_view baseFolder,
                  const std::function<bool (const std::string& bytes)>& send);
} // namespace kzr::secondlaunch
