#pragma once

#include "instruments/BookmarkResolver.h"
#include "instruments/SFZDocument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kzr
{
// Finds the files that the texts of one SFZ load name: the included texts
// while it is parsed, then the sample files of its regions. It lives for
// that load: each folder is listed at most once and each sample name's
// answer (found, or why not) is kept, so that thousands of regions naming
// their files in another letter case, or one missing file, cost one listing
// per folder rather than one per region. A path that is not there as
// written is matched part by part: at each folder the exact name first,
// else one equal ignoring case, as instruments made where letter case does
// not matter name them. Which file a name finds is the rule of a single
// lookup. Its work is counted in steps, by the bytes it handles, and it
// keeps only what a later lookup can use, so that no text of paths makes it
// take unbounded time or memory. Loader thread.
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
    // matched adds to `steps()`, with the bytes of the paths it builds or
    // compares (limits::sfzBuildStepBytes to a step); a listing stops early
    // once they pass `mostSteps` (the load is refused then).
    SFZSampleLookup (juce::File topFolder, std::int64_t mostSteps);

    // The folder of the document's top-level file; empty without one.
    static juce::File topFolderOf (const SFZDocument& document);
    const juce::File& topLevelFolder() const { return topFolder; }

    // The answer for a region's sample, `relative` being its "sample" value
    // with forward slashes, trimmed. Valid as long as the lookup.
    const Answer& find (const SFZRegionSource& region, const juce::String& relative);

    // The regular file an "#include" of `path` in a text of `folder` names;
    // where there is none and the path is relative, the one it names from
    // the top-level folder; an empty file when neither is there. Answered
    // once per folder and path; asking again is charged the steps of the
    // first answer, so a text repeating a line costs the load what it did.
    juce::File findText (const juce::File& folder, const juce::String& path);

    // The URI of `treePath`, a path inside the imported tree `treeUri` (the
    // last part matched as a sample's); empty when none matches.
    juce::String findInTree (const juce::String& treeUri, const juce::String& treePath);

    // A stream on a found sample; none when it cannot be opened.
    std::unique_ptr<juce::InputStream> open (const Answer& answer);

    // The work of the load counted so far; the load's other work adds to it.
    std::int64_t& steps() { return stepCount; }
    bool pastLimit() const { return stepCount > mostSteps; }
    // Counts a path handed to the system (or a URI to the resolver) by
    // other work of the load: one step and its bytes.
    bool spendOnPath (const juce::String& path);

    // Folders listed so far, in the file system or through the resolver.
    int folderListings() const { return listings; }
    // Included texts looked for on the disk so far (a folder and a path each).
    int textLookups() const { return textSearches; }

private:
    // A plain folder's entries: for each name in lower case, the first file
    // and the first folder of that name in listing order.
    struct FolderIndex
    {
        std::unordered_map<juce::String, juce::String> files, folders;
    };

    // A folder met on the way down a path: its name on the disk (as written,
    // or the one equal ignoring case) in the folder above it. A written name
    // found nowhere is kept too (`missing`): no path through it is looked
    // for again.
    struct Folder
    {
        juce::String name;
        bool missing = false;
        std::unique_ptr<FolderIndex> listing; // once listed
    };

    struct ChildKey
    {
        std::int32_t parent; // its index in `folders`
        juce::String name;   // as written
        bool operator== (const ChildKey& other) const { return parent == other.parent && name == other.name; }
    };

    struct ChildKeyHash
    {
        size_t operator() (const ChildKey& key) const;
    };

    // What a sample's lookup depends on: tree, folder inside it, base
    // folder, default path and the name.
    struct Key
    {
        juce::String treeUri, treeFolder, baseDirectory, defaultPath, relative;
        bool operator== (const Key& other) const;
    };

    struct KeyHash
    {
        size_t operator() (const Key& key) const;
    };

    struct TextKey
    {
        juce::String folder, path;
        bool operator== (const TextKey& other) const { return path == other.path && folder == other.folder; }
    };

    struct TextKeyHash
    {
        size_t operator() (const TextKey& key) const;
    };

    struct TextAnswer
    {
        juce::File file;
        std::int64_t steps = 0; // what finding it cost
    };

    // Counts in `onceSteps` the steps of work done once per load whatever
    // asks for it (a folder found or listed), nested or not.
    struct OnceWork
    {
        explicit OnceWork (SFZSampleLookup& l)
            : lookup (l)
            , start (l.onceDepth++ == 0 ? l.stepCount : 0)
        {
        }
        ~OnceWork()
        {
            if (--lookup.onceDepth == 0)
                lookup.onceSteps += lookup.stepCount - start;
        }
        SFZSampleLookup& lookup;
        const std::int64_t start;
    };

    juce::File findTextIn (const juce::File& folder, const juce::String& path);
    Answer findPlain (const SFZRegionSource& region, const juce::String& relative);
    Answer findTreeSample (const SFZRegionSource& region, const juce::String& relative);
    // `file` where its path as written is not there: its folder as found by
    // folderOnDisk, then its name there (exactly, else ignoring case). An
    // empty file when none.
    juce::File onDisk (const juce::File& file);
    // The folder `path` (a full path) is on the disk, found from the root
    // down, each part not there as written matched ignoring case in the
    // folder found above it; the way down stops at the first part found
    // nowhere. Its node, and its path in `disk`; -1 when there is none.
    std::int32_t folderOnDisk (const juce::String& path, std::string& disk);
    std::int32_t childFolder (std::int32_t parent, const juce::String& name, const std::string& parentDisk);
    const FolderIndex& folderIndex (std::int32_t node, const std::string& disk);
    juce::String walkTree (BookmarkResolver& resolver, const juce::String& treeUri, const juce::String& path);
    const BookmarkResolver::ChildIndex& childIndex (BookmarkResolver& resolver, const juce::String& folderUri);
    bool spend (std::int64_t units);
    // Bytes of paths built, compared or handed to the system, a step for
    // each limits::sfzBuildStepBytes of them.
    bool spendBytes (std::int64_t bytes);

    const juce::File topFolder;
    std::int64_t stepCount = 0;
    std::int64_t unchargedBytes = 0;
    const std::int64_t mostSteps;
    int listings = 0;
    int textSearches = 0;
    int onceDepth = 0;
    std::int64_t onceSteps = 0;

    std::unordered_map<Key, Answer, KeyHash> answers;
    std::unordered_map<TextKey, TextAnswer, TextKeyHash> texts;
    // The folders met, the root first, and each by its parent and name as
    // written.
    std::vector<Folder> folders;
    std::unordered_map<ChildKey, std::int32_t, ChildKeyHash> childFolders;
    std::unordered_map<juce::String, BookmarkResolver::ChildIndex> treeFolders;
};
} // namespace kzr
