#include "session/JsonFile.h"

#include "session/Limits.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace kzr::jsonfile
{
namespace
{
    constexpr int indentSize = 2;
    const char* const lineEnd = "\r\n";

    void writeString (juce::MemoryOutputStream& out, const juce::String& text)
    {
        out << '"';

        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            switch (c)
            {
                case '"':
                    out << "\\\"";
                    break;
                case '\\':
                    out << "\\\\";
                    break;
                case '\b':
                    out << "\\b";
                    break;
                case '\f':
                    out << "\\f";
                    break;
                case '\n':
                    out << "\\n";
                    break;
                case '\r':
                    out << "\\r";
                    break;
                case '\t':
                    out << "\\t";
                    break;
                default:
                    if (c < 0x20)
                        out << "\\u" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
                    else
                        out.appendUTF8Char (c);
                    break;
            }
        }

        out << '"';
    }

    // The shortest text that reads back as the same double, independent of
    // the C locale; a whole number keeps ".0" so that it reads back as a double.
    void writeDouble (juce::MemoryOutputStream& out, double d)
    {
        if (!std::isfinite (d))
        {
            out << "null";
            return;
        }

        char buffer[64];
        const auto end = std::to_chars (buffer, buffer + sizeof (buffer) - 3, d).ptr;
        juce::String text (buffer, static_cast<size_t> (end - buffer));

        if (!text.containsAnyOf (".e"))
            text << ".0";

        out << text;
    }

    void newLineAndIndent (juce::MemoryOutputStream& out, int indent)
    {
        out << lineEnd;
        out.writeRepeatedByte (' ', static_cast<size_t> (indent));
    }

    void writeValue (juce::MemoryOutputStream& out, const juce::var& v, int indent, bool oneLine)
    {
        if (v.isString())
        {
            writeString (out, v.toString());
        }
        else if (v.isBool())
        {
            out << (static_cast<bool> (v) ? "true" : "false");
        }
        else if (v.isInt())
        {
            out << juce::String (static_cast<int> (v));
        }
        else if (v.isInt64())
        {
            out << juce::String (static_cast<juce::int64> (v));
        }
        else if (v.isDouble())
        {
            writeDouble (out, static_cast<double> (v));
        }
        else if (auto* array = v.getArray())
        {
            if (array->isEmpty())
            {
                out << "[]";
                return;
            }

            out << '[';

            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out << (oneLine ? ", " : ",");

                if (!oneLine)
                    newLineAndIndent (out, indent + indentSize);

                writeValue (out, array->getReference (i), indent + indentSize, oneLine);
            }

            if (!oneLine)
                newLineAndIndent (out, indent);

            out << ']';
        }
        else if (auto* object = v.getDynamicObject())
        {
            const auto& properties = object->getProperties();

            if (properties.isEmpty())
            {
                out << "{}";
                return;
            }

            out << '{';

            for (int i = 0; i < properties.size(); ++i)
            {
                if (i > 0)
                    out << (oneLine ? ", " : ",");

                if (!oneLine)
                    newLineAndIndent (out, indent + indentSize);

                writeString (out, properties.getName (i).toString());
                out << ": ";
                writeValue (out, properties.getValueAt (i), indent + indentSize, oneLine);
            }

            if (!oneLine)
                newLineAndIndent (out, indent);

            out << '}';
        }
        else
        {
            out << "null"; // void, undefined, methods, binary data
        }
    }

    bool isDigit (juce::juce_wchar c)
    {
        return c >= '0' && c <= '9';
    }

    // The toolkit's parser accumulates integer digits and exponent digits in
    // fixed-size integers without checking for overflow. Such numbers are
    // rewritten as doubles (limited to the finite range) before parsing.
    constexpr int maxSafeIntegerDigits = 18;
    constexpr int maxSafeExponentDigits = 4;

    juce::String safeNumberText (const juce::String& token)
    {
        const auto* first = token.toRawUTF8();
        const auto* last = first + token.getNumBytesAsUTF8();
        double value = 0.0;

        if (std::from_chars (first, last, value).ec == std::errc::result_out_of_range)
            value = token.contains ("-") ? 0.0 : std::numeric_limits<double>::max(); // only exponents carry a sign

        // Scientific form: one digit, then "." or "e", which the parser reads as a double.
        char buffer[64];
        const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::scientific).ptr;
        return juce::String (buffer, static_cast<size_t> (end - buffer));
    }

    // Checks the nesting depth and makes every number safe for the parser.
    // Strings (either quote) are skipped with their escapes.
    std::optional<juce::String> prepareForParser (const juce::String& text)
    {
        juce::String prepared;
        prepared.preallocateBytes (text.getNumBytesAsUTF8() + 1);

        auto p = text.getCharPointer();
        auto copiedUpTo = p;
        int depth = 0;
        juce::juce_wchar quote = 0;

        while (!p.isEmpty())
        {
            const auto c = *p;

            if (quote != 0)
            {
                ++p;
                if (c == '\\' && !p.isEmpty())
                    ++p;
                else if (c == quote)
                    quote = 0;
                continue;
            }

            if (c == '"' || c == '\'')
            {
                quote = c;
                ++p;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > limits::jsonMaxDepth)
                    return std::nullopt;
                ++p;
            }
            else if (c == ']' || c == '}')
            {
                depth = std::max (0, depth - 1);
                ++p;
            }
            else if (isDigit (c))
            {
                const auto start = p;
                int integerDigits = 0, exponentDigits = 0;

                while (isDigit (*p))
                    ++p, ++integerDigits;

                if (*p == '.')
                    for (++p; isDigit (*p); ++p)
                    {
                    }

                if (*p == 'e' || *p == 'E')
                {
                    ++p;
                    if (*p == '+' || *p == '-')
                        ++p;
                    while (isDigit (*p))
                        ++p, ++exponentDigits;
                }

                if (integerDigits > maxSafeIntegerDigits || exponentDigits > maxSafeExponentDigits)
                {
                    prepared += juce::String (copiedUpTo, start);
                    prepared += safeNumberText (juce::String (start, p));
                    copiedUpTo = p;
                }
            }
            else
            {
                ++p;
            }
        }

        if (copiedUpTo == text.getCharPointer())
            return text;

        prepared += juce::String (copiedUpTo, p);
        return prepared;
    }

    bool writeWholeFile (const juce::File& file, const char* bytes, size_t size)
    {
        {
            juce::FileOutputStream out (file);

            if (!out.openedOk())
                return false;

            if (size > 0 && !out.write (bytes, size))
                return false;

            out.flush(); // also asks the system to put the bytes on the disk

            if (out.getStatus().failed())
                return false;
        }

        // A short write leaves no error status behind: compare the size.
        return file.getSize() == static_cast<juce::int64> (size);
    }

    juce::File freshTemporaryBeside (const juce::File& target)
    {
        auto& random = juce::Random::getSystemRandom();

        for (;;)
        {
            const auto suffix = juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16);
            const auto candidate = target.getSiblingFile (target.getFileName() + ".tmp-" + suffix);

            if (!candidate.exists())
                return candidate;
        }
    }

    void syncFolder (const juce::File& folder)
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
} // namespace

