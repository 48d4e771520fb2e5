#pragma once

#include "instruments/FileReference.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kzr
{
// What a layer holds, as the strips show it. A plain value; the default is an
// empty layer.
struct LayerStatus
{
    enum State : std::int32_t
    {
        empty = 0,
        loading = 1,
        ready = 2,
        error = 3
    };

    std::int32_t state = empty;
    FileReference file; // after a moved-file search, its new path
    std::int32_t presetIndex = 0;
    std::int32_t bank = 0;
    std::int32_t program = 0;
    juce::String title;  // requested name while loading, the instrument's when ready
    juce::String detail; // warning count when ready, the failure message on error
    juce::StringArray warnings;
    // The file was named by a preset in a string that was not UTF-8 (read
    // with U+FFFD): it names no file of the user's and is never looked up.
    bool fileNotUtf8 = false;
};

// One instrument that may be picked at random.
struct InstrumentChoice
{
    FileReference file;
    std::int32_t presetIndex = 0;
    std::int32_t bank = 0;
    std::int32_t program = 0;
    juce::String name;
};
} // namespace kzr
