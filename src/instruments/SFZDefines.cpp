#include "instruments/SFZDefines.h"

#include "instruments/Limits.h"

#include <algorithm>
#include <cmath>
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
    // Names defined since the last build are looked for one by one; the
    // automaton is rebuilt once they are more than a few, so that defines
    // mixed with the lines using them cost neither a rebuild per define nor
    // a search per name per line.
    const auto allowed = std::max<std::size_t> (32, (std::size_t) std::sqrt ((double) scanned.size()));

    if (recent.size() <= allowed)
        return;

    scanned.insert (scanned.end(), recent.begin(), recent.end());
    recent.clear();
    scanner.build (scanned);
}

bool SFZDefines::substitute (std::string& line)
{
    if (values.empty())
        return true;

    rebuildWhenBehind();

    std::set<const std::string*, ByName> pending;
    const std::string* current = nullptr;
    std::size_t work = 0;

    // Names inside `window` that are still to come after `current`.
    auto collect = [&] (std::string_view window)
    {
        auto take = [&] (const std::string* name)
        {
            if (current == nullptr || *current < *name)
                pending.insert (name);
        };

        scanner.scan (window, [&] (int id) { take (scanned[(size_t) id]); });

        for (const auto* name : recent)
            if (window.find (*name) != std::string_view::npos)
                take (name);

        work += window.size() * (1 + recent.size());
    };

    collect (line);
    work = 0; // one scan of the line is always allowed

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
                return false;
        }

        result.append (line, position, std::string::npos);

        if (result.size() > limits::sfzMaxSubstitutedLineBytes)
            return false;

        line.swap (result);
        work += line.size();

        for (const auto& [start, end] : windows)
            collect (std::string_view (line).substr (start, std::min (end, line.size()) - start));

        if (work > limits::sfzMaxSubstitutionWorkBytes)
            return false;
    }

    return true;
}
} // namespace kzr
