/*
 * Reaches sound files by their local path through stat and FileInputStream, and otherwise through
 * the process-wide BookmarkResolver kept in resolverSlot. A reference is read from its bookmark
 * only when it has one and its path is not a usable non-folder entry. Size, modification time and
 * opening follow that choice. exists and getDisplayName try the local side first and fall back to
 * the resolver. describeStorage turns a content URI's authority into a label for messages.
 */
#include "instruments/SoundFileAccess.h"

#include <sys/stat.h>

namespace kzr
{
namespace
{
    // This is null until a resolver is installed. Every caller here checks for null and then
    // answers as it would for a missing file.
    BookmarkResolver* resolver() { return SoundFileAccess::resolverSlot().get(); }

    bool statPath (const juce::String& path, struct stat& info)
    {
        return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0;
    }

    bool readsFromBookmark (const FileReference& ref)
    {
        // A path that still stats as a non-folder wins over the bookmark, so a reference holding
        // both reads locally while that file is there.
        return ref.bookmark.isNotEmpty() && ! SoundFileAccess::isPathUsable (ref.path);
    }

    // Cloud and device document providers, by the authority of a
    // "content://" URI. None of them arise from this platform's choosers.
    struct ProviderLabel
    {
        const char* authorityPrefix;
        const char* label;
    };

    const ProviderLabel cloudProviders[] = {
        { "com.google.android.apps.docs.storage", "Google Drive" },
        { "com.microsoft.skydrive.content", "OneDrive" },
        { "com.dropbox.product.android.dbapp.document_provider", "Dropbox" },
        { "com.box.android.documents", "Box" },
        { "mega.privacy.android.app", "MEGA" },
    };

    const char* const externalStorageAuthority = "com.android.externalstorage.documents";
    const char* const downloadsAuthority = "com.android.providers.downloads.documents";
} // namespace

namespace fileinfo
{
    std::int64_t modifiedMs (const juce::String& path)
    {
        struct stat info;

        if (! statPath (path, info))
            return 0;

        // Seconds and nanoseconds are combined into milliseconds by truncation: tv_sec 10 with
        // tv_nsec 999999999 gives 10999.
        return static_cast<std::int64_t> (info.st_mtim.tv_sec) * 1000
               + static_cast<std::int64_t> (info.st_mtim.tv_nsec) / 1000000;
    }

    std::int64_t sizeBytes (const juce::String& path)
    {
        struct stat info;
        return statPath (path, info) ? static_cast<std::int64_t> (info.st_size) : 0;
    }
} // namespace fileinfo

std::unique_ptr<BookmarkResolver>& SoundFileAccess::resolverSlot()
{
    static std::unique_ptr<BookmarkResolver> slot;
    return slot;
}

bool SoundFileAccess::isPathUsable (const juce::String& path)
{
    struct stat info;
    // stat follows symbolic links. A FIFO or a device counts as usable here, unlike in open, which
    // takes only regular files.
    return statPath (path, info) && ! S_ISDIR (info.st_mode);
}

bool SoundFileAccess::usesBookmark (const FileReference& ref) { return readsFromBookmark (ref); }

bool SoundFileAccess::exists (const FileReference& ref)
{
    if (isPathUsable (ref.path))
        return true;

    if (auto* r = resolver(); r != nullptr && ref.bookmark.isNotEmpty())
        return r->getInfo (ref.bookmark).exists;

    return false;
}

juce::String SoundFileAccess::getDisplayName (const FileReference& ref)
{
    if (ref.fileName.isNotEmpty())
        return ref.fileName;

    // This is the part after the last slash. A path without a slash is returned whole.
    if (ref.path.isNotEmpty())
        return ref.path.fromLastOccurrenceOf ("/", false, false);

    if (auto* r = resolver(); r != nullptr && ref.bookmark.isNotEmpty())
        return r->getInfo (ref.bookmark).name;

    return {};
}

std::int64_t SoundFileAccess::getSize (const FileReference& ref)
{
    if (readsFromBookmark (ref))
    {
        auto* r = resolver();
        // With no resolver installed, the size is 0, the same as for a missing file.
        return r != nullptr ? r->getInfo (ref.bookmark).sizeBytes : 0;
    }

    return fileinfo::sizeBytes (ref.path);
}

std::int64_t SoundFileAccess::getModifiedMs (const FileReference& ref)
{
    if (readsFromBookmark (ref))
    {
        auto* r = resolver();
        return r != nullptr ? r->getInfo (ref.bookmark).modifiedMs : 0;
    }

    return fileinfo::modifiedMs (ref.path);
}

std::unique_ptr<juce::InputStream> SoundFileAccess::open (const FileReference& ref)
{
    if (readsFromBookmark (ref))
    {
        auto* r = resolver();
        return r != nullptr ? r->openStream (ref.bookmark) : nullptr;
    }

    // Only regular files: opening a FIFO or a device would block the caller.
    struct stat info;

    if (! statPath (ref.path, info) || ! S_ISREG (info.st_mode))
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (juce::File (ref.path));

    if (stream->failedToOpen())
        return nullptr;

    return stream;
}

juce::String SoundFileAccess::describeStorage (const FileReference& ref)
{
    const auto local = juce::String::fromUTF8 ("este computador");

    // No bookmark, or a usable local path, gives the local label, which matches where
    // readsFromBookmark would read from.
    if (ref.bookmark.isEmpty() || isPathUsable (ref.path))
        return local;

    if (! ref.bookmark.startsWith ("content://"))
        return {};

    auto authority = ref.bookmark.substring (10).upToFirstOccurrenceOf ("/", false, false);

    if (authority.isEmpty())
        return {};

    // Authorities are matched by prefix, and the first entry in table order wins.
    for (const auto& provider : cloudProviders)
        if (authority.startsWith (provider.authorityPrefix))
            return provider.label;

    if (authority == externalStorageAuthority)
        return ref.bookmark.contains ("primary") ? juce::String ("aparelho")
                                                 : juce::String::fromUTF8 ("cart\xc3\xa3o de mem\xc3\xb3ria");

    if (authority == downloadsAuthority)
        return "Downloads do aparelho";

    // Bookmarks that are not content URIs, and unknown authorities, give an empty string.
    return {};
}
} // namespace kzr
