/*
 * Decides whether a region's "locc" and "hicc" conditions hold at the controller values taken as
 * at rest. atRest picks the levels that hold any condition; the region level goes on top and the
 * others form a stack of shared levels. unmetWithin counts the names the shared stack leaves unmet
 * and stores that count per stack, building it one level at a time through changeBy. changeBy then
 * corrects the count for the region's own conditions, which replace any value of the same name
 * lower down. Each condition weighed adds one to the caller's step counter.
 */
#include "instruments/SFZControllerConditions.h"

#include "instruments/SFZValues.h"

namespace kzr
{
namespace
{
    const char* const conditionPrefixes[] = {"hicc", "locc"};

    template <typename Visit>
    void forEachCondition (const SFZOpcodes::Map& level, Visit visit)
    {
        // Keys are in order, so lower_bound followed by startsWith visits exactly the keys with
        // this prefix.
        for (const auto* prefix : conditionPrefixes)
            for (auto it = level.lower_bound (prefix); it != level.end() && it->first.startsWith (prefix); ++it)
                visit (it->first, it->second);
    }

    bool holdsConditions (const SFZOpcodes::Map& level)
    {
        for (const auto* prefix : conditionPrefixes)
            if (const auto it = level.lower_bound (prefix); it != level.end() && it->first.startsWith (prefix))
                return true;

        return false;
    }

    bool unmet (const juce::String& name, const juce::String& value)
    {
        const bool low = name.startsWithChar ('l');
        // The controller number is what follows the four-letter prefix, e.g. 7 for "hicc7".
        const auto controller = sfzvalues::readInteger (name.substring (4));
        const std::int64_t assumed = controller == 7 ? 100 : controller == 10 ? 64 : controller == 11 ? 127 : 0;
        const auto bound = sfzvalues::readInteger (value);
        // Example: "locc7=64" is met, because 64 is not above the assumed 100. "hicc7=50" is
        // unmet, because 50 is below 100.
        return low ? bound > assumed : bound < assumed;
    }
} // namespace

SFZControllerConditions::SFZControllerConditions (std::int64_t& stepCount)
    : steps (stepCount)
{
}

bool SFZControllerConditions::atRest (const SFZOpcodes& opcodes)
{
    Levels shared;
    const Map* own = nullptr;
    const auto& levels = opcodes.getLevels();

    for (int level = 0; level < SFZOpcodes::levelCount; ++level)
    {
        const auto* map = levels[(size_t) level].get();

        if (map == nullptr || !holdsConditions (*map))
            continue;

        if (level == SFZOpcodes::region)
            own = map;
        else
            shared.push_back (map);
    }

    auto unmetNames = unmetWithin (shared, shared.size());

    if (own != nullptr)
        unmetNames += changeBy (shared, shared.size(), *own);

    return unmetNames == 0;
}

std::int64_t SFZControllerConditions::unmetWithin (const Levels& levels, size_t count)
{
    if (count == 0)
        return 0;

    Levels key (levels.begin(), levels.begin() + (std::ptrdiff_t) count);

    if (const auto known = unmetByShared.find (key); known != unmetByShared.end())
        return known->second;

    // The first count - 1 levels are counted recursively, and the last level's conditions are
    // weighed against them. Each shorter stack is stored too.
    const auto value = unmetWithin (levels, count - 1) + changeBy (levels, count - 1, *levels[count - 1]);
    unmetByShared.emplace (std::move (key), value);
    return value;
}

std::int64_t SFZControllerConditions::changeBy (const Levels& levels, size_t count, const Map& top)
{
    std::int64_t change = 0;

    forEachCondition (top,
                      [&] (const juce::String& name, const juce::String& value)
                      {
                          ++steps;
                          change += unmet (name, value) ? 1 : 0;

                          // The value it replaces, the one in force below until now.
                          for (auto below = count; below-- > 0;)
                          {
                              if (const auto it = levels[below]->find (name); it != levels[below]->end())
                              {
                                  change -= unmet (name, it->second) ? 1 : 0;
                                  break;
                              }
                          }
                      });

    return change;
}
} // namespace kzr
