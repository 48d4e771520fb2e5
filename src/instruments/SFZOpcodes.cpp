/*
 * Looks up, writes and merges opcodes kept as shared level maps: find searches the levels from the
 * region down, set copies the region's own map before writing, and flatten merges the levels
 * lowest first.
 */
#include "instruments/SFZOpcodes.h"

namespace kzr
{
SFZOpcodes::SFZOpcodes (Levels newLevels)
    : levels (std::move (newLevels))
{
}

const juce::String* SFZOpcodes::find (const juce::String& name) const
{
    // The highest level wins, and null levels are skipped.
    for (int level = levelCount - 1; level >= 0; --level)
    {
        if (const auto& map = levels[(size_t) level])
        {
            if (const auto it = map->find (name); it != map->end())
                return &it->second;
        }
    }

    return nullptr;
}

void SFZOpcodes::set (const juce::String& name, const juce::String& value)
{
    // Copy-on-write keeps the old region map unchanged for anything else that holds it.
    auto own = levels[region] != nullptr ? std::make_shared<Map> (*levels[region]) : std::make_shared<Map>();
    (*own)[name] = value;
    levels[region] = std::move (own);
}

SFZOpcodes::Map SFZOpcodes::flatten() const
{
    Map merged;

    // Later levels overwrite earlier values, matching find.
    for (const auto& map : levels)
        if (map != nullptr)
            for (const auto& [name, value] : *map)
                merged[name] = value;

    return merged;
}
} // namespace kzr
