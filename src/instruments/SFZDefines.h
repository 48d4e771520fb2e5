#pragma once

#include "instruments/SFZNameScanner.h"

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

    // Substitutes every define in `line`. False when the line would grow past
    // limits::sfzMaxSubstitutedLineBytes or would take more work than
    // limits::sfzMaxSubstitutionWorkBytes (the line is then to be skipped).
    bool substitute (std::string& line);

private:
    struct ByName
    {
        bool operator() (const std::string* a, const std::string* b) const { return *a < *b; }
    };

    void rebuildWhenBehind();

    std::map<std::string, std::string> values;
    std::vector<const std::string*> scanned; // names in the automaton, by id
    std::vector<const std::string*> recent;  // names added since it was built
    std::size_t longestName = 0;
    SFZNameScanner scanner;
};
} // namespace kzr
