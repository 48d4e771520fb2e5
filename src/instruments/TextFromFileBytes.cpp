#include "instruments/TextFromFileBytes.h"

#include "instruments/Utf8Text.h"

#include <vector>

namespace kzr::text
{
namespace
{
    // Where a UTF-8 sequence cut by the end of `length` bytes begins: its
    // lead byte and the continuation bytes that arrived are what a whole
    // sequence would start with. -1 when the bytes do not end so.
    int cutSequenceStart (const unsigned char* bytes, int length)
    {
        for (int start = length - 1; start >= 0 && start >= length - 3; --start)
        {
            const unsigned lead = bytes[start];

            if (lead < 0x80)
                return -1;

            if (lead < 0xc0)
                continue; // a continuation byte: the lead stands before it

            const int whole = lead >= 0xc2 && lead <= 0xdf   ? 2
                              : lead >= 0xe0 && lead <= 0xef ? 3
                              : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                             : 0;

            if (length - start >= whole)
                return -1;

            // The first continuation byte carries the overlong, surrogate
            // and range limits, as a whole sequence's would.
            const unsigned lowest = lead == 0xe0 ? 0xa0u : lead == 0xf0 ? 0x90u : 0x80u;
            const unsigned highest = lead == 0xed ? 0x9fu : lead == 0xf4 ? 0x8fu : 0xbfu;

            for (int k = start + 1; k < length; ++k)
            {
                const unsigned c = bytes[k];

                if (c < (k == start + 1 ? lowest : 0x80u) || c > (k == start + 1 ? highest : 0xbfu))
                    return -1;
            }

            return start;
        }

        return -1;
    }

    bool holdsMultiByteLetter (const unsigned char* bytes, int length)
    {
        for (int i = 0; i < length; ++i)
            if (bytes[i] >= 0x80)
                return true;

        return false;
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

    if (utf8::isWellFormed (bytes, static_cast<std::size_t> (length)))
        return juce::String::fromUTF8 (bytes, length).trim();

    // A UTF-8 name that filled its field, its last letter cut by the field's
    // end: the letter is dropped. Only where UTF-8 shows (a letter of more
    // than one byte before the cut, or a continuation byte after the lead):
    // a Latin-1 name may end in one byte that would lead a sequence.
    if (length == width)
    {
        const auto cut = cutSequenceStart (u, length);

        if (cut >= 0 && utf8::isWellFormed (bytes, static_cast<std::size_t> (cut)) &&
            (length - cut > 1 || holdsMultiByteLetter (u, cut)))
            return juce::String::fromUTF8 (bytes, cut).trim();
    }

    std::vector<juce::juce_wchar> chars;
    chars.reserve ((size_t) length + 1);
    for (int i = 0; i < length; ++i)
        if (u[i] >= 32 || u[i] == 9)
            chars.push_back ((juce::juce_wchar) u[i]);
    chars.push_back (0);

    return juce::String (juce::CharPointer_UTF32 (chars.data())).trim();
}
} // namespace kzr::text
