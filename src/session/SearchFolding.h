#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>

namespace kzr
{
// Folds text character by character exactly as
// LibraryManager::normaliseForSearch does before it trims: the accented
// letters it replaces become plain letters, then everything is lower-cased.
// Appends the result as UTF-8, the toolkit's own encoding of it, so that a
// normalised query is found in the bytes where the toolkit would find it in
// the normalised text. Message thread.
class SearchFolding
{
public:
    SearchFolding();

    void append (std::string& out, const juce::String& text) const;

private:
    // Every replaced letter lies below this; the characters above it are
    // only lower-cased. Built per object, so it follows the lower-casing in
    // force.
    static constexpr juce::juce_wchar tableSize = 0x250;
    std::array<juce::juce_wchar, tableSize> folded;
};
} // namespace kzr
