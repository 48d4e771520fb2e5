/*
 * Fills a FileIdentity from stat(), which follows links. An empty path or a failing stat leaves it
 * unknown, with every field zero.
 */
#include "session/FileIdentity.h"

#include <sys/stat.h>

namespace kzr
{
FileIdentity FileIdentity::of (const juce::File& file)
{
    FileIdentity identity;
    struct stat info
    {
    };

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return identity;

    identity.known = true;
    identity.device = static_cast<std::uint64_t> (info.st_dev);
    identity.inode = static_cast<std::uint64_t> (info.st_ino);
    identity.size = static_cast<std::int64_t> (info.st_size);
    // For example, tv_sec 10 and tv_nsec 5 give 10000000005 ns.
    identity.modifiedNs =
        static_cast<std::int64_t> (info.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t> (info.st_mtim.tv_nsec);
    return identity;
}
} // namespace kzr
