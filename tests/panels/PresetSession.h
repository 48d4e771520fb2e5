#pragma once

#include "session/JsonFile.h"
#include "session/Preset.h"
#include "support/SessionRig.h"

namespace kzr::test
{
// A session over a fresh preset folder, built as start-up builds it.
struct PresetSession : SessionRig
{
    // Writes a preset called `name` as "<fileName>" (default: "<name>.kzrpreset")
    // and returns its file; the folder is not rescanned.
    juce::File writePreset (const juce::String& name, juce::String fileName = {},
                            const juce::String& description = {}) const
    {
        if (fileName.isEmpty())
            fileName = name + ".kzrpreset";

        Preset preset;
        preset.name = name;
        preset.description = description;
        const auto file = presets.folder.getChildFile (fileName);
        jsonfile::write (file, preset.toVar());
        return file;
    }

    // "Preset 001" .. in list order.
    void writeNumberedPresets (int count) const
    {
        for (int i = 1; i <= count; ++i)
            writePreset ("Preset " + juce::String (i).paddedLeft ('0', 3));
    }

    // The names of the files in the preset folder, sorted.
    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (presets.folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }
};
} // namespace kzr::test
