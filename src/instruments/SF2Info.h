#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace kzr
{
// One preset of a SoundFont, in the reader's sorted list.
struct SF2PresetInfo
{
    std::int32_t bank = 0;
    std::int32_t program = 0;
    juce::String name;
    std::int32_t index = 0; // position in the sorted list: the presetIndex of a load
};

// Header summary of a SoundFont: its INFO texts, version and presets.
struct SF2Info
{
    juce::String name;
    juce::String engine;
    juce::String rightsNotice;
    juce::String comment;
    std::int32_t versionMajor = 0;
    std::int32_t versionMinor = 0;
    std::int64_t sampleDataBytes = 0;
    bool hasCompressedSamples = false;
    std::vector<SF2PresetInfo> presets;
};
} // namespace kzr
