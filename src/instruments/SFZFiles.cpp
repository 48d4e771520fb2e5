#include "instruments/SFZFiles.h"

#include "instruments/SoundFileAccess.h"

#include <cstdlib>
#include <dirent.h>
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

void forEachFileIn (const juce::File& folder,
                    const std::function<bool (const juce::String& name, bool isFolder)>& visit)
{
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return;

    const auto prefix = juce::File::addTrailingSeparator (folder.getFullPathName());

    while (const auto* entry = ::readdir (dir))
    {
        const juce::String name (juce::CharPointer_UTF8 (entry->d_name));

        // As the toolkit lists: names of dots only are skipped, and an entry
        // is a folder when its status (links followed) has the folder bit.
        if (name.containsOnly ("."))
            continue;

        auto mode = (mode_t) DTTOIF (entry->d_type);

        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
        {
            struct stat info;
            mode = ::stat ((prefix + name).toRawUTF8(), &info) == 0 ? info.st_mode : 0;
        }

        if (!visit (name, (mode & S_IFDIR) != 0))
            break;
    }

    ::closedir (dir);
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
