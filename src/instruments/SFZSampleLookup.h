#pragma once

#include "instruments/BookmarkResolver.h"
#include "instruments/SFZDocument.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace kzr
{
// Finds the sample files that the regions of one SFZ build name. It lives
// for that build only: each folder is listed at most once and each name's
// answer (found, or why not) is kept, so that thousands of regions naming
// their files in another letter case, or one missing file, cost one listing
// per folder rather than one per region. Which file a name finds is the
// rule of a single lookup. Loader thread.
class SFZSampleLookup
{
public:
    enum class Outcome
    {
        found,
        missing,
        notRegularFile // there, but a folder, a FIFO or a device
    };

    struct Answer
    {
        Outcome outcome = Outcome::missing;
        juce::String identity; // full path, or the document URI inside a tree
        juce::String name;     // the sample's name in warnings
        bool inTree = false;
    };

    // `topFolder` is the folder of the top-level SFZ file (empty without
    // one). Every name probed on the disk, folder entry read and path part
    // matched adds to `steps`; a listing stops early once `steps` passes
    // `mostSteps` (the build is refused then).
    SFZSampleLookup (juce::File topFolder, std::int64_t& steps, std::int64_t mostSteps);

    // The answer for a region's sample, `relative` being its "sample" value
    // with forward slashes, trimmed. Valid as long as the lookup.
    const Answer& find (const SFZRegionSource& region, const juce::String& relative);

    // A stream on a found sample; none when it cannot be opened.
    std::unique_ptr<juce::InputStream> open (const Answer& answer) const;

    // Folders listed so far, in the file system or through the resolver.
    int folderListings() const { return listings; }

private:
    // A plain folder's files (not its folders): the name of the first in
    // listing order for each name in lower case. Empty for a folder that is
    // not there.
    using FolderIndex = std::unordered_map<juce::String, juce::String>;

    Answer findPlain (const SFZRegionSource& region, const juce::String& relative);
    Answer findInTree (const SFZRegionSource& region, const juce::String& relative);
    // The file in `file`'s folder whose name equals its name ignoring case.
    juce::File caseInsensitiveMatch (const juce::File& file);
    const FolderIndex& folderIndex (const juce::File& folder);
    const BookmarkResolver::ChildIndex& childIndex (BookmarkResolver& resolver, const juce::String& folderUri);
    bool spend (std::int64_t units);

    const juce::File topFolder;
    std::int64_t& steps;
    const std::int64_t mostSteps;
    int listings = 0;

    // Keyed by what a lookup depends on: tree, folder inside it, base
    // folder, default path and the name.
    using Key = std::tuple<juce::String, juce::String, juce::String, juce::String, juce::String>;
    std::map<Key, Answer> answers;
    std::unordered_map<juce::String, FolderIndex> folders;
    std::unordered_map<juce::String, BookmarkResolver::ChildIndex> treeFolders;
};
} // namespace kzr
