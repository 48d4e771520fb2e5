#include "instruments/FileReference.h"

namespace kzr
{
FileReference FileReference::forFile (const juce::File& file)
{
    FileReference ref;
    ref.path = file.getFullPathName();
    ref.fileName = file.getFileName();
    return ref;
}

bool FileReference::operator== (const FileReference& other) const
{
    return path == other.path && fileName == other.fileName && bookmark == other.bookmark
           && treeBookmark == other.treeBookmark;
}
} // namespace kzr
