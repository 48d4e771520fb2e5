#pragma once

#include "instruments/SFZNameScanner.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kzr
{
// The "#define" names and values of one SFZ load, and their substitution
// into lines: every name in ascending byte order, each replacement seen by
// the later names. Only the names a line holds (or comes to hold) are
// applied, found by one scan, so a load with many defines costs what its
// text and the names it uses cost. Loader thread.
class SFZDefines
{
public:
    // A repeated name takes the new value.
    void set (const std::string& name, const std::string& value);

    bool empty() const { return values.empty(); }
    std::size_t size() const { return values.size(); }
    bool contains (const std::string& name) const { return values.count (name) != 0; }

    // Substitutes every define in `line`. False when the line would grow past
    // limits::sfzMaxSubstitutedLineBytes or would take more work than
    // limits::sfzMaxSubstitutionWorkBytes (the line is then to be skipped).
    bool substitute (std::string& line);

    // What substitution did in all lines so far: the bytes it added to them,
    // and the bytes it copied and scanned (the names' scans built included).
    std::int64_t grownBytes() const { return grown; }
    std::int64_t workBytes() const { return work; }

private:
    struct ByName
    {
        bool operator() (const std::string* a, const std::string* b) const { return *a < *b; }
    };

    // Names found by one automaton. The tiers' sizes at least double from
    // the newest to the oldest, so that a name is built into a new one only
    // a few times (log of the count) and a line is scanned a few times.
    struct Tier
    {
        std::vector<const std::string*> names; // by id
        SFZNameScanner scanner;
    };

    void rebuildWhenBehind();

    std::map<std::string, std::string> values;
    std::vector<Tier> tiers;                // oldest (largest) first
    std::vector<const std::string*> recent; // names added since the last build
    std::size_t longestName = 0;
    std::int64_t grown = 0;
    std::int64_t work = 0;
};
} // namespace kzr
