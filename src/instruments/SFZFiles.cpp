/*
 * Helpers by which SFZ loading resolves paths and checks what they name with stat, following
 * links. They open streams on files and document URIs, read a text only when it fits a byte limit,
 * and name a file by device and inode, so two spellings of it compare equal.
 */
#include "instruments/SFZFiles.h"

#include "instruments/SoundFileAccess.h"
#include <sys/stat.h>

namespace kzr::sfzfiles
{
juce::File childOf (const juce::File& base, const juce::String& relativePath)
{
    // An absolute path stands for itself even when the base is empty.
    if (juce::File::isAbsolutePath (relativePath))
        return juce::File (relativePath);

    if (base.getFullPathName().isEmpty())
        return {};

    return base.getChildFile (relativePath);
}

Kind kindOf (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;

    // stat follows symbolic links, and a failed call reads as nothing there.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return Kind::none;

    return S_ISREG (info.st_mode) ? Kind::regular : Kind::other;
}

bool isRegularFile (const juce::File& file)
{
    return kindOf (file) == Kind::regular;
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    // An empty path yields no stream.
    if (file.getFullPathName().isEmpty())
        return nullptr;

    return SoundFileAccess::open (FileReference::forFile (file));
}

std::unique_ptr<juce::InputStream> openTreeUri (BookmarkResolver& resolver, const juce::String& uri)
{
    if (uri.isEmpty())
        return nullptr;

    const juce::URL url (uri);

    // Only "file" URIs are checked for a regular file; any other URI goes to the resolver as
    // given.
    if (url.isLocalFile() && !isRegularFile (url.getLocalFile()))
        return nullptr;

    return resolver.openStream (uri);
}

bool readText (juce::InputStream& stream, std::int64_t maxBytes, juce::String& text)
{
    const auto total = stream.getTotalLength();

    // A known length decides at once. For example, with maxBytes at 100 and 150 bytes left, false
    // comes back before any read. An unknown length (negative) goes on to the bounded read.
    if (maxBytes < 0 || (total >= 0 && total - stream.getPosition() > maxBytes))
        return false;

    juce::MemoryOutputStream bytes;
    // Reading one byte past the limit is what shows a stream is too long: 101 bytes read with
    // maxBytes at 100 give false.
    bytes.writeFromInputStream (stream, maxBytes + 1);

    if ((std::int64_t) bytes.getDataSize() > maxBytes)
        return false;

    text = bytes.toString();
    return true;
}

juce::String identityOfFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return {};

    // The device and inode: one status read, however deep the path and
    // whatever links it passes (resolving the path itself would read a
    // status for each of its folders).
    struct stat info;

    if (::stat (path.toRawUTF8(), &info) == 0)
        return juce::String ((juce::uint64) info.st_dev) + ":" + juce::String ((juce::uint64) info.st_ino);

    // When stat fails, the path itself is the identity, so two spellings of such a file differ.
    return path;
}

juce::String identityOfUri (const juce::String& uri)
{
    const juce::URL url (uri);

    if (url.isLocalFile())
        return identityOfFile (url.getLocalFile());

    // Any other URI is its own identity.
    return uri;
}
} // namespace kzr::sfzfiles
