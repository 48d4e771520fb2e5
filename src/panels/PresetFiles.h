#pragma once

#include <juce_core/juce_core.h>

namespace kzr
{
class PresetManager;
class SessionController;
} // namespace kzr

// File operations on the preset folder that only the preset screens perform.
// Message thread.
namespace kzr::presetfiles
{
// True when both name one file: equal paths, or two existing paths on the same
// device and inode (a case-insensitive mount, a link). Paths that differ only
// in letter case are two files on an ordinary Linux disk.
bool sameFile (const juce::File& a, const juce::File& b);

// The file a preset called `name` is stored in: the preset folder's child
// named after the name's safe file name. Names that differ only in characters
// a file name cannot hold ("Piano: Live", "Piano Live") share one file.
juce::File fileFor (const PresetManager& presets, const juce::String& name);

// The preset that saving the session under `name` would replace, as the list
// shows it (its stored name, else its file name): the file the name maps to
// when one exists. Empty when nothing else is replaced: no such file, or
// `ownFile`, the session's own preset file (SessionController::getOwnPresetFile),
// while it holds that very name (trimmed), which a save replaces without
// asking. A blank name is never saved.
juce::String presetReplacedBy (const PresetManager& presets, const juce::File& ownFile, const juce::String& name);

// Gives the preset in `file` a new name (trimmed) and stores it under the file
// name that name makes in the session's preset folder, then rescans the
// folder and tells the session (its own file follows). Passes over, touching
// nothing, a blank name and a file that cannot be read as a preset. The
// session follows only its own file (SessionController::getOwnPresetFile). Never
// replaces another preset file: a target that one holds fails with
// takenNameText. The old file is deleted only after the new one was written
// completely. A write that fails is logged; then nothing on the disk changed.
// An old file that cannot be deleted is logged and fails with
// oldFileKeptText; then both files stay and the session is not told.
// A failure's message is the line to show under the name field.
juce::Result rename (SessionController& session, const juce::File& file, const juce::String& newName);

// The line a name sheet shows under its fields when writing failed, for the
// reason a failed write gives ("disco cheio", ...).
juce::String saveFailedText (const juce::String& reason);
juce::String renameFailedText (const juce::String& reason);
// The same for a deletion that failed, shown on the presets sheet.
juce::String removeFailedText (const juce::String& reason);
// A rename that wrote the new file but could not delete the old one.
juce::String oldFileKeptText (const juce::String& reason);
// A rename to a name whose file another preset holds.
juce::String takenNameText();

// Deletes `file` for good (not to the trash) when it lies inside the session's
// preset folder, then rescans the folder and tells the session (its own file
// is forgotten); anything elsewhere stays. A file that was not deleted
// (outside the folder, or the disk refused) fails with the reason, logged as
// a "KZR erro:" line.
juce::Result remove (SessionController& session, const juce::File& file);
} // namespace kzr::presetfiles
