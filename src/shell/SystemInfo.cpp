#include "shell/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace kzr::systeminfo
{
namespace
{
    struct Uname
    {
        juce::String release, machine;
    };

    Uname readUname()
    {
        struct utsname u;

        if (uname (&u) != 0)
            return {};

        return {juce::String::fromUTF8 (u.release), juce::String::fromUTF8 (u.machine)};
    }
} // namespace

juce::String operatingSystemName()
{
    auto name = juce::SystemStats::getOperatingSystemName();
    const auto release = readUname().release;

    if (release.isNotEmpty() && !name.contains (release))
        name << " " << release;

    return name;
}

juce::String deviceModel()
{
    const auto description = juce::SystemStats::getDeviceDescription();
    return description.isNotEmpty() ? description : readUname().machine;
}

juce::String deviceManufacturer()
{
    return juce::SystemStats::getDeviceManufacturer();
}

int physicalMemoryMegabytes()
{
    const auto pages = sysconf (_SC_PHYS_PAGES);
    const auto pageSize = sysconf (_SC_PAGESIZE);

    if (pages <= 0 || pageSize <= 0)
        return juce::SystemStats::getMemorySizeInMegabytes();

    return (int) (((juce::int64) pages * (juce::int64) pageSize) / (1024 * 1024));
}
} // namespace kzr::systeminfo
