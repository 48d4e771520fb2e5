#pragma once

#include "instruments/SFZOpcodes.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kzr
{
// Whether the controller conditions of a region ("loccN", "hiccN") are met by
// the controllers at rest (7 at 100, 10 at 64, 11 at 127, every other at 0),
// each name judged by its value in force. What the shared levels (global,
// master, group) leave unmet is worked out once per combination of levels,
// so a level of thousands of conditions costs nothing per region. One per
// build; loader thread.
class SFZControllerConditions
{
public:
    // Every condition weighed adds one to `steps`.
    explicit SFZControllerConditions (std::int64_t& steps);

    bool atRest (const SFZOpcodes& opcodes);

private:
    using Map = SFZOpcodes::Map;
    using Levels = std::vector<const Map*>;

    // Names whose value in force within the first `count` levels is unmet.
    std::int64_t unmetWithin (const Levels& levels, size_t count);
    // How the count of unmet names changes when `top` comes above the first
    // `count` levels.
    std::int64_t changeBy (const Levels& levels, size_t count, const Map& top);

    std::int64_t& steps;
    // By the shared levels that hold conditions, lowest first. They stay
    // alive in the document for the whole build.
    std::map<Levels, std::int64_t> unmetByShared;
};
} // namespace kzr
