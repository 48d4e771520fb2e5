#include "instruments/SFZSampleLookup.h"

#include "instruments/SFZFiles.h"
#include "instruments/SFZParser.h"
#include "instruments/SoundFileAccess.h"

#include <vector>

namespace kzr
{
SFZSampleLookup::SFZSampleLookup (juce::File folder, std::int64_t& stepCount, std::int64_t most)
    : topFolder (std::move (folder))
    , steps (stepCount)
    , mostSteps (most)
{
}

bool SFZSampleLookup::spend (std::int64_t units)
{
    steps += units;
    return steps <= mostSteps;
}

const SFZSampleLookup::Answer& SFZSampleLookup::find (const SFZRegionSource& region, const juce::String& relative)
{
    Key key{region.treeUri, region.treeFolder, region.baseDirectory, region.defaultPath, relative};

    if (const auto known = answers.find (key); known != answers.end())
        return known->second;

    auto answer = region.treeUri.isEmpty() ? findPlain (region, relative) : findInTree (region, relative);
    return answers.emplace (std::move (key), std::move (answer)).first->second;
}

SFZSampleLookup::Answer SFZSampleLookup::findPlain (const SFZRegionSource& region, const juce::String& relative)
{
    const auto base =
        juce::File::isAbsolutePath (region.baseDirectory) ? juce::File (region.baseDirectory) : juce::File();
    const auto folder = region.defaultPath.isEmpty() ? base : sfzfiles::childOf (base, region.defaultPath);

    // Exact, then ignoring the case of the last name; with default_path,
    // then without it (without default_path both rounds would be one).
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

        if (take (exact) || take (caseInsensitiveMatch (exact)))
            break;
    }

    return answer;
}

juce::File SFZSampleLookup::caseInsensitiveMatch (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    const auto folder = file.getParentDirectory();
    const auto& index = folderIndex (folder);
    const auto match = index.find (file.getFileName().toLowerCase());

    if (match == index.end())
        return {};

    return juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (folder.getFullPathName()) +
                                                      match->second);
}

const SFZSampleLookup::FolderIndex& SFZSampleLookup::folderIndex (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (const auto known = folders.find (path); known != folders.end())
        return known->second;

    FolderIndex index;

    if (spend (1) && folder.isDirectory())
    {
        ++listings;

        sfzfiles::forEachFileIn (folder,
                                 [&] (const juce::String& name)
                                 {
                                     index.emplace (name.toLowerCase(), name);
                                     return spend (1);
                                 });
    }

    return folders.emplace (path, std::move (index)).first->second;
}

SFZSampleLookup::Answer SFZSampleLookup::findInTree (const SFZRegionSource& region, const juce::String& relative)
{
    Answer answer;
    auto* resolver = SoundFileAccess::resolverSlot().get();

    if (resolver == nullptr)
        return answer;

    auto resolve = [&] (const juce::String& path)
    {
        const auto treePath = SFZParser::normaliseTreePath (path);

        if (SFZParser::isEscapeMarker (treePath))
            return juce::String();

        return BookmarkResolver::walk (
            region.treeUri, treePath, [ this, resolver ](const juce::String& folderUri) -> const auto& {
                spend (1);
                return childIndex (*resolver, folderUri);
            });
    };

    juce::String uri;

    if (region.defaultPath.isNotEmpty())
        uri = resolve (region.treeFolder + "/" + region.defaultPath + "/" + relative);

    if (uri.isEmpty())
        uri = resolve (region.treeFolder + "/" + relative);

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
