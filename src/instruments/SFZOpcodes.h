#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>

namespace kzr
{
// The opcodes of one SFZ region after inheritance, kept as the levels it was
// completed under rather than as one merged copy: regions completed under the
// same global, master and group headers share those levels, so a parse holds
// each header's opcodes once however many regions follow it.
class SFZOpcodes
{
public:
    // Names in the byte order of their UTF-8 text (the order of their code
    // points), compared as bytes: cheaper than the toolkit's own comparison.
    struct ByBytes
    {
        bool operator() (const juce::String& a, const juce::String& b) const
        {
            return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
        }
    };

    using Map = std::map<juce::String, juce::String, ByBytes>;

    // Lowest first: a name at a later level replaces the earlier value.
    enum Level
    {
        global,
        control, // "note_offset" and "octave_offset" given under <control>
        master,
        group,
        region,
        levelCount
    };

    using Levels = std::array<std::shared_ptr<const Map>, levelCount>;

    SFZOpcodes() = default;
    explicit SFZOpcodes (Levels levels);

    // The value in force for `name` (lower case), or null.
    const juce::String* find (const juce::String& name) const;
    bool contains (const juce::String& name) const { return find (name) != nullptr; }

    // Sets a value at the region's own level (the shared levels are never
    // written).
    void set (const juce::String& name, const juce::String& value);

    // One merged copy, in name order.
    Map flatten() const;

    // The levels themselves (some may be null), lowest first.
    const Levels& getLevels() const { return levels; }

private:
    Levels levels;
};
} // namespace kzr
