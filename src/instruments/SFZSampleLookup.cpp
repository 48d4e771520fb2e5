/*
 * Resolves the sample and include paths an SFZ instrument names to files, on the local file system
 * or inside a tree reached through a BookmarkResolver, and charges each system call and each byte
 * it handles to a step budget. find caches whole answers by key; findPlain tries the exact path
 * and then a case-insensitive walk (onDisk) from each start folder, and findText does the same for
 * included texts. Folders met on disk are kept as nodes in `folders`, with the root at index 0.
 * Each node has an index of its listing, built when first needed and keyed by lower-cased name.
 * Costs add up in stepCount against mostSteps, and the searches check pastLimit between attempts.
 */
#include "instruments/SFZSampleLookup.h"

#include "instruments/FolderListing.h"
#include "instruments/Limits.h"
#include "instruments/SFZFiles.h"
#include "instruments/SFZParser.h"
#include "instruments/SoundFileAccess.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace kzr
{
namespace
{
    std::int64_t bytesOf (const juce::String& text)
    {
        // Cost is measured in UTF-8 bytes, not characters.
        return (std::int64_t) text.getNumBytesAsUTF8();
    }

    bool isFolder (const std::string& path)
    {
        struct stat info;
        // stat follows symbolic links, so a link to a folder counts as a folder; any stat failure
        // reads as no folder.
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    // `folder` (a path from the root, "/" for the root) and `name` joined.
    std::string childPath (const std::string& folder, const juce::String& name)
    {
        auto path = folder;

        // A separator is added only when missing, so the root "/" and "a" give "/a", not "//a".
        if (path.empty() || path.back() != '/')
            path += '/';

        return path.append (name.toRawUTF8());
    }
} // namespace

size_t SFZSampleLookup::ChildKeyHash::operator() (const ChildKey& key) const
{
    // The parent node index is mixed into the hash, so one name under different parents hashes
    // apart.
    return std::hash<juce::String>() (key.name) * 31u + (size_t) key.parent;
}

bool SFZSampleLookup::Key::operator== (const Key& other) const
{
    return relative == other.relative && baseDirectory == other.baseDirectory && defaultPath == other.defaultPath &&
           treeFolder == other.treeFolder && treeUri == other.treeUri;
}

size_t SFZSampleLookup::KeyHash::operator() (const Key& key) const
{
    size_t hash = 0;

    // All five parts are folded in a fixed order, matching operator==, which compares all five.
    for (const auto* part : {&key.treeUri, &key.treeFolder, &key.baseDirectory, &key.defaultPath, &key.relative})
        hash = hash * 31u + std::hash<juce::String>() (*part);

    return hash;
}

SFZSampleLookup::SFZSampleLookup (juce::File folder, std::int64_t most)
    : topFolder (std::move (folder))
    , mostSteps (most)
{
    // Node 0 stands for "/"; folderOnDisk starts every walk there.
    folders.emplace_back(); // the root
}

juce::File SFZSampleLookup::topFolderOf (const SFZDocument& document)
{
    // With no document path this gives an empty File, which the later isNotEmpty checks read as
    // having no top folder.
    return document.file.getFullPathName().isNotEmpty() ? document.file.getParentDirectory() : juce::File();
}

bool SFZSampleLookup::spend (std::int64_t units)
{
    // The count keeps growing past the limit, so once over budget every later call also returns
    // false.
    stepCount += units;
    return stepCount <= mostSteps;
}

bool SFZSampleLookup::spendBytes (std::int64_t bytes)
{
    unchargedBytes += bytes;
    // Bytes are charged in whole steps, with the remainder carried to the next call: with a step
    // of N bytes, 2.5N bytes charge 2 steps and carry 0.5N.
    const auto steps = unchargedBytes / limits::sfzBuildStepBytes;
    unchargedBytes -= steps * limits::sfzBuildStepBytes;
    return spend (steps);
}

bool SFZSampleLookup::spendOnPath (const juce::String& path)
{
    spend (1);
    // The spend (1) result can be ignored because spendBytes returns the verdict on the running
    // total.
    return spendBytes (limits::sfzSystemPathWeight * bytesOf (path));
}

const SFZSampleLookup::Answer& SFZSampleLookup::find (const SFZRegionSource& region, const juce::String& relative)
{
    // The key holds the region's whole context, so the same relative name under another base or
    // default_path is resolved anew.
    Key key{region.treeUri, region.treeFolder, region.baseDirectory, region.defaultPath, relative};

    // Hashed and compared whole.
    spendBytes (bytesOf (key.treeUri) + bytesOf (key.treeFolder) + bytesOf (key.baseDirectory) +
                bytesOf (key.defaultPath) + bytesOf (key.relative));

    // The reference returned stays valid while later finds add entries, since unordered_map
    // elements do not move on rehash.
    if (const auto known = answers.find (key); known != answers.end())
        return known->second;

    auto answer = region.treeUri.isEmpty() ? findPlain (region, relative) : findTreeSample (region, relative);
    return answers.emplace (std::move (key), std::move (answer)).first->second;
}

SFZSampleLookup::Answer SFZSampleLookup::findPlain (const SFZRegionSource& region, const juce::String& relative)
{
    // A base that is not absolute becomes an empty File, which take rejects before any system
    // call.
    const auto base =
        juce::File::isAbsolutePath (region.baseDirectory) ? juce::File (region.baseDirectory) : juce::File();
    const auto folder = region.defaultPath.isEmpty() ? base : sfzfiles::childOf (base, region.defaultPath);
    spendBytes (bytesOf (folder.getFullPathName()));

    // Exact, then part by part ignoring case; with default_path, then
    // without it (without default_path both rounds would be one).
    // Last, the top-level file's folder: libraries that keep their
    // shared definitions in an included file name samples from there.
    std::vector<juce::File> starts{folder};

    if (region.defaultPath.isNotEmpty())
        starts.push_back (base);

    // The top folder is added only when known and different from base, so no folder is searched
    // twice.
    if (topFolder.getFullPathName().isNotEmpty() && topFolder != base)
        starts.push_back (topFolder);

    Answer answer;

    // True when `candidate` is the sample.
    auto take = [this, &answer] (const juce::File& candidate)
    {
        if (candidate.getFullPathName().isEmpty())
            return false;

        spendOnPath (candidate.getFullPathName());
        const auto kind = sfzfiles::kindOf (candidate);

        // A non-regular hit is recorded, but the search goes on; a later regular file overwrites
        // it, and otherwise the answer reports notRegularFile.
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
        spendBytes (bytesOf (exact.getFullPathName()));

        // Exact path first, then the case-insensitive match only while budget remains; the loop
        // stops on a find or once the budget is spent.
        if (take (exact) || (!pastLimit() && take (onDisk (exact))) || pastLimit())
            break;
    }

    return answer;
}

size_t SFZSampleLookup::TextKeyHash::operator() (const TextKey& key) const
{
    return std::hash<juce::String>() (key.folder) * 31u + std::hash<juce::String>() (key.path);
}

juce::File SFZSampleLookup::findText (const juce::File& folder, const juce::String& path)
{
    // Keyed by the folder's path text and the path as written.
    TextKey key{folder.getFullPathName(), path};

    if (const auto known = texts.find (key); known != texts.end())
    {
        spend (known->second.steps);
        return known->second.file;
    }

    ++textSearches;
    // Snapshots taken so the cost of this search, minus the work done once per folder, can be
    // recorded below.
    const auto before = stepCount;
    const auto onceBefore = onceSteps;
    auto file = findTextIn (folder, path);

    // Instruments written in modules name every include from the top-level
    // text's folder, at any depth.
    if (file.getFullPathName().isEmpty() && !juce::File::isAbsolutePath (path) &&
        topFolder.getFullPathName().isNotEmpty() && topFolder != folder && !pastLimit())
        file = findTextIn (topFolder, path);

    // Asked again, it is charged what asking again cost before answers were
    // kept: the lookup without the folders it met and listed the first time.
    if (texts.size() < limits::sfzKeptTextAnswers)
        texts.emplace (std::move (key), TextAnswer{file, (stepCount - before) - (onceSteps - onceBefore)});
    return file;
}

juce::File SFZSampleLookup::findTextIn (const juce::File& folder, const juce::String& path)
{
    const auto exact = sfzfiles::childOf (folder, path);

    if (exact.getFullPathName().isEmpty())
        return {};

    spendBytes (bytesOf (exact.getFullPathName()));

    // Over budget, the result is the same as not found.
    if (!spendOnPath (exact.getFullPathName()))
        return {};

    if (sfzfiles::isRegularFile (exact))
        return exact;

    const auto other = onDisk (exact);

    if (other.getFullPathName().isEmpty() || !spendOnPath (other.getFullPathName()))
        return {};

    return sfzfiles::isRegularFile (other) ? other : juce::File();
}

juce::File SFZSampleLookup::onDisk (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    // The parent folder as the text wrote it; its real-case form comes from folderOnDisk.
    const auto written = file.getParentDirectory().getFullPathName();
    spendBytes (bytesOf (written));
    std::string disk;
    const auto node = folderOnDisk (written, disk);

    // A negative node means the path was not absolute, was too long, ran over budget, or a folder
    // on the way is missing.
    if (node < 0)
        return {};

    const auto name = file.getFileName();
    const auto folder = juce::String::fromUTF8 (disk.data(), (int) disk.size());
    const auto prefix = juce::File::addTrailingSeparator (folder);
    spendBytes (bytesOf (name) + 2 * (std::int64_t) disk.size());

    // Exact names win. In the folder as written the exact name was tried
    // already; there the first file of the name ignoring case in listing
    // order is taken.
    if (folder != written)
    {
        // The folders differ only where case differed, so the exact name is first tried in the
        // real folder.
        const juce::File exact (prefix + name);
        spendOnPath (exact.getFullPathName());

        if (exact.existsAsFile())
            return exact;
    }

    const auto& index = folderIndex (node, disk);
    const auto match = index.files.find (name.toLowerCase());

    if (match == index.files.end())
        return {};

    // The prefix already ends in a separator, and the name is the one the listing gave.
    return juce::File::createFileWithoutCheckingPath (prefix + match->second);
}

std::int32_t SFZSampleLookup::folderOnDisk (const juce::String& path, std::string& disk)
{
    // No folder of a longer path can be reached.
    const auto* bytes = path.toRawUTF8();
    const auto size = std::strlen (bytes);

    // Paths at or past PATH_MAX are refused before any part is looked up.
    if (size == 0 || bytes[0] != '/' || size >= PATH_MAX || !spendBytes ((std::int64_t) size))
        return -1;

    disk = "/";
    std::int32_t node = 0;

    for (std::size_t start = 1; start < size;)
    {
        const auto* slash = static_cast<const char*> (std::memchr (bytes + start, '/', size - start));
        const auto end = slash != nullptr ? (std::size_t) (slash - bytes) : size;

        // Empty parts from "//" or a trailing slash are skipped: "/a//B/" walks "a" then "B".
        if (end > start)
        {
            const auto part = juce::String::fromUTF8 (bytes + start, (int) (end - start));
            node = childFolder (node, part, disk);

            // Missing folders are kept as nodes with the flag set, so asking again fails without a
            // system call.
            if (node < 0 || folders[(size_t) node].missing || pastLimit())
                return -1;

            // disk starts as "/", so a separator is added only after the first part.
            if (disk.back() != '/')
                disk += '/';

            disk += folders[(size_t) node].name.toRawUTF8();
        }

        start = end + 1;
    }

    return node;
}

std::int32_t SFZSampleLookup::childFolder (std::int32_t parent, const juce::String& name, const std::string& parentDisk)
{
    // Cached per parent and name as written; "Name" and "name" become separate nodes, each with
    // its own listing.
    ChildKey key{parent, name};

    if (const auto known = childFolders.find (key); known != childFolders.end())
        return known->second;

    // The exact name first, else the first folder of the name ignoring case
    // in listing order.
    const OnceWork once (*this);
    Folder folder;
    const auto exact = childPath (parentDisk, name);
    spend (1);
    // Charges the path built plus the stat call, weighted like other system paths.
    spendBytes ((1 + limits::sfzSystemPathWeight) * (std::int64_t) exact.size());

    if (isFolder (exact))
    {
        folder.name = name;
    }
    else
    {
        const auto& index = folderIndex (parent, parentDisk);
        const auto match = index.folders.find (name.toLowerCase());

        if (match != index.folders.end())
            folder.name = match->second;
        else
            folder.missing = true;
    }

    // Nodes are only appended, so node indices stay valid; listings live behind unique_ptr, so
    // references to them survive folders growing.
    const auto node = (std::int32_t) folders.size();
    folders.push_back (std::move (folder));
    childFolders.emplace (std::move (key), node);
    return node;
}

const SFZSampleLookup::FolderIndex& SFZSampleLookup::folderIndex (std::int32_t node, const std::string& disk)
{
    auto& listing = folders[(size_t) node].listing;

    // An index is built at most once per node; one refused or cut short by the budget is kept as
    // it is.
    if (listing != nullptr)
        return *listing;

    const OnceWork once (*this);
    listing = std::make_unique<FolderIndex>();
    auto& index = *listing;

    if (spend (1) && spendBytes (limits::sfzSystemPathWeight * (std::int64_t) disk.size()))
    {
        ++listings;

        folderlisting::forEach (
            juce::File (juce::String::fromUTF8 (disk.data(), (int) disk.size())),
            [&] (const folderlisting::Entry& entry)
            {
                // Read, checked, copied and lower-cased into a table.
                (entry.isFolder ? index.folders : index.files).emplace (entry.name.toLowerCase(), entry.name);
                // emplace keeps the first entry for each lower-cased name, so listing order
                // decides among case variants; the callback returns the budget verdict.
                spend (2);
                return spendBytes (2 * bytesOf (entry.name));
            });
    }

    return index;
}

juce::String SFZSampleLookup::findInTree (const juce::String& treeUri, const juce::String& treePath)
{
    auto* resolver = SoundFileAccess::resolverSlot().get();
    // With no resolver installed, every tree path resolves to an empty string.
    return resolver != nullptr ? walkTree (*resolver, treeUri, treePath) : juce::String();
}

juce::String SFZSampleLookup::walkTree (BookmarkResolver& resolver, const juce::String& treeUri,
                                        const juce::String& path)
{
    spendBytes (bytesOf (path));
    const auto treePath = SFZParser::normaliseTreePath (path);

    // Paths that normalise to the escape marker are refused.
    if (SFZParser::isEscapeMarker (treePath) || pastLimit())
        return {};

    // Each folder on the way is found by its URI.
    return BookmarkResolver::walk (
        treeUri, treePath, [ this, &resolver ](const juce::String& folderUri) -> const auto& {
            spend (1);
            spendBytes (bytesOf (folderUri));
            // Each folder URI's listing is cached in childIndex, so later walks through it cost
            // only the charges here.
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
        spendOnPath (uri);

        if (const auto kind = sfzfiles::kindOf (url.getLocalFile()); kind != sfzfiles::Kind::regular)
        {
            answer.outcome = kind == sfzfiles::Kind::other ? Outcome::notRegularFile : Outcome::missing;
            return answer;
        }
    }

    answer.outcome = Outcome::found;
    answer.identity = uri;
    // The name is the part of relative after its last "/", or all of it when there is none.
    answer.name = relative.fromLastOccurrenceOf ("/", false, false);
    answer.inTree = true;
    return answer;
}

const BookmarkResolver::ChildIndex& SFZSampleLookup::childIndex (BookmarkResolver& resolver,
                                                                 const juce::String& folderUri)
{
    // Each folder URI is listed once; later walks reuse the index without charge.
    if (const auto known = treeFolders.find (folderUri); known != treeFolders.end())
        return known->second;

    // A child listed through the resolver costs about eight of the other
    // steps: its status is read twice, its URI built and escaped, and it
    // is indexed by name and ignoring case.
    ++listings;
    spendOnPath (folderUri);
    auto children = resolver.listChildren (folderUri);

    for (const auto& child : children)
    {
        spend (8);
        spendBytes (bytesOf (child.name) + bytesOf (child.uri));
    }

    // emplace returns the stored index, which stays valid as more folders are added.
    return treeFolders.emplace (folderUri, BookmarkResolver::ChildIndex (std::move (children))).first->second;
}

std::unique_ptr<juce::InputStream> SFZSampleLookup::open (const Answer& answer)
{
    if (answer.outcome != Outcome::found)
        return nullptr;

    spendOnPath (answer.identity);

    // Plain answers open by path; tree answers go through the resolver and give nullptr when none
    // is installed.
    if (!answer.inTree)
        return sfzfiles::openRegularFile (juce::File (answer.identity));

    auto* resolver = SoundFileAccess::resolverSlot().get();
    return resolver != nullptr ? sfzfiles::openTreeUri (*resolver, answer.identity) : nullptr;
}
} // namespace kzr
