#pragma once

#include "instruments/BookmarkResolver.h"

#include <memory>

// How SFZ texts reach the files they name (included texts and samples). Only
// regular files are ever opened: a path in a text must not make the loader
// block on a FIFO or a device. Loader thread.
namespace kzr::sfzfiles
{
// The toolkit's child-path rule (an absolute path stands for itself, leading
// ".." climbs), except that an empty base resolves nothing relative: it would
// otherwise stand for the root folder.
juce::File childOf (const juce::File& base, const juce::String& relativePath);

// What a path names, symbolic links followed: nothing, a regular file, or
// something else that is there (a folder, a FIFO, a device).
enum class Kind
{
    none,
    regular,
    other
};
Kind kindOf (const juce::File& file);

// True for an existing regular file (symbolic links followed).
bool isRegularFile (const juce::File& file);

// A stream on a regular file, or none.
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);

// A stream on a document URI through the resolver; a "file" URI must name a
// regular file.
std::unique_ptr<juce::InputStream> openTreeUri (BookmarkResolver& resolver, const juce::String& uri);

// Reads the whole stream as text (byte-order marks honoured), when it holds
// at most `maxBytes` bytes; false otherwise, having read at most one byte
// more, so that a huge file is never read whole.
bool readText (juce::InputStream& stream, std::int64_t maxBytes, juce::String& text);

// A name that is equal for two spellings of one file (its device and inode;
// "file" URIs as their local file), used to notice include cycles.
juce::String identityOfFile (const juce::File& file);
juce::String identityOfUri (const juce::String& uri);
} // namespace kzr::sfzfiles