juce::String toText (const juce::var& value, bool allOnOneLine)
{
    juce::MemoryOutputStream out;
    writeValue (out, value, 0, allOnOneLine);
    return out.toUTF8();
}

bool replaceWithText (const juce::File& target, const juce::String& text)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory() || !target.getParentDirectory().isDirectory())
        return false;

    const auto temporary = freshTemporaryBeside (target);
    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    // rename() replaces the target in one step: a reader sees either the old
    // file or the new one, never a part of it.
    const auto written =
        writeWholeFile (temporary, bytes, size) &&
        std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (!written)
    {
        temporary.deleteFile();
        return false;
    }

    syncFolder (target.getParentDirectory());
    return true;
}

bool write (const juce::File& target, const juce::var& value)
{
    return replaceWithText (target, toText (value));
}

bool parse (const juce::String& text, juce::var& result)
{
    const auto prepared = prepareForParser (text);

    if (!prepared.has_value())
        return false;

    juce::var parsed;

    // The toolkit's parser answers an empty text with a void value.
    if (juce::JSON::parse (*prepared, parsed).failed() || !(parsed.isArray() || parsed.isObject()))
        return false;

    result = std::move (parsed);
    return true;
}

ReadResult read (const juce::File& file)
{
    ReadResult result;

    if (!file.existsAsFile())
        return result;

    result.status = ReadStatus::unusable;

    juce::FileInputStream in (file);

    if (!in.openedOk())
        return result;

    juce::MemoryBlock bytes;
    const auto expected = in.getTotalLength();

    if (in.readIntoMemoryBlock (bytes) != static_cast<size_t> (expected) || in.getStatus().failed())
        return result;

    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // A byte-order mark is tolerated; the rest must be UTF-8.
    if (size >= 3 && static_cast<unsigned char> (data[0]) == 0xef && static_cast<unsigned char> (data[1]) == 0xbb &&
        static_cast<unsigned char> (data[2]) == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    if (size > static_cast<size_t> (std::numeric_limits<int>::max()) ||
        !juce::CharPointer_UTF8::isValidString (data, static_cast<int> (size)))
        return result;

    if (parse (juce::String::fromUTF8 (data, static_cast<int> (size)), result.value))
        result.status = ReadStatus::ok;

    return result;
}

juce::File moveAside (const juce::File& file)
{
    if (!file.existsAsFile())
        return {};

    auto destination = file.getSiblingFile (file.getFileName() + ".bad");

    if (destination.exists())
        destination = file.getParentDirectory().getNonexistentChildFile (file.getFileName(), ".bad", true);

    return file.moveFileTo (destination) ? destination : juce::File();
}

std::optional<double> toNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        const auto d = static_cast<double> (value);
        if (!std::isnan (d))
            return d;
    }

    return std::nullopt;
}

int toInt (const juce::var& value, int fallback, int minValue, int maxValue)
{
    if (value.isInt())
        return juce::jlimit (minValue, maxValue, static_cast<int> (value));

    if (value.isInt64())
        return static_cast<int> (juce::jlimit<juce::int64> (minValue, maxValue, static_cast<juce::int64> (value)));

    if (value.isDouble())
    {
        const auto d = static_cast<double> (value);
        if (std::isnan (d))
            return fallback;
        return static_cast<int> (juce::jlimit (static_cast<double> (minValue), static_cast<double> (maxValue), d));
    }

    return fallback;
}

double toDouble (const juce::var& value, double fallback, double minValue, double maxValue)
{
    if (const auto number = toNumber (value))
        return juce::jlimit (minValue, maxValue, *number);

    return fallback;
}

bool toBool (const juce::var& value, bool fallback)
{
    if (value.isBool())
        return static_cast<bool> (value);

    if (value.isInt())
        return static_cast<int> (value) != 0;

    return fallback;
}
} // namespace kzr::jsonfile
