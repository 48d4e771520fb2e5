/*
 * Maps key numbers to note names and finds a key token in a pad file name. fromFileName()
 * upper-cases the name without its extension and tries each token at every position in the table's
 * order, so the token order decides, not the position: "A - C.wav" gives C (0), because C is tried
 * before A.
 */
#include "engine/PadKeys.h"

namespace kzr::padKeys
{
namespace
{
    bool isSeparator (juce::juce_wchar c)
    {
        return c == ' ' || c == '-' || c == '_';
    }

    bool tokenAt (const juce::String& s, int position, const juce::String& token)
    {
        const auto length = s.length();
        const auto end = position + token.length();

        return s.substring (position, end) == token && (position == 0 || isSeparator (s[position - 1])) &&
               (end == length || isSeparator (s[end]));
    }
} // namespace

juce::String name (int key)
{
    return names[static_cast<size_t> (juce::jlimit (0, count - 1, key))];
}

int fromFileName (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto s = (dot >= 0 ? fileName.substring (0, dot) : fileName).toUpperCase();

    for (const auto& token : tokens)
    {
        const juce::String text (token.text);

        for (int position = 0; position + text.length() <= s.length(); ++position)
            if (tokenAt (s, position, text))
                return token.key;
    }

    return -1;
}
} // namespace kzr::padKeys
