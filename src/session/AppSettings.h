#pragma once

#include "session/JsonFile.h"
#include "session/SaveFailureLog.h"

#include <juce_core/juce_core.h>

namespace kzr
{
// The user's settings, kept in "settings.json": recently loaded sound files,
// folders to search for moved files, and a key-to-value map for the rest.
// Message thread only. Nothing is saved unless save() is called.
class AppSettings
{
public:
    explicit AppSettings (const juce::File& settingsFile);

    // Reads the file into the empty object. A file that exists but cannot be
    // used (not a regular file, too large, not JSON, or a list or the values
    // of another type) is moved aside ("settings.json.bad") and logged, so
    // that the next save does not destroy it; the settings then stay empty.
    // A string that is not UTF-8 costs only itself (one log line for the
    // file): a value is read with U+FFFD (holdsTextNotUtf8); a path of the
    // two lists is left out of them, a name so read naming no file. Each is
    // written back as it stood while it is unchanged, the list elements
    // after the list's own while the list has room.
    void load();

    // The stored value, unconverted, or defaultValue when the key is absent.
    juce::var getValue (const juce::String& key, const juce::var& defaultValue = {}) const;

    // The value is still the text read with U+FFFD from a string that was
    // not UTF-8 in the file: a path so read names no file of the user's.
    bool holdsTextNotUtf8 (const juce::String& key) const;

    // Replaces the key's value in place, or appends a new key. Does not save.
    void setValue (const juce::String& key, const juce::var& value);

    // Rewrites the whole file safely (the data folder is created first).
    // False when it could not be written; the old file is then untouched and
    // the failure logged (once while it fails for the same reason).
    bool save() const;

    // Puts an existing folder first in searchDirectories (once, at most 20).
    // Does not save.
    void addSearchDirectory (const juce::File& folder);

    const juce::File& getFile() const { return file; }

private:
    juce::File file;

public:
    juce::StringArray recentFiles;       // most recent first
    juce::StringArray searchDirectories; // most recently added first

private:
    juce::NamedValueSet values;
    // What was not UTF-8 in the file, as it stood: the two lists' elements
    // (left out of them) and the texts within "values".
    std::vector<juce::MemoryBlock> keptRecentFiles;
    std::vector<juce::MemoryBlock> keptSearchDirectories;
    jsonfile::KeptTexts keptValues;
    mutable SaveFailureLog saveFailures;

    JUCE_DECLARE_NON_COPYABLE (AppSettings)
};
} // namespace kzr
