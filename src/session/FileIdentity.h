#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kzr
{
// What tells a file from another one put at its path, or from itself changed:
// its device, inode, size and modification time (nanoseconds). Any thread.
struct FileIdentity
{
    bool known = false; // false: nothing was at the path (or it could not be asked)
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    // What is at the path now; links are followed.
    static FileIdentity of (const juce::File& file);

    // One file by device and inode, whatever its content.
    bool sameInode (const FileIdentity& other) const
    {
        return known && other.known && device == other.device && inode == other.inode;
    }

    // The same file, unchanged. Two unknown identities are not the same file.
    bool operator== (const FileIdentity& other) const
    {
        return sameInode (other) && size == other.size && modifiedNs == other.modifiedNs;
    }
    bool operator!= (const FileIdentity& other) const { return !(*this == other); }
};
} // namespace kzr
