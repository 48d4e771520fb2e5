#pragma once

#include <juce_core/juce_core.h>

namespace kzr
{
// One valid preset file of the preset folder, as the lists show it.
struct PresetInfo
{
    juce::String name;        // the preset's name, or the file name without extension
    juce::String description; // Preset::getDisplayDescription of the file's preset
    juce::File file;
    juce::Time modificationTime;
};
} // namespace kzr
