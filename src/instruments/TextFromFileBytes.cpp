#include "instruments/TextFromFileBytes.h"

#include <vector>

namespace kzr::text
{
namespace
{
    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    bool isWellFormedUtf8 (const unsigned char* s, int length)
    {
        int i = 0;
        while (i < length)
        {
            const unsigned c = s[i];
            if (c < 0x80)
            {
                ++i;
                continue;
            }

            int extra = 0;
            if (c >= 0xc2 && c <= 0xdf)
                extra = 1;
            else if (c >= 0xe0 && c <= 0xef)
                extra = 2;
            else if (c >= 0xf0 && c <= 0xf4)
                extra = 3;
            else
                return false;

            // The first continuation byte carries the overlong, surrogate and
            // range limits.
            const unsigned lowest = (c == 0xe0) ? 0xa0u : (c == 0xf0) ? 0x90u : 0x80u;
            const unsigned highest = (c == 0xed) ? 0x9fu : (c == 0xf4) ? 0x8fu : 0xbfu;

            if (i + extra >= length)
                return false;

            for (int k = 1; k <= extra; ++k)
            {
                const unsigned cc = s[i + k];
                const unsigned lo = (k == 1) ? lowest : 0x80u;
                const unsigned hi = (k == 1) ? highest : 0xbfu;
                if (cc < lo || cc > hi)
                    return false;
            }
            i += extra + 1;
        }
        return true;
    }
} // namespace

juce::String fromFileBytes (const char* bytes, int width)
{
    if (bytes == nullptr || width <= 0)
        return {};

    int length = 0;
    while (length < width && bytes[length] != 0)
        ++length;

    if (length == 0)
        return {};

    const auto* u = reinterpret_cast<const unsigned char*> (bytes);

    if (isWellFormedUtf8 (u, length))
        return juce::String::fromUTF8 (bytes, length).trim();

    std::vector<juce::juce_wchar> chars;
    chars.reserve ((size_t) length + 1);
    for (int i = 0; i < length; ++i)
        if (u[i] >= 32 || u[i] == 9)
            chars.push_back ((juce::juce_wchar) u[i]);
    chars.push_back (0);

    return juce::String (juce::CharPointer_UTF32 (chars.data())).trim();
}
} // namespace kzr::text
