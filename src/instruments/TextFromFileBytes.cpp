#include "instruments/TextFromFileBytes.h"

#include "instruments/Utf8Text.h"

#include <vector>

namespace kzr::text
{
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

    if (utf8::isWellFormed (bytes, static_cast<std::size_t> (length)))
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
