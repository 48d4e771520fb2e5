/*
 * Reads the leading number of an SFZ value without ever overflowing. readInteger builds the value
 * as a negative 64-bit number and saturates at either end of the range. readNumber keeps at most
 * 19 significant digits in an unsigned mantissa with a separate, bounded decimal exponent,
 * converts to double once, then clamps to the float range. Both skip leading white space, take one
 * optional sign and ignore whatever follows the number.
 */
#include "instruments/SFZValues.h"

#include <cmath>
#include <limits>

namespace kzr::sfzvalues
{
namespace
{
    juce::String::CharPointerType skipBlanks (const juce::String& text)
    {
        return text.getCharPointer().findEndOfWhitespace();
    }

    bool isDigit (juce::juce_wchar c)
    {
        return c >= '0' && c <= '9';
    }
} // namespace

std::int64_t readInteger (const juce::String& text)
{
    auto p = skipBlanks (text);
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Accumulated as a negative number so that the most negative value fits.
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;

    for (; isDigit (*p); ++p)
    {
        const auto digit = (std::int64_t) (*p - '0');

        // This stops once value * 10 - digit would fall below the minimum. Digits after that point
        // are still consumed but change nothing.
        if (saturated || value < (lowest + digit) / 10)
            saturated = true;
        else
            value = value * 10 - digit;
    }

    if (saturated)
        return negative ? lowest : std::numeric_limits<std::int64_t>::max();

    if (negative)
        return value;

    // Negating the minimum would overflow. So "9223372036854775808", which builds up to exactly
    // the minimum, reads as the maximum, while the same digits after '-' return the minimum above.
    return value == lowest ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::int64_t readIntegerClamped (const juce::String& text, std::int64_t lo, std::int64_t hi)
{
    return juce::jlimit (lo, hi, readInteger (text));
}

float readNumber (const juce::String& text)
{
    auto p = skipBlanks (text);
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Up to 19 significant digits in an integer, the rest only moves the
    // decimal exponent; the exponent saturates long before it could overflow.
    constexpr int maxDigits = 19;
    std::uint64_t mantissa = 0;
    int significant = 0;
    std::int64_t exponent = 0;
    bool anyDigit = false;

    for (; isDigit (*p); ++p)
    {
        anyDigit = true;

        if (significant < maxDigits)
        {
            mantissa = mantissa * 10 + (std::uint64_t) (*p - '0');
            // Only digits from the first non-zero one count toward the 19, so leading zeros use up
            // none of them.
            significant += mantissa != 0 ? 1 : 0;
        }
        else if (exponent < 100000)
        {
            // Integer digits past the 19th each scale the value by ten. For example, "1" followed
            // by 25 zeros keeps a mantissa of 10^18 and an exponent of 7.
            ++exponent;
        }
    }

    if (*p == '.')
    {
        ++p;

        for (; isDigit (*p); ++p)
        {
            anyDigit = true;

            if (significant < maxDigits)
            {
                mantissa = mantissa * 10 + (std::uint64_t) (*p - '0');
                significant += mantissa != 0 ? 1 : 0;

                // Each kept fraction digit lowers the exponent: "0.000123" ends with mantissa 123
                // and exponent -6. Fraction digits past the 19th significant one are dropped.
                if (exponent > -100000)
                    --exponent;
            }
        }
    }

    // A lone sign or "." gives 0. An "e" with no digit after it is ignored, so "1e" reads as 1.
    if (!anyDigit)
        return 0.0f;

    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        bool negativeExponent = false;

        if (*q == '-' || *q == '+')
        {
            negativeExponent = *q == '-';
            ++q;
        }

        if (isDigit (*q))
        {
            std::int64_t written = 0;

            for (; isDigit (*q); ++q)
                written = juce::jmin ((std::int64_t) 100000, written * 10 + (std::int64_t) (*q - '0'));

            exponent += negativeExponent ? -written : written;
        }
    }

    double value = 0.0;

    if (mantissa != 0)
    {
        if (exponent > 400)
            value = std::numeric_limits<double>::infinity();
        else if (exponent >= 0)
            value = (double) mantissa * std::pow (10.0, (double) exponent);
        else if (exponent >= -300)
            value = (double) mantissa / std::pow (10.0, (double) -exponent);
        else
            value = ((double) mantissa / 1.0e300) / std::pow (10.0, (double) (-exponent - 300));
    }

    constexpr auto largest = (double) std::numeric_limits<float>::max();
    // Infinity and any value beyond the float range become the largest float of that sign.
    value = juce::jlimit (-largest, largest, negative ? -value : value);
    return (float) value;
}
} // namespace kzr::sfzvalues
