#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The one way the program lists a folder. Linux takes any bytes in a name,
// and the toolkit's own listings turn bytes that are not UTF-8 into other
// characters: such an entry would be shown, stored or looked up under a name
// that names no file. Here each name is read as bytes and checked strictly; a
// valid one becomes text with its exact length, an invalid one is passed over
// and counted. One log line per folder names them (the first few, escaped as
// the log escapes bytes) and says how many; a rescan that passes over the
// same names says nothing again. Any thread but the audio thread.
namespace kzr::folderlisting
{
struct Entry
{
    juce::String name;
    // As the toolkit tells a folder: the status, links followed, has the
    // folder bit.
    bool isFolder = false;
};

// Calls `visit` with each entry of `folder` in the file system's order (names
// made only of dots left out) until `visit` says no. Reads an entry's status
// only when the folder does not give its kind (a link, an unknown kind).
// Returns how many names were passed over as not UTF-8.
int forEach (const juce::File& folder, const std::function<bool (const Entry&)>& visit);

// The entry `name` of `folder`. The toolkit's child rule would take a name
// that starts with "~" for a path from the home folder.
juce::File childFile (const juce::File& folder, const juce::String& name);

// Every file below `folder` (files of sub-folders where they are met, links
// followed but never into a folder already walked), until `visit` says no.
// Returns how many names were passed over as not UTF-8.
int forEachFileBelow (const juce::File& folder, const std::function<bool (const juce::File&)>& visit);
} // namespace kzr::folderlisting
