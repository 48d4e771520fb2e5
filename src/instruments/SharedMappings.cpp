#include "instruments/SharedMappings.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kzr::sharedmappings
{
namespace
{
    struct Shared
    {
        dev_t device = 0;
        ino_t inode = 0;
        std::weak_ptr<const MappedFile> mapping;
    };

    // Weak, so that the last instrument decides when a mapping goes. A live
    // entry's file stays open through the mapping's descriptor, so its
    // inode cannot be reused by another file.
    std::mutex tableLock;
    std::vector<Shared> table;

    std::int64_t modificationNs (const struct stat& status)
    {
        return static_cast<std::int64_t> (status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }

    // Rewritten in place since it was mapped: its bytes are no longer the
    // file's, whether or not the mapping was silenced yet.
    bool showsFileAsItIs (const MappedFile& mapping, const struct stat& status)
    {
        return !mapping.isDamaged() && mapping.size == static_cast<std::int64_t> (status.st_size) &&
               mapping.modifiedNs == modificationNs (status);
    }
} // namespace

std::shared_ptr<const MappedFile> mapFile (int descriptor, std::int64_t size)
{
    if (descriptor < 0)
        return nullptr;

    struct stat status
    {
    };

    if (::fstat (descriptor, &status) != 0)
        return MappedFile::mapWholeFile (descriptor, size); // fails too, and closes it

    const std::lock_guard<std::mutex> held (tableLock);

    table.erase (std::remove_if (table.begin(), table.end(), [] (const Shared& s) { return s.mapping.expired(); }),
                 table.end());

    const auto found =
        std::find_if (table.begin(), table.end(),
                      [&] (const Shared& s) { return s.device == status.st_dev && s.inode == status.st_ino; });

    if (found != table.end())
    {
        if (auto inUse = found->mapping.lock(); inUse != nullptr && showsFileAsItIs (*inUse, status))
        {
            ::close (descriptor);
            return inUse;
        }
    }

    auto mapping = MappedFile::mapWholeFile (descriptor, size);

    if (mapping == nullptr)
        return nullptr;

    // A rewritten file's older mapping lives on with the presets read from
    // it; new readers get this one.
    if (found != table.end())
        found->mapping = mapping;
    else
        table.push_back ({status.st_dev, status.st_ino, mapping});

    return mapping;
}
} // namespace kzr::sharedmappings
