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

    bool operator== (const FileReference& other) const;
    bool operator!= (const FileReference& other) const { return ! (*this == other); }
};
} // namespace kzr
