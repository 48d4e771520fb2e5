/*
 * Finds files below folder URIs by walking a relative path one part at a time against indexed
 * folder listings, and serves "file" URLs on this platform. walk splits the path on either slash,
 * drops blank parts, skips ".", refuses "..", and asks childrenOf for each folder's index in turn.
 * resolveChild provides listings through listChildren and keeps only the most recent one.
 * ChildIndex builds exact and upper-cased name maps once per listing, so each match is a hash
 * lookup. DocumentBookmarkResolver turns URIs into local files for info, streams, descriptors and
 * listings.
 */
#include "instruments/BookmarkResolver.h"

#include "instruments/FolderListing.h"
#include "instruments/SoundFileAccess.h"

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kzr
{
namespace
{
    const char* const directoryMimeType = "vnd.android.document/directory";

    // On this platform a document URI is a "file" URL; anything else names nothing.
    std::optional<juce::File> localFileOf (const juce::String& uri)
    {
        if (uri.isEmpty())
            return std::nullopt;

        juce::URL url (uri);

        if (url.getScheme() != "file")
            return std::nullopt;

        auto file = url.getLocalFile();

        if (file.getFullPathName().isEmpty())
            return std::nullopt;

        return file;
    }

    juce::String mimeTypeOf (const juce::File& file)
    {
        return file.isDirectory() ? juce::String (directoryMimeType) : juce::String();
    }

    juce::String quotedPrefix (const juce::String& uri)
    {
        // Only the first 110 characters are quoted, so log lines stay short.
        return "\"" + uri.substring (0, 110) + "\"";
    }
} // namespace

juce::String BookmarkResolver::resolveChild (const juce::String& parentUri, const juce::String& relativePath)
{
    // Holds one folder's index at a time. Each emplace replaces the previous folder's index, which
    // the walk no longer uses.
    std::optional<ChildIndex> children;

    return walk (parentUri, relativePath,
                 [this, &children] (const juce::String& folderUri) -> const ChildIndex&
                 { return children.emplace (listChildren (folderUri)); });
}

juce::String BookmarkResolver::walk (const juce::String& parentUri, const juce::String& relativePath,
                                     const ChildrenOf& childrenOf, FolderCase folders)
{
    juce::StringArray parts;
    parts.addTokens (relativePath.replaceCharacter ('\\', '/'), "/", "");

    // Removing from the back keeps the indices of unvisited parts valid. "a//b/ " becomes the two
    // parts "a" and "b".
    for (int i = parts.size(); --i >= 0;)
        if (parts[i].trim().isEmpty())
            parts.remove (i);

    // A path with no parts resolves to the parent itself.
    if (parts.isEmpty())
        return parentUri;

    auto current = parentUri;

    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& part = parts[i];

        if (part == ".")
            continue;

        if (part == "..")
            return {};

        // isLast counts "." parts too, so in "x/." the part "x" is an inner part and must be a
        // folder.
        const auto* found = childrenOf (current).match (part, i == parts.size() - 1, folders);

        if (found == nullptr)
            return {};

        current = found->uri;
    }

    return current;
}

BookmarkResolver::ChildIndex::ChildIndex (std::vector<Child> listed)
    : children (std::move (listed))
{
    // Equal ignoring case is equal in upper case, letter by letter, as the
    // toolkit compares.
    for (size_t i = 0; i < children.size(); ++i)
    {
        const auto& child = children[i];
        // emplace keeps the first child with a given name, while operator[] below overwrites, so
        // the case-ignoring maps end up with the last match.
        firstNamed.emplace (child.name, i);

        const auto upper = child.name.toUpperCase();

        if (child.isDirectory)
        {
            firstFolderNamed.emplace (child.name, i);
            lastFolderNamedIgnoringCase[upper] = i;
        }

        lastNamedIgnoringCase[upper] = i;
    }
}

const BookmarkResolver::Child* BookmarkResolver::ChildIndex::match (const juce::String& part, bool isLast,
                                                                    FolderCase folders) const
{
    if (!isLast)
    {
        if (const auto folder = firstFolderNamed.find (part); folder != firstFolderNamed.end())
            return &children[folder->second];

        if (folders == FolderCase::exact)
            return nullptr;

        const auto other = lastFolderNamedIgnoringCase.find (part.toUpperCase());
        return other != lastFolderNamedIgnoringCase.end() ? &children[other->second] : nullptr;
    }

    // The last part may name a file or a folder.
    if (const auto exact = firstNamed.find (part); exact != firstNamed.end())
        return &children[exact->second];

    const auto other = lastNamedIgnoringCase.find (part.toUpperCase());
    return other != lastNamedIgnoringCase.end() ? &children[other->second] : nullptr;
}

BookmarkResolver::Info DocumentBookmarkResolver::getInfo (const juce::String& uri)
{
    Info info;
    auto file = localFileOf (uri);

    if (!file)
        return info;

    info.exists = file->exists();
    info.isDirectory = mimeTypeOf (*file) == directoryMimeType;
    // The name is filled in even when the file does not exist. Size and modification time are read
    // only for an existing non-directory.
    info.name = file->getFileName();

    if (info.exists && !info.isDirectory)
    {
        info.sizeBytes = fileinfo::sizeBytes (file->getFullPathName());
        info.modifiedMs = fileinfo::modifiedMs (file->getFullPathName());
    }

    return info;
}

std::unique_ptr<juce::InputStream> DocumentBookmarkResolver::openStream (const juce::String& uri)
{
    auto file = localFileOf (uri);

    if (!file)
        return nullptr;

    return SoundFileAccess::open (FileReference::forFile (*file));
}

int DocumentBookmarkResolver::openFileDescriptor (const juce::String& uri)
{
    juce::URL url (uri);

    if (url.getScheme() == "file")
    {
        auto file = url.getLocalFile();

        // Only an existing regular file is opened. O_CLOEXEC keeps the descriptor from passing to
        // processes started with exec.
        if (file.existsAsFile())
            return ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

        // Logs the quoted URI prefix and returns -1 when the URL names no existing regular file.
        juce::Logger::writeToLog ("KZR fd: nem documento nem arquivo -> " + quotedPrefix (uri));
        return -1;
    }

    // Any scheme other than "file" is logged and gives -1.
    juce::Logger::writeToLog ("KZR fd: sem rota -> " + quotedPrefix (uri));
    return -1;
}

std::vector<BookmarkResolver::Child> DocumentBookmarkResolver::listChildren (const juce::String& uri)
{
    std::vector<Child> children;
    auto folder = localFileOf (uri);

    // A missing URI or a non-folder gives an empty list, so the walk finds no match there.
    if (!folder || !folder->isDirectory())
        return children;

    // Directory order as the file system gives it; hidden entries included.
    folderlisting::forEach (*folder,
                            [&] (const folderlisting::Entry& entry)
                            {
                                const auto file = folderlisting::childFile (*folder, entry.name);
                                // Each child's URI is made from its local file, so it passes
                                // through localFileOf again on the next step of the walk.
                                children.push_back ({entry.name, juce::URL (file).toString (true), entry.isFolder});
                                return true;
                            });

    return children;
}
} // namespace kzr
