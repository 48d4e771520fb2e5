#pragma once

// Shared by the library benchmarks: a clock, the panel's file access and the
// command line's numbers.
#include "shell/FileAccess.h"

#include <juce_core/juce_core.h>

#include <chrono>

namespace kzr::bench
{
using Clock = std::chrono::steady_clock;

inline double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// The panel only asks for choosers and the access rules line.
class NoFileAccess : public FileAccess
{
public:
    void pickSoundFiles (std::function<void (const std::vector<PickedFile>&)>) override {}
    void pickFolder (FolderKind, std::function<void (const juce::File&, const juce::String&)>) override {}
    bool supportsFolderImport() const override { return true; }
    juce::File resolve (const FileReference& reference) override { return juce::File (reference.path); }
    juce::String describeAccessRules() const override
    {
        return "Os arquivos permanecem onde estao; a biblioteca guarda apenas referencias.";
    }
};

// The number after `name` on the command line, or the fallback.
inline int intOption (int argc, char* argv[], const char* name, int fallback)
{
    const juce::StringArray args (argv + 1, argc - 1);
    const auto i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].getIntValue() : fallback;
}
} // namespace kzr::bench
