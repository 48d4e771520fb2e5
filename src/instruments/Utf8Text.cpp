/*
 * Checks UTF-8 one sequence at a time. sequenceLength tests a lead byte and its continuations,
 * isWellFormed walks a buffer with it, and oneLineOfBytes takes the same walk to copy valid
 * sequences while escaping line breaks, control bytes, C1 code points and stray bytes. The log
 * helpers wrap that line in quotes or join names.
 */
#include "instruments/Utf8Text.h"

#include <cstring>
#include <string>

namespace kzr::utf8
{
int sequenceLength (const unsigned char* bytes, std::size_t available)
{
    if (available == 0)
        return 0;

    const unsigned lead = bytes[0];

    if (lead < 0x80)
        return 1;

    int extra = 0;
    // C0 and C1 leads could only start overlong two-byte forms, and F5 to FF would pass U+10FFFF.
    // Bare continuation bytes 80 to BF also reach the else branch and give 0.
    if (lead >= 0xc2 && lead <= 0xdf)
        extra = 1;
    else if (lead >= 0xe0 && lead <= 0xef)
        extra = 2;
    else if (lead >= 0xf0 && lead <= 0xf4)
        extra = 3;
    else
        return 0;

    // A sequence needs extra + 1 bytes, so one cut short by `available` counts as ill-formed. For
    // example, E2 with only one byte after it gives 0.
    if (static_cast<std::size_t> (extra) >= available)
        return 0;

    // The first continuation byte carries the overlong, surrogate and range
    // limits.
    const unsigned lowest = (lead == 0xe0) ? 0xa0u : (lead == 0xf0) ? 0x90u : 0x80u;
    // E0 80 80 is rejected because 80 is below A0, and ED A0 80 because A0 is above 9F.
    const unsigned highest = (lead == 0xed) ? 0x9fu : (lead == 0xf4) ? 0x8fu : 0xbfu;

    for (int k = 1; k <= extra; ++k)
    {
        const unsigned c = bytes[k];
        if (c < (k == 1 ? lowest : 0x80u) || c > (k == 1 ? highest : 0xbfu))
            return 0;
    }

    return extra + 1;
}

bool isWellFormed (const char* bytes, std::size_t size)
{
    const auto* u = reinterpret_cast<const unsigned char*> (bytes);

    for (std::size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (u + i, size - i);

        if (length == 0)
            return false;

        i += static_cast<std::size_t> (length);
    }

    return true;
}

bool isWellFormed (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return isWellFormed (bytes, std::strlen (bytes));
}

juce::String oneLineOfBytes (std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    const auto size = text.size();
    std::string line;
    line.reserve (size);

    const auto escape = [&line] (const char* prefix, unsigned value)
    {
        static const char* const hex = "0123456789abcdef";
        line += prefix;
        line += hex[(value >> 4) & 0xf];
        line += hex[value & 0xf];
    };

    for (std::size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (bytes + i, size - i);
        // Read even when length is 0. Since i < size, bytes[i] is always in range.
        const unsigned lead = bytes[i];

        if (length == 0)
            escape ("\\x", lead);
        else if (lead == '\n')
            line += "\\n";
        else if (lead == '\r')
            line += "\\r";
        else if (lead == '\t')
            line += "\\t";
        else if (lead < 0x20 || lead == 0x7f)
            escape ("\\x", lead);
        else if (lead == 0xc2 && bytes[i + 1] < 0xa0)
            escape ("\\u00", bytes[i + 1]);
        else
            line.append (reinterpret_cast<const char*> (bytes + i), static_cast<std::size_t> (length));

        // An ill-formed byte advances by one, so the next byte is tried as a new lead. E2 41 gives
        // "\xe2" then "A".
        i += length == 0 ? 1 : static_cast<std::size_t> (length);
    }

    return juce::String::fromUTF8 (line.data(), static_cast<int> (line.size()));
}
juce::String quotedForLog (std::string_view bytes)
{
    return "\"" + oneLineOfBytes (bytes) + "\"";
}

juce::String firstNamesForLog (const juce::StringArray& shown, int total)
{
    auto text = shown.joinIntoString (", ");

    // The suffix appears only when names were left out. A total at or below the shown count adds
    // nothing.
    if (total > shown.size())
        text << " e mais " << (total - shown.size());

    return text;
}
} // namespace kzr::utf8
