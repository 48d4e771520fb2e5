#pragma once

#include <juce_core/juce_core.h>

namespace kzr
{
class PresetManager;
}

// File operations on the preset folder that only the preset screens perform.
// Message thread.
namespace kzr::presetfiles
{
// True when both name one file: equal paths, or two existing paths on the same
// device and inode (a case-insensitive mount, a link). Paths that differ only
// in letter case are two files on an ordinary Linux disk.
bool sameFile (const juce::File& a, const juce::File& b);

// Gives the preset in `file` a new name (trimmed) and stores it under the file
// name that name makes in the preset folder, then rescans the folder. Passes
// over, touching nothing, a blank name, a file that cannot be read as a preset
// and a target that another preset file already holds. The old file is
// deleted only after the new one was written completely. Fails only when the
// new file could not be written (logged; the result says why, in Portuguese):
// then nothing on the disk changed.
juce::Result rename (PresetManager& presets, const juce::File& file, const juce::String& newName);

// The line a name sheet shows under its fields when writing failed, for the
// reason a failed write gives ("disco cheio", ...).
juce::String saveFailedText (const juce::String& reason);
juce::String renameFailedText (const juce::String& reason);

// Deletes `file` for good (not to the trash) when it lies inside the preset
// folder, then rescans the folder; anything elsewhere stays. True when deleted.
bool remove (PresetManager& presets, const juce::File& file);
} // namespace kzr::presetfiles
