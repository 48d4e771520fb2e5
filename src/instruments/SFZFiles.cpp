#include "instruments/SFZFiles.h"

#include "instruments/SoundFileAccess.h"

#include <cstdlib>
#include <sys/stat.h>

namespace kzr::sfzfiles
{
juce::File childOf (const juce::File& base, const juce::String& relativePath)
{
    if (juce::File::isAbsolutePath (relativePath))
        return juce::File (relativePath);

    if (base.getFullPathName().isEmpty())
        return {};

    return base.getChildFile (relativePath);
}

bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    struct stat info;
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return nullptr;

    return SoundFileAccess::open (FileReference::forFile (file));
}

juce::File findCaseInsensitive (const juce::File& file)
{
    const auto parent = file.getParentDirectory();

    if (file.getFullPathName().isEmpty() || !parent.isDirectory())
        return {};

    const auto wanted = file.getFileName().toLowerCase();

    for (const auto& entry : juce::RangedDirectoryIterator (parent, false, "*", juce::File::findFiles))
    {
        const auto candidate = entry.getFile();

        if (candidate.getFileName().toLowerCase() == wanted)
            return candidate;
    }

    return {};
}

std::unique_ptr<juce::InputStream> openTreeUri (BookmarkResolver& resolver, const juce::String& uri)
{
    if (uri.isEmpty())
        return nullptr;

    const juce::URL url (uri);

    if (url.isLocalFile() && !isRegularFile (url.getLocalFile()))
        return nullptr;

    return resolver.openStream (uri);
}

bool readText (juce::InputStream& stream, std::int64_t maxBytes, juce::String& text)
{
    const auto total = stream.getTotalLength();

    if (maxBytes < 0 || (total >= 0 && total - stream.getPosition() > maxBytes))
        return false;

    juce::MemoryOutputStream bytes;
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

    if (auto* real = ::realpath (path.toRawUTF8(), nullptr))
    {
        auto result = juce::String::fromUTF8 (real);
        std::free (real);
        return result;
    }

    return path;
}

juce::String identityOfUri (const juce::String& uri)
{
    const juce::URL url (uri);

    if (url.isLocalFile())
        return identityOfFile (url.getLocalFile());

    return uri;
}
} // namespace kzr::sfzfiles
