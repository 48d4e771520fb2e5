#pragma once

#include "instruments/BookmarkResolver.h"
#include "instruments/FileReference.h"

#include <cstdint>
#include <memory>

namespace kzr
{
// The one way the program reaches a sound file: by its local path first,
// through the installed BookmarkResolver otherwise. Never reports an error:
// a missing file gives false, empty, 0 or no stream. Message and loader threads.
class SoundFileAccess
{
public:
    static bool usesBookmark (const FileReference& ref);
    static bool exists (const FileReference& ref);
    static juce::String getDisplayName (const FileReference& ref);
    static std::int64_t getSize (const FileReference& ref);
    static std::int64_t getModifiedMs (const FileReference& ref);
    static std::unique_ptr<juce::InputStream> open (const FileReference& ref);
    // Where the file lives, for messages: "este computador", a cloud label or "".
    static juce::String describeStorage (const FileReference& ref);

    // The process-wide resolver; set once at start-up.
    static std::unique_ptr<BookmarkResolver>& resolverSlot();

    // True when the path names an existing file that is not a folder.
    static bool isPathUsable (const juce::String& path);
};

namespace fileinfo
{
    // Modification time of a local path in ms since 1970 (nanosecond-exact
    // truncation), 0 when it cannot be read.
    std::int64_t modifiedMs (const juce::String& path);
    // Size of a local path in bytes, 0 when it cannot be read.
    std::int64_t sizeBytes (const juce::String& path);
} // namespace fileinfo
} // namespace kzr
