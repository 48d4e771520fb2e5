#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kzr
{
// Access to files named by document URIs. One process-wide instance is
// installed into SoundFileAccess at start-up; called from the message thread
// and the instrument loader thread, so implementations keep no mutable state.
class BookmarkResolver
{
public:
    struct Info
    {
        bool exists = false;
        bool isDirectory = false;
        juce::String name;
        std::int64_t sizeBytes = 0;
        std::int64_t modifiedMs = 0;
    };

    struct Child
    {
        juce::String name;
        juce::String uri;
        bool isDirectory = false;
    };

    virtual ~BookmarkResolver() = default;

    virtual Info getInfo (const juce::String& uri) = 0;
    virtual std::unique_ptr<juce::InputStream> openStream (const juce::String& uri) = 0;
    // A POSIX descriptor that the caller closes, or -1.
    virtual int openFileDescriptor (const juce::String& uri) = 0;
    virtual std::vector<Child> listChildren (const juce::String& uri) = 0;

    // Walks a relative path ("a/b.wav", "a\\b.wav") below a folder URI: inner
    // parts must be folders named exactly, the last part matches exactly first,
    // else ignoring case. Never climbs: any ".." part gives an empty string.
    virtual juce::String resolveChild (const juce::String& parentUri, const juce::String& relativePath);

    // How a walk matches the inner parts of a path: only exactly, or, where
    // no folder has the exact name, ignoring case (texts made where case
    // does not matter name their folders so).
    enum class FolderCase
    {
        exact,
        ignoredWhenMissing
    };

    // One folder's children, found by name as the walk matches them.
    class ChildIndex
    {
    public:
        explicit ChildIndex (std::vector<Child> children);

        // For an inner part of a path, the first folder named exactly `part`,
        // else, when `folders` allows, the last folder (in listing order)
        // whose name equals it ignoring case; for the last part, the first
        // child named exactly `part`, else the last one whose name equals it
        // ignoring case. Null when none matches.
        const Child* match (const juce::String& part, bool isLast, FolderCase folders = FolderCase::exact) const;

    private:
        std::vector<Child> children;
        std::unordered_map<juce::String, size_t> firstNamed, firstFolderNamed, lastNamedIgnoringCase,
            lastFolderNamedIgnoringCase;
    };

    // The walk of resolveChild, each folder's children given by `childrenOf`
    // (a listing kept for a while, say). The index it returns is used only
    // until its next call.
    using ChildrenOf = std::function<const ChildIndex&(const juce::String& folderUri)>;
    static juce::String walk (const juce::String& parentUri, const juce::String& relativePath,
                              const ChildrenOf& childrenOf, FolderCase folders = FolderCase::exact);
};

// The resolver of this platform: serves "file" URIs only.
class DocumentBookmarkResolver : public BookmarkResolver
{
public:
    Info getInfo (const juce::String& uri) override;
    std::unique_ptr<juce::InputStream> openStream (const juce::String& uri) override;
    int openFileDescriptor (const juce::String& uri) override;
    std::vector<Child> listChildren (const juce::String& uri) override;
};
} // namespace kzr
