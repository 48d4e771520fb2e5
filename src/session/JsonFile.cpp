#include "session/JsonFile.h"

#include "instruments/Utf8Text.h"
#include "session/Limits.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kzr::jsonfile
{
namespace
{
    constexpr int indentSize = 2;
    constexpr int maxTemporaryTries = 8;
    const char* const lineEnd = "\r\n";

    // Read by the strict rule of the reader: a byte that is not UTF-8 (which
    // no text should hold, but the toolkit's decoder would read as a NUL or
    // another character) is written as U+FFFD, never as something the reader
    // refuses.
    void writeString (juce::MemoryOutputStream& out, const juce::String& text)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
        const auto size = std::strlen (text.toRawUTF8());
        out << '"';

        for (std::size_t i = 0; i < size;)
        {
            const auto length = utf8::sequenceLength (bytes + i, size - i);

            if (length == 0)
            {
                out.appendUTF8Char (0xfffd);
                ++i;
                continue;
            }

            if (length > 1)
            {
                out.write (bytes + i, static_cast<std::size_t> (length));
                i += static_cast<std::size_t> (length);
                continue;
            }

            const auto c = bytes[i++];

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
                        out << static_cast<char> (c);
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
        else if (const auto* block = v.getBinaryData())
        {
            // Kept bytes of a string read from a file (putBack).
            out << '"';
            out.write (block->getData(), block->getSize());
            out << '"';
        }
        else
        {
            out << "null"; // void, undefined, methods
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

    constexpr int escapeLength = 6; // a backslash, "u" and four hex digits
    constexpr juce::juce_wchar replacementCharacter = 0xfffd;

    bool isHighSurrogate (juce::juce_wchar unit)
    {
        return unit >= 0xd800 && unit <= 0xdbff;
    }

    // The UTF-16 unit of a "\uXXXX" escape at p when it is a surrogate half, else 0.
    juce::juce_wchar surrogateEscape (juce::String::CharPointerType p)
    {
        if (p[0] != '\\' || p[1] != 'u')
            return 0;

        juce::juce_wchar unit = 0;

        for (int i = 2; i < escapeLength; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (p[i]);

            if (digit < 0)
                return 0;

            unit = (unit << 4) | static_cast<juce::juce_wchar> (digit);
        }

        return unit >= 0xd800 && unit <= 0xdfff ? unit : 0;
    }

    // Checks the nesting depth, makes every number safe for the parser and
    // turns surrogate escapes into the characters they stand for (a pair into
    // one character, a lone half into U+FFFD). Strings (either quote) are
    // skipped with their other escapes.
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
                if (c == '\\' && p[1] == 'u')
                {
                    const auto start = p;
                    const auto unit = surrogateEscape (p);

                    if (unit != 0)
                    {
                        // The toolkit keeps each half as a character of its
                        // own, which no UTF-8 writer can give back.
                        auto character = replacementCharacter;
                        p += escapeLength;

                        if (isHighSurrogate (unit))
                            if (const auto low = surrogateEscape (p); low != 0 && !isHighSurrogate (low))
                            {
                                character = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                                p += escapeLength;
                            }

                        prepared += juce::String (copiedUpTo, start);
                        prepared += juce::String::charToString (character);
                        copiedUpTo = p;
                        continue;
                    }
                }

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

    std::atomic<std::int64_t> placesVisited{0};

    void visited (std::int64_t places)
    {
        placesVisited.fetch_add (places, std::memory_order_relaxed);
    }

    // The text a string's bytes are read as, escapes and all, as the whole
    // file's parse reads it (U+FFFD for each part that is not UTF-8).
    juce::String textOfString (const char* bytes, size_t size, char quote)
    {
        // Without escapes the file's parse copies the characters as they are.
        if (std::memchr (bytes, '\\', size) == nullptr)
            return juce::String::fromUTF8 (bytes, static_cast<int> (size));

        juce::MemoryOutputStream out;
        out << '[' << quote;
        out.write (bytes, size);
        out << quote << ']';
        juce::var parsed;
        return parse (out.toUTF8(), parsed) ? parsed[0].toString() : juce::String();
    }

    // Finds, in one pass over the file's bytes, each string that is not
    // UTF-8 and its place: the keys and array positions leading to it, as
    // the parser reads them. Strings in double quotes that are values are
    // kept. A member given twice keeps the value of its last appearance
    // (as the parser does): what an earlier one held is dropped.
    class KeptTextFinder
    {
    public:
        KeptTextFinder (const char* d, size_t s)
            : data (d)
            , size (s)
        {
        }

        void find()
        {
            for (size_t i = 0; i < size; ++i)
            {
                const auto c = data[i];

                if (c == '"' || c == '\'')
                    i = string (i);
                else if (c == '{' || c == '[')
                    open (c == '{');
                else if (c == '}' || c == ']')
                    close();
                else if (c == ',' && depth > 0)
                    nextMember();
                else if (c == ':' && depth > 0)
                    top().expectKey = false;
            }
        }

        int textsNotUtf8 = 0;

        KeptTexts result()
        {
            if (std::find (dropped.begin(), dropped.end(), true) == dropped.end())
                return std::move (kept);

            KeptTexts left;
            left.reserve (kept.size());

            for (size_t k = 0; k < kept.size(); ++k)
                if (!dropped[k])
                    left.push_back (std::move (kept[k]));

            return left;
        }

    private:
        struct Member
        {
            size_t keyStart, keyEnd, keptStart, keptEnd;
        };

        struct Level
        {
            bool isObject = false;
            bool expectKey = false;
            bool hasKey = false;
            int index = 0;
            size_t keyStart = 0, keyEnd = 0;
            size_t keptStart = 0; // kept texts before the current member's value
            std::optional<juce::String> step;
            std::vector<Member> members;
            size_t objectKeptStart = 0;
        };

        Level& top() { return levels[static_cast<size_t> (depth - 1)]; }

        void open (bool isObject)
        {
            if (depth > 0 && top().isObject)
                top().expectKey = false;

            if (levels.size() <= static_cast<size_t> (depth))
                levels.emplace_back();

            ++depth;
            auto& level = top();
            level.isObject = isObject;
            level.expectKey = isObject;
            level.index = 0;
            level.hasKey = false;
            level.keptStart = kept.size();
            level.objectKeptStart = kept.size();
            level.step.reset();
            level.members.clear();
        }

        void close()
        {
            if (depth == 0)
                return;

            if (top().isObject)
            {
                endMember();
                dropRepeatedMembers();
            }

            // What may follow the root value is no part of it.
            if (--depth == 0)
                rootClosed = true;
        }

        void nextMember()
        {
            auto& level = top();

            if (level.isObject)
            {
                endMember();
                level.expectKey = true;
            }
            else
            {
                ++level.index;
            }

            level.step.reset();
            level.keptStart = kept.size();
        }

        // Each member's key and the kept texts of its value, so that a key
        // given again can drop them.
        void endMember()
        {
            auto& level = top();

            if (level.hasKey)
                level.members.push_back ({level.keyStart, level.keyEnd, level.keptStart, kept.size()});

            level.hasKey = false;
        }

        void dropRepeatedMembers()
        {
            auto& level = top();

            if (kept.size() == level.objectKeptStart || level.members.size() < 2 || !mayRepeat (level.members))
                return;

            std::map<juce::String, size_t> last;

            for (size_t m = 0; m < level.members.size(); ++m)
                last[keyText (level.members[m].keyStart, level.members[m].keyEnd)] = m;

            for (size_t m = 0; m < level.members.size(); ++m)
            {
                const auto& member = level.members[m];

                if (member.keptEnd > member.keptStart && last[keyText (member.keyStart, member.keyEnd)] != m)
                    std::fill (dropped.begin() + static_cast<std::ptrdiff_t> (member.keptStart),
                               dropped.begin() + static_cast<std::ptrdiff_t> (member.keptEnd), true);
            }
        }

        // False when no two keys can read alike: all plain (no escape, UTF-8)
        // and no two the same bytes, the common case, found without decoding.
        bool mayRepeat (const std::vector<Member>& members)
        {
            keys.clear();

            for (const auto& member : members)
            {
                const std::string_view key (data + member.keyStart, member.keyEnd - member.keyStart);

                if (key.find ('\\') != std::string_view::npos || !utf8::isWellFormed (key.data(), key.size()))
                    return true;

                keys.push_back (key);
            }

            std::sort (keys.begin(), keys.end());
            return std::adjacent_find (keys.begin(), keys.end()) != keys.end();
        }

        juce::String keyText (size_t start, size_t end) const { return textOfString (data + start, end - start, '"'); }

        // The string whose opening quote is at `at`; returns where it ends.
        size_t string (size_t at)
        {
            const auto quote = data[at];
            const auto start = at + 1;
            auto i = start;

            // A backslash takes the next byte with it; no byte of a multi-byte
            // sequence is a quote or a backslash.
            while (i < size && data[i] != quote)
                i += data[i] == '\\' ? 2 : 1;

            const auto end = std::min (i, size);
            const bool notUtf8 = !utf8::isWellFormed (data + start, end - start);

            if (notUtf8)
                ++textsNotUtf8;

            if (depth > 0 && top().isObject && top().expectKey)
            {
                auto& level = top();
                level.hasKey = true;
                level.keyStart = start;
                level.keyEnd = end;
                level.step.reset();
            }
            else if (notUtf8 && quote == '"' && depth > 0 && !rootClosed)
            {
                kept.push_back ({place(), textOfString (data + start, end - start, quote),
                                 juce::MemoryBlock (data + start, end - start)});
                dropped.push_back (false);
            }

            return i;
        }

        juce::StringArray place()
        {
            juce::StringArray where;
            where.ensureStorageAllocated (depth);

            for (int d = 0; d < depth; ++d)
            {
                auto& level = levels[static_cast<size_t> (d)];

                if (!level.step.has_value())
                    level.step = level.isObject ? keyText (level.keyStart, level.keyEnd) : juce::String (level.index);

                where.add (*level.step);
            }

            return where;
        }

        const char* const data;
        const size_t size;
        std::vector<Level> levels;
        std::vector<std::string_view> keys;
        int depth = 0;
        bool rootClosed = false;
        KeptTexts kept;
        std::vector<bool> dropped;
    };

    // The member or element a step of a KeptText's place names; void when
    // the value holds no such thing (any more).
    juce::var childOf (const juce::var& value, const juce::String& step)
    {
        if (const auto* array = value.getArray())
        {
            const auto index = step.getIntValue();
            return juce::isPositiveAndBelow (index, array->size()) && step == juce::String (index)
                       ? array->getReference (index)
                       : juce::var();
        }

        if (auto* object = value.getDynamicObject())
            return object->getProperty (step);

        return {};
    }

    bool startsWith (const juce::StringArray& where, const juce::StringArray& prefix)
    {
        if (where.size() < prefix.size())
            return false;

        for (int i = 0; i < prefix.size(); ++i)
            if (where[i] != prefix[i])
                return false;

        return true;
    }

    // Why a call failed, in words for the log; errno as the call left it.
    juce::String reasonFor (int error)
    {
        switch (error)
        {
            case ENOSPC:
                return "disco cheio";
            case EDQUOT:
                return "cota do disco esgotada";
            case EFBIG:
                return "limite de tamanho de arquivo atingido";
            case EACCES:
            case EPERM:
                return juce::String::fromUTF8 ("sem permiss\xc3\xa3o");
            case EROFS:
                return "disco somente leitura";
            case ENOENT:
            case ENOTDIR:
                return juce::String::fromUTF8 ("pasta n\xc3\xa3o encontrada");
            case EIO:
                return "erro de leitura ou escrita no disco";
            default:
                return std::strerror (error);
        }
    }

    juce::Result failure (int error)
    {
        return juce::Result::fail (reasonFor (error));
    }

    std::atomic<int> faultError{0};
    std::atomic<bool> faultWhenCreating{true};
    std::atomic<bool> faultDeletionsOnly{false};

    // Creates a fresh temporary file beside the target (never an existing
    // one) and writes every byte to the disk. On failure the temporary file
    // is gone again.
    juce::Result writeTemporary (const juce::File& temporary, const char* bytes, size_t size)
    {
        const auto injected = faultDeletionsOnly.load() ? 0 : faultError.load();

        if (injected != 0 && faultWhenCreating.load())
            return failure (injected);

        const auto path = temporary.getFullPathName();
        const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd < 0)
            return failure (errno);

        auto result = juce::Result::ok();
        // An injected fault lets half of the bytes reach the file first.
        const auto allowed = injected != 0 ? size / 2 : size;

        for (size_t done = 0; done < size && result.wasOk();)
        {
            if (done >= allowed)
            {
                result = failure (injected);
                break;
            }

            const auto written = ::write (fd, bytes + done, allowed - done);

            if (written > 0)
                done += static_cast<size_t> (written);
            else if (written < 0 && errno == EINTR)
                continue;
            else
                result = failure (written < 0 ? errno : ENOSPC); // no progress is a full disk
        }

        if (result.wasOk() && ::fsync (fd) != 0)
            result = failure (errno);

        if (::close (fd) != 0 && result.wasOk())
            result = failure (errno);

        if (result.failed())
            ::unlink (path.toRawUTF8());

        return result;
    }

    juce::File temporaryBeside (const juce::File& target)
    {
        const auto suffix =
            juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16);
        return target.getSiblingFile (target.getFileName() + ".tmp-" + suffix);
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

    juce::Result replaceWithBytes (const juce::File& target, const char* bytes, size_t size)
    {
        if (target.getFullPathName().isEmpty())
            return juce::Result::fail ("caminho vazio");

        if (target.isDirectory())
            return juce::Result::fail (juce::String::fromUTF8 ("j\xc3\xa1 existe uma pasta com esse nome"));

        if (!target.getParentDirectory().isDirectory())
            return failure (ENOENT);

        // A name already taken (however unlikely) is simply drawn again.
        auto temporary = temporaryBeside (target);
        auto written = writeTemporary (temporary, bytes, size);

        for (int tries = 1; written.failed() && temporary.exists() && tries < maxTemporaryTries; ++tries)
        {
            temporary = temporaryBeside (target);
            written = writeTemporary (temporary, bytes, size);
        }

        if (written.failed())
            return written;

        // rename() replaces the target in one step: a reader sees either the old
        // file or the new one, never a part of it.
        if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            const auto error = errno;
            temporary.deleteFile();
            return failure (error);
        }

        syncFolder (target.getParentDirectory());
        return juce::Result::ok();
    }
} // namespace

juce::String toText (const juce::var& value, bool allOnOneLine)
{
    juce::MemoryOutputStream out;
    writeValue (out, value, 0, allOnOneLine);
    return out.toUTF8();
}

juce::Result replaceWithText (const juce::File& target, const juce::String& text)
{
    return replaceWithBytes (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result write (const juce::File& target, const juce::var& value)
{
    juce::MemoryOutputStream out;
    writeValue (out, value, 0, false);
    return replaceWithBytes (target, static_cast<const char*> (out.getData()), out.getDataSize());
}

juce::Result deleteFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("caminho vazio");

    if (const auto injected = faultError.load();
        injected != 0 && (faultWhenCreating.load() || faultDeletionsOnly.load()))
        return failure (injected);

    if (std::remove (file.getFullPathName().toRawUTF8()) == 0)
        return juce::Result::ok();

    const auto error = errno;
    return error == ENOENT ? juce::Result::ok() : failure (error);
}

void setWriteFault (WriteFault fault)
{
    faultWhenCreating.store (fault.whenCreating);
    faultDeletionsOnly.store (fault.deletionsOnly);
    faultError.store (fault.error);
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

ReadResult read (const juce::File& file, std::int64_t maxBytes)
{
    ReadResult result;
    const auto path = file.getFullPathName();
    struct stat info;

    // Missing, a dangling link or a folder: nothing to read and nothing to keep.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return result;

    result.status = ReadStatus::unusable;
    const auto tooLarge = juce::String::fromUTF8 ("maior que ") + juce::String (maxBytes) + " bytes";

    // Only a regular file is read: a FIFO would block the reader for ever and
    // a device such as /dev/zero would never end; neither is even opened.
    if (!S_ISREG (info.st_mode))
    {
        result.problem = juce::String::fromUTF8 ("n\xc3\xa3o \xc3\xa9 um arquivo comum");
        return result;
    }

    if (info.st_size > maxBytes)
    {
        result.problem = tooLarge;
        return result;
    }

    // Opening without blocking covers a file swapped for a FIFO since.
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        result.problem = reasonFor (errno);
        return result;
    }

    juce::MemoryBlock bytes;
    size_t size = 0;
    bool complete = false;
    int error = 0;

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes)
    {
        // One byte more than allowed shows a file that grew past the limit.
        const auto capacity = static_cast<size_t> (maxBytes) + 1;
        bytes.setSize (std::min (capacity, static_cast<size_t> (info.st_size) + 1));

        for (;;)
        {
            if (size == bytes.getSize())
            {
                if (size >= capacity)
                    break;

                bytes.setSize (std::min (capacity, size * 2));
            }

            const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + size, bytes.getSize() - size);

            if (got > 0)
                size += static_cast<size_t> (got);
            else if (got < 0 && errno == EINTR)
                continue;
            else
            {
                complete = got == 0;
                error = got < 0 ? errno : 0;
                break;
            }
        }
    }
    else
    {
        error = EIO; // swapped for something else since
    }

    ::close (fd);

    if (!complete || size > static_cast<size_t> (maxBytes))
    {
        result.problem = error != 0 ? reasonFor (error) : tooLarge;
        return result;
    }

    auto* data = static_cast<const char*> (bytes.getData());

    // A byte-order mark is tolerated.
    if (size >= 3 && static_cast<unsigned char> (data[0]) == 0xef && static_cast<unsigned char> (data[1]) == 0xbb &&
        static_cast<unsigned char> (data[2]) == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
    {
        result.problem = tooLarge;
        return result;
    }

    // Made text, each part that is not UTF-8 is U+FFFD (the toolkit as we
    // build it): inside a string it costs that string only, outside one it
    // is broken JSON.
    if (!parse (juce::String::fromUTF8 (data, static_cast<int> (size)), result.value))
    {
        result.problem = juce::String::fromUTF8 ("n\xc3\xa3o \xc3\xa9 JSON v\xc3\xa1lido");
        return result;
    }

    result.status = ReadStatus::ok;

    if (!utf8::isWellFormed (data, size))
    {
        KeptTextFinder finder (data, size);
        finder.find();
        result.textsNotUtf8 = finder.textsNotUtf8;
        result.kept = finder.result();
    }

    return result;
}

KeptTexts keptBelow (const KeptTexts& kept, const juce::StringArray& where)
{
    KeptTexts below;
    visited (static_cast<std::int64_t> (kept.size()));

    for (const auto& text : kept)
    {
        if (!startsWith (text.where, where))
            continue;

        auto relative = text;
        relative.where.removeRange (0, where.size());
        below.push_back (std::move (relative));
    }

    return below;
}

std::vector<KeptTexts> keptPerElement (KeptTexts kept, const juce::StringArray& where, int size)
{
    std::vector<KeptTexts> perElement (static_cast<size_t> (std::max (0, size)));
    visited (static_cast<std::int64_t> (kept.size()));

    for (auto& text : kept)
    {
        if (text.where.size() <= where.size() || !startsWith (text.where, where))
            continue;

        const auto& step = text.where[where.size()];
        const auto index = step.getIntValue();

        if (!juce::isPositiveAndBelow (index, size) || step != juce::String (index))
            continue;

        text.where.removeRange (0, where.size() + 1);
        perElement[static_cast<size_t> (index)].push_back (std::move (text));
    }

    return perElement;
}

const KeptText* keptAt (const KeptTexts& kept, const juce::StringArray& where, const juce::String& text)
{
    visited (static_cast<std::int64_t> (kept.size()));

    for (const auto& k : kept)
        if (k.where == where && k.text == text)
            return &k;

    return nullptr;
}

std::int64_t keptPlacesVisited()
{
    return placesVisited.load (std::memory_order_relaxed);
}

void putBack (juce::var& value, const KeptTexts& kept)
{
    for (const auto& text : kept)
    {
        if (text.where.isEmpty())
            continue;

        // Objects and arrays are shared by reference: the walk changes `value`.
        auto parent = value;

        for (int i = 0; i + 1 < text.where.size() && !parent.isVoid(); ++i)
            parent = childOf (parent, text.where[i]);

        const auto& last = text.where[text.where.size() - 1];

        if (auto* object = parent.getDynamicObject())
        {
            const juce::Identifier key (last);

            if (const auto& current = object->getProperty (key); current.isString() && current.toString() == text.text)
                object->setProperty (key, juce::var (text.bytes));
        }
        else if (auto* array = parent.getArray())
        {
            const auto index = last.getIntValue();

            if (juce::isPositiveAndBelow (index, array->size()) && array->getReference (index).isString() &&
                array->getReference (index).toString() == text.text)
                array->set (index, juce::var (text.bytes));
        }
    }
}

void logTextsNotUtf8 (const juce::String& prefix, const juce::File& file, int count)
{
    juce::Logger::writeToLog (prefix + file.getFileName() + ": " + juce::String (count) +
                              (count == 1 ? " texto fora de UTF-8 lido" : " textos fora de UTF-8 lidos") +
                              " com U+FFFD, o resto mantido");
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

void logMovedAside (const juce::String& prefix, const juce::File& file, const juce::File& kept)
{
    juce::Logger::writeToLog (prefix + file.getFileName() + " ilegivel" +
                              (kept != juce::File() ? ", guardado como " + kept.getFileName()
                                                    : juce::String (", nao foi possivel guarda-lo a parte")));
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

juce::String textOf (const juce::var& value)
{
    if (value.isArray() || value.getDynamicObject() != nullptr)
        return {};

    return value.toString();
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
