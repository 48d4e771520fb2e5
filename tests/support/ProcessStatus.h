#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kzr::test
{
// A field of this process's /proc/self/status ("VmData", "VmHWM",
// "RssAnon"...) in KiB; -1 when it cannot be read.
inline std::int64_t statusKiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    const auto prefix = std::string (field) + ":";

    for (std::string line; std::getline (status, line);)
        if (line.rfind (prefix, 0) == 0)
            return std::strtoll (line.c_str() + prefix.size(), nullptr, 10);

    return -1;
}
} // namespace kzr::test
