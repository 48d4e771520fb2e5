/*
 * Fills gaps in the toolkit's system facts with uname: the kernel release is added to the system
 * name, and the machine type is used when there is no device description.
 */
#include "shell/SystemInfo.h"

#include <sys/utsname.h>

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

    // Added only when missing, so it is never repeated; a failing uname leaves the name bare.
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
} // namespace kzr::systeminfo
