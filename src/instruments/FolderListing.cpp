#include "instruments/FolderListing.h"

#include "instruments/Utf8Text.h"

#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace kzr::folderlisting
{
namespace
{
    bool onlyDots (const char* name)
    {
        return name[std::strspn (name, ".")] == '\0';
    }

    void logPassedOver (const juce::File& folder, int count)
    {
        juce::Logger::writeToLog (
            "KZR pasta: " + juce::String (count) +
            (count == 1 ? " nome fora de UTF-8 ignorado em " : " nomes fora de UTF-8 ignorados em ") +
            folder.getFullPathName());
    }
} // namespace

int forEach (const juce::File& folder, const std::function<bool (const Entry&)>& visit)
{
    const auto path = folder.getFullPathName();

    if (path.isEmpty())
        return 0;

    auto* dir = ::opendir (path.toRawUTF8());

    if (dir == nullptr)
        return 0;

    const std::string prefix = juce::File::addTrailingSeparator (path).toStdString();
    int passedOver = 0;

    while (const auto* entry = ::readdir (dir))
    {
        const char* bytes = entry->d_name;

        if (onlyDots (bytes))
            continue;

        const auto size = std::strlen (bytes);

        if (!utf8::isWellFormed (bytes, size))
        {
            ++passedOver;
            continue;
        }

        auto mode = (mode_t) DTTOIF (entry->d_type);

        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
        {
            struct stat info;
            mode = ::stat ((prefix + bytes).c_str(), &info) == 0 ? info.st_mode : 0;
        }

        // Block devices and sockets share bits with the folder bit; the
        // toolkit counts them as folders, and so do we.
        const Entry item{juce::String::fromUTF8 (bytes, static_cast<int> (size)), (mode & S_IFDIR) != 0};

        if (!visit (item))
            break;
    }

    ::closedir (dir);

    if (passedOver > 0)
        logPassedOver (folder, passedOver);

    return passedOver;
}

juce::File childFile (const juce::File& folder, const juce::String& name)
{
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
}

int forEachFileBelow (const juce::File& folder, const std::function<bool (const juce::File&)>& visit)
{
    std::set<std::pair<dev_t, ino_t>> walked;
    int passedOver = 0;
    bool stopped = false;

    std::function<void (const juce::File&)> walk = [&] (const juce::File& current)
    {
        struct stat info;

        if (::stat (current.getFullPathName().toRawUTF8(), &info) != 0 ||
            !walked.insert ({info.st_dev, info.st_ino}).second)
            return;

        passedOver += forEach (current,
                               [&] (const Entry& entry)
                               {
                                   const auto child = childFile (current, entry.name);

                                   if (entry.isFolder)
                                       walk (child);
                                   else
                                       stopped = !visit (child);

                                   return !stopped;
                               });
    };

    walk (folder);
    return passedOver;
}
} // namespace kzr::folderlisting
