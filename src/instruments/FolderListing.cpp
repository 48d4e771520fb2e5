#include "instruments/FolderListing.h"

#include "instruments/Limits.h"
#include "instruments/Utf8Text.h"

#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace kzr::folderlisting
{
namespace
{
    bool onlyDots (const char* name)
    {
        return name[std::strspn (name, ".")] == '\0';
    }

    // A mark of a set of names, whatever their order.
    struct Mark
    {
        int count = 0;
        std::uint64_t sum = 0, mixed = 0;

        bool operator== (const Mark& other) const
        {
            return count == other.count && sum == other.sum && mixed == other.mixed;
        }
    };

    // The names one listing passed over: their mark and the first few,
    // escaped as the log escapes them.
    struct PassedOver
    {
        Mark mark;
        juce::StringArray shown;

        void add (const char* bytes, std::size_t size)
        {
            if (mark.count++ < limits::folderListingNamesShown)
                shown.add (utf8::quotedForLog ({bytes, size}));

            const auto hash = static_cast<std::uint64_t> (std::hash<std::string_view>() ({bytes, size}));
            mark.sum += hash;
            mark.mixed ^= hash * 0x9e3779b97f4a7c15ull;
        }
    };

    // What the log last said of each folder, kept by a hash of its path (a
    // fixed size whatever the path), so that the rescans of a folder (the
    // presets at every switch) do not repeat its line. Any thread.
    class SaidOfFolders
    {
    public:
        // Whether the folder's line is news, remembering it: the names
        // differ from those last said of the folder. A listing cut short saw
        // only part of the folder: it speaks only of a folder never spoken
        // of, and leaves alone what was said of the whole folder.
        bool shouldSay (const std::string& folder, const Mark& names, bool whole)
        {
            const auto key = std::hash<std::string>() (folder);
            const std::lock_guard<std::mutex> guard (lock);
            const auto found = said.find (key);

            if (found != said.end())
            {
                if (!whole || found->second == names)
                    return false;

                if (names.count == 0)
                    said.erase (found);
                else
                    found->second = names;

                return names.count > 0;
            }

            if (names.count == 0)
                return false;

            if (said.size() >= limits::folderListingFoldersRemembered)
                said.clear();

            said.emplace (key, names);
            return true;
        }

    private:
        std::mutex lock;
        std::unordered_map<std::size_t, Mark> said;
    };

    SaidOfFolders& saidOfFolders()
    {
        static SaidOfFolders instance;
        return instance;
    }

    void logPassedOver (const juce::File& folder, const PassedOver& names)
    {
        const auto count = names.mark.count;
        juce::Logger::writeToLog (
            "KZR pasta: " + juce::String (count) +
            (count == 1 ? " nome fora de UTF-8 ignorado em " : " nomes fora de UTF-8 ignorados em ") +
            folder.getFullPathName() + ": " + utf8::firstNamesForLog (names.shown, count));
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
    PassedOver passedOver;
    bool whole = true;

    while (const auto* entry = ::readdir (dir))
    {
        const char* bytes = entry->d_name;

        if (onlyDots (bytes))
            continue;

        const auto size = std::strlen (bytes);

        if (!utf8::isWellFormed (bytes, size))
        {
            passedOver.add (bytes, size);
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
        {
            whole = false;
            break;
        }
    }

    ::closedir (dir);

    if (saidOfFolders().shouldSay (path.toStdString(), passedOver.mark, whole))
        logPassedOver (folder, passedOver);

    return passedOver.mark.count;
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
