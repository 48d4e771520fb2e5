#include "instruments/SFZSampleLookup.h"

#include "instruments/FolderListing.h"
#include "instruments/SFZFiles.h"
#include "instruments/SFZParser.h"
#include "instruments/SoundFileAccess.h"

#include <climits>
#include <vector>

namespace kzr
{
SFZSampleLookup::SFZSampleLookup (juce::File folder, std::int64_t most)
    : topFolder (std::move (folder))
    , mostSteps (most)
{
}

juce::File SFZSampleLookup::topFolderOf (const SFZDocument& document)
{
    return document.file.getFullPathName().isNotEmpty() ? document.file.getParentDirectory() : juce::File();
}

bool SFZSampleLookup::spend (std::int64_t units)
{
    stepCount += units;
    return stepCount <= mostSteps;
}

const SFZSampleLookup::Answer& SFZSampleLookup::find (const SFZRegionSource& region, const juce::String& relative)
{
    Key key{region.treeUri, region.treeFolder, region.baseDirectory, region.defaultPath, relative};

    if (const auto known = answers.find (key); known != answers.end())
        return known->second;

    auto answer = region.treeUri.isEmpty() ? findPlain (region, relative) : findTreeSample (region, relative);
    return answers.emplace (std::move (key), std::move (answer)).first->second;
}

SFZSampleLookup::Answer SFZSampleLookup::findPlain (const SFZRegionSource& region, const juce::String& relative)
{
    const auto base =
        juce::File::isAbsolutePath (region.baseDirectory) ? juce::File (region.baseDirectory) : juce::File();
    const auto folder = region.defaultPath.isEmpty() ? base : sfzfiles::childOf (base, region.defaultPath);

    // Exact, then part by part ignoring case; with default_path, then
    // without it (without default_path both rounds would be one).
    // Last, the top-level file's folder: libraries that keep their
    // shared definitions in an included file name samples from there.
    std::vector<juce::File> starts{folder};

    if (region.defaultPath.isNotEmpty())
        starts.push_back (base);

    if (topFolder.getFullPathName().isNotEmpty() && topFolder != base)
        starts.push_back (topFolder);

    Answer answer;

    // True when `candidate` is the sample.
    auto take = [this, &answer] (const juce::File& candidate)
    {
        if (candidate.getFullPathName().isEmpty())
            return false;

        spend (1);
        const auto kind = sfzfiles::kindOf (candidate);

        if (kind == sfzfiles::Kind::other)
            answer.outcome = Outcome::notRegularFile;

        if (kind != sfzfiles::Kind::regular)
            return false;

        answer.outcome = Outcome::found;
        answer.identity = candidate.getFullPathName();
        answer.name = candidate.getFileName();
        return true;
    };

    for (const auto& start : starts)
    {
        const auto exact = sfzfiles::childOf (start, relative);

        if (take (exact) || take (onDisk (exact)))
            break;
    }

    return answer;
}

juce::File SFZSampleLookup::findText (const juce::File& folder, const juce::String& path)
{
    const auto exact = sfzfiles::childOf (folder, path);

    if (exact.getFullPathName().isEmpty())
        return {};

    spend (1);

    if (sfzfiles::isRegularFile (exact))
        return exact;

    const auto other = onDisk (exact);

    if (other.getFullPathName().isEmpty())
        return {};

    spend (1);
    return sfzfiles::isRegularFile (other) ? other : juce::File();
}

juce::File SFZSampleLookup::onDisk (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    const auto written = file.getParentDirectory().getFullPathName();
    const auto folder = folderOnDisk (written);

    if (folder.isEmpty())
        return {};

    const auto name = file.getFileName();
    const auto prefix = juce::File::addTrailingSeparator (folder);

    // Exact names win. In the folder as written the exact name was tried
    // already; there the first file of the name ignoring case in listing
    // order is taken.
    if (folder != written)
    {
        spend (1);

        if (const juce::File exact (prefix + name); exact.existsAsFile())
            return exact;
    }

    const auto& index = folderIndex (folder);
    const auto match = index.files.find (name.toLowerCase());

    if (match == index.files.end())
        return {};

    return juce::File::createFileWithoutCheckingPath (prefix + match->second);
}

juce::String SFZSampleLookup::folderOnDisk (const juce::String& path)
{
    // No folder of a longer path can be reached; climbing it would only
    // copy it part by part.
    if (path.isEmpty() || path.getNumBytesAsUTF8() >= PATH_MAX)
        return {};

    // Climb to the nearest folder that is known or there as written, then
    // come back down, each missing part matched in the folder found above it.
    std::vector<juce::String> climbed{path};
    juce::String found;
    bool known = false;

    for (;;)
    {
        const auto& current = climbed.back();

        if (const auto cached = foldersOnDisk.find (current); cached != foldersOnDisk.end())
        {
            found = cached->second;
            known = true;
            break;
        }

        if (!spend (1))
            break;

        if (juce::File (current).isDirectory())
        {
            found = current;
            break;
        }

        const auto parent = juce::File (current).getParentDirectory().getFullPathName();

        if (parent.isEmpty() || parent == current)
            break;

        climbed.push_back (parent);
    }

    if (!known)
        foldersOnDisk.emplace (climbed.back(), found);

    for (auto i = climbed.size() - 1; i-- > 0;)
    {
        if (found.isNotEmpty())
            found = childFolder (found, juce::File (climbed[i]).getFileName(), found != climbed[i + 1]);

        foldersOnDisk.emplace (climbed[i], found);
    }

    return found;
}

juce::String SFZSampleLookup::childFolder (const juce::String& folder, const juce::String& name, bool tryExactName)
{
    const auto prefix = juce::File::addTrailingSeparator (folder);

    // In the folder as written the exact name is known not to be a folder.
    if (tryExactName)
    {
        spend (1);

        if (juce::File (prefix + name).isDirectory())
            return prefix + name;
    }

    const auto& index = folderIndex (folder);
    const auto match = index.folders.find (name.toLowerCase());
    return match != index.folders.end() ? prefix + match->second : juce::String();
}

const SFZSampleLookup::FolderIndex& SFZSampleLookup::folderIndex (const juce::String& folder)
{
    if (const auto known = folders.find (folder); known != folders.end())
        return known->second;

    FolderIndex index;

    if (spend (1) && juce::File (folder).isDirectory())
    {
        ++listings;

        folderlisting::forEach (juce::File (folder),
                                [&] (const folderlisting::Entry& entry)
                                {
                                    (entry.isFolder ? index.folders : index.files)
                                        .emplace (entry.name.toLowerCase(), entry.name);
                                    return spend (1);
                                });
    }

    return folders.emplace (folder, std::move (index)).first->second;
}

juce::String SFZSampleLookup::findInTree (const juce::String& treeUri, const juce::String& treePath)
{
    auto* resolver = SoundFileAccess::resolverSlot().get();
    return resolver != nullptr ? walkTree (*resolver, treeUri, treePath) : juce::String();
}

juce::String SFZSampleLookup::walkTree (BookmarkResolver& resolver, const juce::String& treeUri,
                                        const juce::String& path)
{
    const auto treePath = SFZParser::normaliseTreePath (path);

    if (SFZParser::isEscapeMarker (treePath))
        return {};

    return BookmarkResolver::walk (
        treeUri, treePath, [ this, &resolver ](const juce::String& folderUri) -> const auto& {
            spend (1);
            return childIndex (resolver, folderUri);
        },
        BookmarkResolver::FolderCase::ignoredWhenMissing);
}

SFZSampleLookup::Answer SFZSampleLookup::findTreeSample (const SFZRegionSource& region, const juce::String& relative)
{
    Answer answer;
    auto* resolver = SoundFileAccess::resolverSlot().get();

    if (resolver == nullptr)
        return answer;

    juce::String uri;

    if (region.defaultPath.isNotEmpty())
        uri = walkTree (*resolver, region.treeUri, region.treeFolder + "/" + region.defaultPath + "/" + relative);

    if (uri.isEmpty())
        uri = walkTree (*resolver, region.treeUri, region.treeFolder + "/" + relative);

    if (uri.isEmpty())
        return answer;

    // Only regular files are read; a "file" URI naming anything else is
    // there, but no sample.
    if (const juce::URL url (uri); url.isLocalFile())
    {
        spend (1);

        if (const auto kind = sfzfiles::kindOf (url.getLocalFile()); kind != sfzfiles::Kind::regular)
        {
            answer.outcome = kind == sfzfiles::Kind::other ? Outcome::notRegularFile : Outcome::missing;
            return answer;
        }
    }

    answer.outcome = Outcome::found;
    answer.identity = uri;
    answer.name = relative.fromLastOccurrenceOf ("/", false, false);
    answer.inTree = true;
    return answer;
}

const BookmarkResolver::ChildIndex& SFZSampleLookup::childIndex (BookmarkResolver& resolver,
                                                                 const juce::String& folderUri)
{
    if (const auto known = treeFolders.find (folderUri); known != treeFolders.end())
        return known->second;

    // A child listed through the resolver costs about four of the other
    // steps: its status is read twice and its URI built.
    ++listings;
    auto children = resolver.listChildren (folderUri);
    spend (4 * (std::int64_t) children.size());
    return treeFolders.emplace (folderUri, BookmarkResolver::ChildIndex (std::move (children))).first->second;
}

std::unique_ptr<juce::InputStream> SFZSampleLookup::open (const Answer& answer) const
{
    if (answer.outcome != Outcome::found)
        return nullptr;

    if (!answer.inTree)
        return sfzfiles::openRegularFile (juce::File (answer.identity));

    auto* resolver = SoundFileAccess::resolverSlot().get();
    return resolver != nullptr ? sfzfiles::openTreeUri (*resolver, answer.identity) : nullptr;
}
} // namespace kzr
