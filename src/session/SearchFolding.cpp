/*
 * Builds a per-object table that folds each character below `tableSize` through the library's
 * search normalisation. It then appends folded text as UTF-8.
 */
#include "session/SearchFolding.h"

#include "session/LibraryManager.h"

namespace kzr
{
SearchFolding::SearchFolding()
{
    // The normalisation itself, one character at a time.
    for (juce::juce_wchar c = 1; c < tableSize; ++c)
    {
        const auto single = LibraryManager::normaliseForSearch (juce::String::charToString (c));
        // When the normalisation leaves nothing, the character is only lower-cased. Otherwise its
        // first resulting character is kept.
        folded[(size_t) c] = single.isEmpty() ? juce::CharacterFunctions::toLowerCase (c) : single[0];
    }
    folded[0] = 0;
}

void SearchFolding::append (std::string& out, const juce::String& text) const
{
    char bytes[8];

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto f = c >= 0 && c < tableSize ? folded[(size_t) c] : juce::CharacterFunctions::toLowerCase (c);

        // ASCII goes in as one byte. Anything else is encoded as UTF-8 through the small buffer,
        // which takes at most four bytes.
        if (f >= 0 && f < 0x80)
        {
            out.push_back ((char) f);
            continue;
        }

        juce::CharPointer_UTF8 writer (bytes);
        writer.write (f);
        out.append (bytes, (size_t) (writer.getAddress() - bytes));
    }
}
} // namespace kzr
