#include "instruments/SFZDefines.h"

#include "instruments/Limits.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace kzr
{
void SFZDefines::set (const std::string& name, const std::string& value)
{
    const auto [it, added] = values.insert_or_assign (name, value);

    // An empty name never matches anything; it only counts as a define.
    if (added && !name.empty())
    {
        recent.push_back (&it->first);
        longestName = std::max (longestName, name.size());
    }
}

void SFZDefines::rebuildWhenBehind()
{
    // Names defined since the last build are looked for one by one, at most
    // a few dozen. Beyond that they become a tier of their own, merged with
    // every newer tier no larger than them (a binary counter), so that
    // defines mixed with the lines using them cost neither a rebuild of all
    // names per define nor a search per name per line.
    constexpr std::size_t looseNames = 32;

    if (recent.size() <= looseNames)
        return;

    Tier merged;
    merged.names.swap (recent);

    while (!tiers.empty() && tiers.back().names.size() <= merged.names.size())
    {
        const auto& newest = tiers.back().names;
        merged.names.insert (merged.names.end(), newest.begin(), newest.end());
        tiers.pop_back();
    }

    for (const auto* name : merged.names)
        work += (std::int64_t) name->size();

    merged.scanner.build (merged.names);
    tiers.push_back (std::move (merged));
}

bool SFZDefines::substitute (std::string& line)
{
    if (values.empty())
        return true;

    rebuildWhenBehind();

    std::set<const std::string*, ByName> pending;
    const std::string* current = nullptr;
    std::size_t lineWork = 0;
    const auto startBytes = line.size();

    // Names inside `window` that are still to come after `current`.
    auto collect = [&] (std::string_view window)
    {
        auto take = [&] (const std::string* name)
        {
            if (current == nullptr || *current < *name)
                pending.insert (name);
        };

        for (auto& tier : tiers)
            tier.scanner.scan (window, [&] (int id) { take (tier.names[(size_t) id]); });

        for (const auto* name : recent)
            if (window.find (*name) != std::string_view::npos)
                take (name);

        lineWork += window.size() * (tiers.size() + recent.size());
    };

    // Every line's first scan counts for the load; for the line alone it is
    // always allowed.
    collect (line);
    work += (std::int64_t) lineWork;
    lineWork = 0;

    // The work done counts for the load whatever the outcome; the growth of
    // the lines that are kept, which their opcodes keep in memory.
    auto account = [&] (bool kept)
    {
        work += (std::int64_t) lineWork;

        if (kept && line.size() > startBytes)
            grown += (std::int64_t) (line.size() - startBytes);

        return kept;
    };

    std::string result;
    std::vector<std::pair<std::size_t, std::size_t>> windows;

    while (!pending.empty())
    {
        current = *pending.begin();
        pending.erase (pending.begin());

        const auto& from = *current;
        const auto& to = values.find (from)->second;
        result.clear();
        windows.clear();
        std::size_t position = 0;

        for (auto found = line.find (from); found != std::string::npos; found = line.find (from, position))
        {
            result.append (line, position, found - position);

            // A later name can only newly appear across the inserted value.
            const auto start = result.size() >= longestName ? result.size() - longestName : 0;
            result += to;
            const auto end = result.size() + longestName;

            if (!windows.empty() && start <= windows.back().second)
                windows.back().second = end;
            else
                windows.emplace_back (start, end);

            position = found + from.size();

            if (result.size() > limits::sfzMaxSubstitutedLineBytes)
            {
                lineWork += result.size();
                return account (false);
            }
        }

        result.append (line, position, std::string::npos);
        line.swap (result);
        lineWork += line.size();

        if (line.size() > limits::sfzMaxSubstitutedLineBytes)
            return account (false);

        for (const auto& [start, end] : windows)
            collect (std::string_view (line).substr (start, std::min (end, line.size()) - start));

        if (lineWork > limits::sfzMaxSubstitutionWorkBytes)
            return account (false);
    }

    return account (true);
}
} // namespace kzr
