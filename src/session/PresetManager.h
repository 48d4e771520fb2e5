#pragma once

#include "session/Preset.h"
#include "session/PresetInfo.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace kzr
{
// The preset folder and the sorted list of the valid preset files in it. The
// list order is also the program-change order. Never writes, renames or
// deletes files. Message thread only.
class PresetManager
{
public:
    // Only remembers the folder: the caller creates it and calls scan().
    explicit PresetManager (const juce::File& presetFolder);

    // Rebuilds `presets` from the files directly inside `folder` whose names
    // end in ".kzrpreset" (any letter case), leaving out what cannot be read,
    // is too large or is not a preset. Sorted by name ignoring case, ties by
    // file name, so every scan of the same folder gives the same order. A
    // file left out says why in one log line ("KZR presets: "); the files
    // with strings that are not UTF-8 (read with U+FFFD, still listed) say so
    // in one line for the scan, counted and the first few named. Each only
    // once while the file stays as it is.
    void scan();

    // Reads one preset file, with its kept texts (Preset::keptTexts). On
    // failure returns false and leaves `preset` as it was.
    bool load (const juce::File& file, Preset& preset) const;

    // The file name (without extension) under which a preset called `name` is
    // stored: never empty, never hidden, no path separators or control characters.
    static juce::String makeSafeFileName (const juce::String& name);

    // True for names that a scan lists: anything ending in ".kzrpreset",
    // compared ignoring letter case.
    static bool isPresetFileName (const juce::String& fileName);

    juce::File folder;
    std::vector<PresetInfo> presets;

private:
    // Path to what the last scan said of that file, and the file's state then.
    std::map<juce::String, juce::String> told;
};
} // namespace kzr
