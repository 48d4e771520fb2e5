#include "instruments/SFZFiles.h"

#include "instruments/SoundFileAccess.h"
#include "instruments/Utf8Text.h"

#include <cstdlib>
#include <cstring>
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

Kind kindOf (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;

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
    if (file.getFullPathName().isEmpty())
        return nullptr;

    return SoundFileAccess::open (FileReference::forFile (file));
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

    // A link may lead to a name that is not UTF-8: the path itself then
    // stands for the file.
    if (auto* real = ::realpath (path.toRawUTF8(), nullptr))
    {
        const auto size = std::strlen (real);
        auto result = utf8::isWellFormed (real, size) ? juce::String::fromUTF8 (real, static_cast<int> (size)) : path;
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
