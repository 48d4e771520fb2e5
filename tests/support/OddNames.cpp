/*
 * Makes, lists and removes entries by the raw bytes of their names through POSIX calls, so names
 * that are not UTF-8 still work; each path comes from pathIn, the folder's path, a slash and the
 * name's bytes.
 */
#include "support/OddNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kzr::test
{
bool writeFileNamed (const juce::File& folder, const std::string& name, const void* data, std::size_t size)
{
    const auto fd = ::open (pathIn (folder, name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    // A short write counts as failure; the file is closed either way, and true needs both the
    // write and the close to succeed.
    const bool written = ::write (fd, data, size) == static_cast<ssize_t> (size);
    return ::close (fd) == 0 && written;
}

bool writeFileNamed (const juce::File& folder, const std::string& name, const std::string& text)
{
    return writeFileNamed (folder, name, text.data(), text.size());
}

bool makeFolderNamed (const juce::File& folder, const std::string& name)
{
    return ::mkdir (pathIn (folder, name).c_str(), 0755) == 0;
}

void removeTree (const std::string& path)
{
    // With FTW_DEPTH each folder's entries are visited before the folder, so it is empty when
    // removed; FTW_PHYS removes links without following them.
    const auto removeOne = [] (const char* entry, const struct stat*, int, struct FTW*)
    {
        ::remove (entry);
        return 0; // go on with the rest
    };
    ::nftw (path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> entryBytes (const juce::File& folder)
{
    std::vector<std::string> names;

    // A folder that cannot be opened yields an empty list.
    if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = ::readdir (dir))
            if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                names.emplace_back (entry->d_name);

        ::closedir (dir);
    }

    return names;
}
} // namespace kzr::test
