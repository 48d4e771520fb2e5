#pragma once

#include <juce_core/juce_core.h>

namespace kzr
{
// Identity of a sound file: its local path, a document URI, or both.
// A plain value, copied freely.
struct FileReference
{
    juce::String path;         // absolute local path; may be empty
    juce::String fileName;     // display name with extension
    juce::String bookmark;     // document URI; empty for plain local files
    juce::String treeBookmark; // URI of an imported folder tree; carried along only

    static FileReference forFile (const juce::File& file);

    // True when the reference names a file by its path or its bookmark.
    bool namesAFile() const { return path.isNotEmpty() || bookmark.isNotEmpty(); }

    // True when every text of it is well-formed UTF-8, the only kind the
    // program's JSON files keep as it is: any other name would come back from
    // them as another name, of a file nobody has.
    bool isStorable() const;

    bool operator== (const FileReference& other) const;
    bool operator!= (const FileReference& other) const { return !(*this == other); }
};

// Why a file whose reference is not storable is refused: for the screens and
// the log.
const juce::String& unstorableNameText();
} // namespace kzr
