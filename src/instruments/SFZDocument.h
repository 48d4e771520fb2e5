#pragma once

#include "instruments/FileReference.h"
#include "instruments/SFZOpcodes.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kzr
{
// One region of an SFZ text with its opcodes after inheritance from the
// global, master and group levels, and what is needed to find its sample.
struct SFZRegionSource
{
    SFZOpcodes opcodes;         // lower-case name -> value as written, trimmed
    juce::String baseDirectory; // folder of the text holding the header; empty inside a tree
    juce::String treeUri;       // imported folder tree of that text; empty for plain files
    juce::String treeFolder;    // folder of the text inside the tree ("a/b"), empty at its root
    juce::String defaultPath;   // "default_path" in force, backslashes turned into "/"
    std::int32_t line = 0;      // line of the header, for reference only
};

// The parsed form of one SFZ load: regions in completion order and the
// warnings of the loader and the parser. Owned by the loader for one load.
struct SFZDocument
{
    std::vector<SFZRegionSource> regions;
    juce::StringArray warnings;
    juce::File file; // the SFZ file when its reference has a path
    FileReference reference;
};
} // namespace kzr
