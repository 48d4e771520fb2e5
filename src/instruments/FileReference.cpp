/*
 * Builds file references from local files, compares them, checks whether they can be stored, and
 * supplies the fixed message for a name that cannot be stored.
 */
#include "instruments/FileReference.h"

#include "instruments/Utf8Text.h"

namespace kzr
{
FileReference FileReference::forFile (const juce::File& file)
{
    FileReference ref;
    // Only the path and the file name are set; both bookmark fields keep their defaults.
    ref.path = file.getFullPathName();
    ref.fileName = file.getFileName();
    return ref;
}

bool FileReference::operator== (const FileReference& other) const
{
    // All four fields must match, so the same path with a different bookmark counts as a different
    // reference.
    return path == other.path && fileName == other.fileName && bookmark == other.bookmark &&
           treeBookmark == other.treeBookmark;
}

bool FileReference::isStorable() const
{
    // A reference can be stored only when every field is well-formed UTF-8.
    return utf8::isWellFormed (path) && utf8::isWellFormed (fileName) && utf8::isWellFormed (bookmark) &&
           utf8::isWellFormed (treeBookmark);
}

const juce::String& unstorableNameText()
{
    // A function-local static, built from UTF-8 bytes once on the first call.
    static const auto text = juce::String::fromUTF8 (
        "O nome do arquivo (ou de uma pasta acima dele) n\xc3\xa3o est\xc3\xa1 em UTF-8 e n\xc3\xa3o pode ser "
        "guardado como est\xc3\xa1. Renomeie-o e tente de novo.");
    return text;
}
} // namespace kzr
