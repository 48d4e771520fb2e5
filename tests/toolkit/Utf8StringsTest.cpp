// The toolkit as this project builds it: its conversions of UTF-8 bytes into
// juce::String (file names, command lines) never write or read past a buffer,
// write U+FFFD for each maximal ill-formed part, and leave a String whose own
// bytes are well-formed, so later String calls on it stay in bounds.
#include "instruments/Utf8Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace kzr
{
namespace
{
    // The UTF-8 form of U+FFFD; every expected text puts one of these per ill-formed part.
    const std::string replacement = "\xef\xbf\xbd";

    // Longer than the toolkit's buffers are rounded up to: a buffer sized by a
    // miscount overflows.
    const std::string tail (40, 't');

    // Turns a literal into a std::string so it can join other literals with +; two bare char
    // pointers cannot be added.
    std::string raw (const char* bytes)
    {
        return bytes;
    }

    // Repeating the two bytes FF FE ten times gives 20 bytes, neither of which can start or
    // continue UTF-8, so that name's expected text holds twenty replacements.
    std::string repeated (const std::string& text, int times)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    }

    // One file name as raw bytes, and the UTF-8 text every conversion must give for it; valid
    // names have equal bytes and expected text.
    struct Name
    {
        const char* what;
        std::string bytes;
        std::string expected; // UTF-8
    };

    // Built once on first use and shared by every test below.
    const std::vector<Name>& names()
    {
        const auto r = replacement;
        // Each maximal ill-formed piece gives one replacement. C0 can never start a sequence, so
        // C0 80 gives two. E0 needs A0 to BF next and ED needs 80 to 9F, so E0 80 AF and ED A0 80
        // give three each. F4 needs 80 to 8F, so F4 90 80 80 gives four. E2 82 is a valid start
        // cut short, so it gives one.
        static const std::vector<Name> table{
            {"a lone 0x80", "Piano 5" + raw ("\x80") + " 000" + tail, "Piano 5" + r + " 000" + tail},
            {"C0 80, an overlong zero", "a" + raw ("\xc0\x80") + "b" + tail, "a" + r + r + "b" + tail},
            {"C0 AF, an overlong slash", "a" + raw ("\xc0\xaf") + "b" + tail, "a" + r + r + "b" + tail},
            {"E0 80 AF, an overlong slash", "a" + raw ("\xe0\x80\xaf") + "b" + tail, "a" + r + r + r + "b" + tail},
            {"E9 at the end", tail + "pads" + raw ("\xe9"), tail + "pads" + r},
            {"FF FE once", "bad" + raw ("\xff\xfe") + "name" + tail + ".sf2", "bad" + r + r + "name" + tail + ".sf2"},
            {"FF FE ten times beside a blank", "Piano " + repeated ("\xff\xfe", 10) + " x.sf2",
             "Piano " + repeated (r, 20) + " x.sf2"},
            {"ED A0 80, a surrogate", "a" + raw ("\xed\xa0\x80") + "b" + tail, "a" + r + r + r + "b" + tail},
            {"F4 90 80 80, past U+10FFFF", "a" + raw ("\xf4\x90\x80\x80") + "b" + tail,
             "a" + repeated (r, 4) + "b" + tail},
            {"E2 82, a cut sequence", "a" + raw ("\xe2\x82") + "b" + tail, "a" + r + "b" + tail},
            {"valid c cedilla", "Cabaça.sf2", "Cabaça.sf2"},
            {"valid a tilde", "Órgão.sf2", "Órgão.sf2"},
            {"valid e acute", "Café.sfz", "Café.sfz"},
            {"valid emoji", "Pad " + raw ("\xf0\x9f\x8e\xb9") + ".wav", "Pad " + raw ("\xf0\x9f\x8e\xb9") + ".wav"},
        };
        return table;
    }

    // True for the valid entries only, whose bytes already are their expected text.
    bool isValid (const Name& name)
    {
        return name.bytes == name.expected;
    }

    // The bytes in a heap block of their own size (with or without a
    // terminating zero): the address sanitizer sees any read past them.
    std::vector<char> exactCopy (const std::string& bytes, bool terminated)
    {
        std::vector<char> copy (bytes.begin(), bytes.end());
        // Forms that read up to a zero get one; forms given a size get none, so a read past the
        // size leaves the block.
        if (terminated)
            copy.push_back (0);
        // Asks the vector to drop any spare capacity the push_back may have added, so the block
        // ends where the bytes do.
        copy.shrink_to_fit();
        return copy;
    }

    // One way the toolkit turns UTF-8 bytes into a String, with what its result starts with before
    // the converted name.
    struct Form
    {
        const char* what;
        bool terminated;    // reads a zero-terminated copy, else one without the zero
        std::string prefix; // what the form puts before the name
        std::function<juce::String (const char* bytes, std::size_t size)> make;
    };

    const std::vector<Form>& forms()
    {
        using juce::CharPointer_UTF8;
        // Every form is given the copy's data and the name's byte count; forms that read up to a
        // zero ignore the count, and 1000 characters is above every name's length, so that limit
        // never cuts.
        static const std::vector<Form> table{
            {"String (CharPointer_UTF8)", true, "",
             [] (const char* b, std::size_t) { return juce::String (CharPointer_UTF8 (b)); }},
            {"String (CharPointer_UTF8, maxChars)", true, "",
             [] (const char* b, std::size_t) { return juce::String (CharPointer_UTF8 (b), 1000); }},
            {"String (CharPointer_UTF8, CharPointer_UTF8)", false, "",
             [] (const char* b, std::size_t n)
             { return juce::String (CharPointer_UTF8 (b), CharPointer_UTF8 (b + n)); }},
            {"String::fromUTF8 (bytes)", true, "",
             [] (const char* b, std::size_t) { return juce::String::fromUTF8 (b); }},
            {"String::fromUTF8 (bytes, size)", false, "",
             [] (const char* b, std::size_t n) { return juce::String::fromUTF8 (b, static_cast<int> (n)); }},
            {"String (std::string)", false, "",
             [] (const char* b, std::size_t n) { return juce::String (std::string (b, n)); }},
            {"String (StringRef)", true, "",
             [] (const char* b, std::size_t) { return juce::String (juce::StringRef (CharPointer_UTF8 (b))); }},
            {"operator+= (const char*)", true, "[",
             [] (const char* b, std::size_t)
             {
                 // Starts from non-empty text so the bytes go through the append path rather than
                 // a plain construction; prefix holds the same bracket.
                 juce::String s ("[");
                 s += b;
                 return s;
             }},
            {"appendCharPointer (start, end)", false, "[",
             [] (const char* b, std::size_t n)
             {
                 // As with operator+=, the bracket makes this an append onto existing text, and
                 // the end pointer bounds the read to the name's bytes.
                 juce::String s ("[");
                 s.appendCharPointer (CharPointer_UTF8 (b), CharPointer_UTF8 (b + n));
                 return s;
             }},
        };
        return table;
    }

    // Crosses every name with every form, so each conversion sees each ill-formed kind and each
    // valid script.
    TEST (ToolkitUtf8Strings, EveryConversionReplacesIllFormedPartsAndKeepsValidText)
    {
        for (const auto& name : names())
        {
            for (const auto& form : forms())
            {
                SCOPED_TRACE (std::string (name.what) + " through " + form.what);
                const auto bytes = exactCopy (name.bytes, form.terminated);
                const auto text = form.make (bytes.data(), name.bytes.size());

                EXPECT_EQ (text.toStdString(), form.prefix + name.expected);
                // Beyond matching the text, the String's stored bytes must pass
                // utf8::isWellFormed.
                EXPECT_TRUE (utf8::isWellFormed (text));
            }
        }
    }

    // Limits given in characters or bytes, or an end pointer, end the conversion where they fall,
    // even inside a sequence.
    TEST (ToolkitUtf8Strings, LimitsCountReplacementsAsCharactersAndStopAtTheEnd)
    {
        const auto r = replacement;
        struct Case
        {
            const char* what;
            std::function<juce::String()> make;
            std::string expected;
        };
        // With a limit of two characters, a and then the first 80 as one replacement fill it, so
        // the second 80 and z are dropped. A length of four keeps C3 without its second byte,
        // giving one replacement. An end three bytes in keeps F0 9F of the emoji, giving one
        // replacement. A zero inside the length ends the text, so the 80 after it is never read.
        const Case cases[]{
            {"two characters of a, 80, 80, z", [] { return juce::String (juce::CharPointer_UTF8 ("a\x80\x80z"), 2); },
             "a" + r},
            {"a length that cuts an e acute", [] { return juce::String::fromUTF8 ("caf\xc3\xa9", 4); }, "caf" + r},
            {"an end that cuts a four-byte sequence",
             []
             {
                 const char* b = "x\xf0\x9f\x8e\xb9";
                 return juce::String (juce::CharPointer_UTF8 (b), juce::CharPointer_UTF8 (b + 3));
             },
             "x" + r},
            {"a zero inside the length", [] { return juce::String::fromUTF8 ("ab\0\x80", 4); }, "ab"},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto text = c.make();
            EXPECT_EQ (text.toStdString(), c.expected);
            EXPECT_TRUE (utf8::isWellFormed (text));
        }
    }

    // 7.0.5 takes these bytes for UTF-8 (its own check accepts overlong forms
    // and surrogates) and kept them; others it reads as Windows-1252.
    TEST (ToolkitUtf8Strings, TextFromDataIsWellFormed)
    {
        // createStringFromData must leave well-formed bytes for every name; only valid names have
        // a fixed expected text, since ill-formed data may be read as another encoding.
        for (const auto& name : names())
        {
            SCOPED_TRACE (name.what);
            const auto bytes = exactCopy (name.bytes, false);
            const auto text = juce::String::createStringFromData (bytes.data(), static_cast<int> (bytes.size()));

            EXPECT_TRUE (utf8::isWellFormed (text));
            if (isValid (name))
            {
                EXPECT_EQ (text.toStdString(), name.expected);
            }
        }

        // The literal is split so the hex escape ends at AF instead of taking the b into it; the
        // overlong slash must come back as two replacements.
        const auto overlong = juce::String::createStringFromData ("a\xc0\xaf"
                                                                  "b",
                                                                  4);
        EXPECT_EQ (overlong.toStdString(), "a" + replacement + replacement + "b");
    }

    // What the mend leaves as 7.0.5 has it: data that 7.0.5's loose check
    // refuses as UTF-8 is read whole as Windows-1252 (no U+FFFD, the valid
    // UTF-8 beside it misread too), and text from UTF-16 or UTF-32 keeps a
    // surrogate or a value past U+10FFFF, so that String is not well-formed.
    TEST (ToolkitUtf8Strings, WhatTheMendLeavesAsItWas)
    {
        struct FromData
        {
            const char* what;
            std::string bytes;
            std::string expected;
        };
        // Each entry is createStringFromData's whole output for its bytes; literals are split
        // where a following letter would otherwise join the hex escape.
        const FromData fromData[]{
            {"E9 beside a valid e acute", "Caf\xc3\xa9 \xe9", "Caf\xc3\x83\xc2\xa9 \xc3\xa9"},
            {"80, then 81, 8D, 8F, 90 and 9D, which the code page leaves out",
             "a\x80\x81\x8d\x8f\x90\x9d"
             "b",
             "a\xe2\x82\xac\x07\x07\x07\x07\x07"
             "b"},
            {"F4 90 80 80, past U+10FFFF", "a\xf4\x90\x80\x80", "a\xc3\xb4\x07\xe2\x82\xac\xe2\x82\xac"},
            {"one byte alone, as Latin-1", "\xe9", "\xc3\xa9"},
            {"a zero before FF ends the text", std::string ("ab\0\xff", 4), "ab"},
            {"a surrogate pair after a UTF-16 byte-order mark, one half at a time",
             std::string ("\xff\xfe\x3c\xd8\xb9\xdf"
                          "a\0",
                          8),
             "\xed\xa0\xbc\xed\xbe\xb9"
             "a"},
        };

        for (const auto& c : fromData)
        {
            SCOPED_TRACE (c.what);
            // Copied without a zero, so a read past the given size shows up under the sanitizer.
            const auto bytes = exactCopy (c.bytes, false);
            const auto text = juce::String::createStringFromData (bytes.data(), static_cast<int> (bytes.size()));
            EXPECT_EQ (text.toStdString(), c.expected);
        }

        // A lone high half between two letters, which comes back as the three-byte form of 0xD800.
        const juce::CharPointer_UTF16::CharType loneHalf[]{'a', static_cast<juce::CharPointer_UTF16::CharType> (0xd800),
                                                           'b', 0};
        // One past U+10FFFF, which UTF-32 input carries through as four bytes.
        const juce::CharPointer_UTF32::CharType pastTheEnd[]{'a', 0x110000, 0};
        juce::String appended ("a");
        // Appends a low half alone onto existing text, through the wchar_t path of operator+=.
        appended += static_cast<wchar_t> (0xdc00);

        struct Wide
        {
            const char* what;
            juce::String text;
            std::string expected;
        };
        const Wide wide[]{
            {"a lone UTF-16 half", juce::String (juce::CharPointer_UTF16 (loneHalf)),
             "a\xed\xa0\x80"
             "b"},
            {"UTF-32 past U+10FFFF", juce::String (juce::CharPointer_UTF32 (pastTheEnd)), "a\xf4\x90\x80\x80"},
            {"charToString of a surrogate", juce::String::charToString (0xd800), "\xed\xa0\x80"},
            {"operator+= (wchar_t) of a surrogate", appended, "a\xed\xb0\x80"},
        };

        for (const auto& c : wide)
        {
            SCOPED_TRACE (c.what);
            EXPECT_EQ (c.text.toStdString(), c.expected);
            // Each of these keeps a code point that UTF-8 may not hold, so the check must fail.
            EXPECT_FALSE (utf8::isWellFormed (c.text));
        }
    }

    // A quoted name built with a size; unquoting it must give the converted name without quotes,
    // for valid and ill-formed names alike.
    TEST (ToolkitUtf8Strings, QuotedNamesUnquoteToTheConvertedName)
    {
        for (const auto& name : names())
        {
            SCOPED_TRACE (name.what);
            // Made with a size, which 7.0.5 copied without overflow: the fault
            // was in the unquoting.
            const auto bytes = exactCopy ("\"" + name.bytes + "\"", false);
            const auto quoted = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));

            EXPECT_EQ (quoted.unquoted().toStdString(), name.expected);
        }
    }

    // The slash splits paths whatever the name's bytes are. A name as the last part, and as a
    // folder in the middle, both come back converted, and the parents stay as typed.
    TEST (ToolkitUtf8Strings, FilePathsSplitAtTheirSlashes)
    {
        for (const auto& name : names())
        {
            SCOPED_TRACE (name.what);
            // Zero-terminated because both File constructions below read up to the zero.
            const auto filePath = exactCopy ("/tmp/sons/" + name.bytes, true);
            const juce::File file (juce::String (juce::CharPointer_UTF8 (filePath.data())));
            EXPECT_EQ (file.getFileName().toStdString(), name.expected);
            EXPECT_EQ (file.getParentDirectory().getFullPathName(), "/tmp/sons");

            const auto folderPath = exactCopy ("/tmp/" + name.bytes + "/piano.sf2", true);
            const juce::File inFolder (juce::String::fromUTF8 (folderPath.data()));
            EXPECT_EQ (inFolder.getFileName(), "piano.sf2");
            EXPECT_EQ (inFolder.getParentDirectory().getFileName().toStdString(), name.expected);
            EXPECT_EQ (inFolder.getParentDirectory().getParentDirectory().getFullPathName(), "/tmp");
        }
    }

    // Listing order is not fixed, so names are sorted before comparing; every full path is also
    // checked for well-formed bytes, which fails the calling test without stopping it.
    std::vector<std::string> sortedUtf8 (const juce::Array<juce::File>& files)
    {
        std::vector<std::string> result;
        for (const auto& file : files)
        {
            EXPECT_TRUE (utf8::isWellFormed (file.getFullPathName())) << file.getFullPathName();
            result.push_back (file.getFileName().toStdString());
        }
        std::sort (result.begin(), result.end());
        return result;
    }

    // Files are made with raw byte names through open, not through the toolkit, then listed three
    // ways; each listing must give every name converted.
    TEST (ToolkitUtf8Strings, FolderListingsGiveEveryNameConverted)
    {
        test::TempFolder folder ("kzr-utf8");
        const auto folderBytes = folder.get().getFullPathName().toStdString();

        std::vector<std::string> expected;
        int index = 0;
        for (const auto& name : names())
        {
            // A number first: two different names may convert to one text.
            const auto prefix = std::to_string (index++) + " ";
            const auto path = folderBytes + "/" + prefix + name.bytes;
            // O_EXCL fails if the name already exists, so each entry is a file this test made.
            const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE (fd, 0) << name.what;
            ::close (fd);
            expected.push_back (prefix + name.expected);
        }
        // Sorted like the listings, so the two vectors compare entry by entry.
        std::sort (expected.begin(), expected.end());

        // Non-recursive and files only, so the listing holds just the names made above.
        juce::Array<juce::File> ranged;
        for (const auto& entry : juce::RangedDirectoryIterator (folder.get(), false, "*", juce::File::findFiles))
            ranged.add (entry.getFile());
        EXPECT_EQ (sortedUtf8 (ranged), expected);

        juce::Array<juce::File> iterated;
        // DirectoryIterator is deprecated in the toolkit; the warning is silenced so this older
        // listing path is still covered.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        juce::DirectoryIterator iterator (folder.get(), false, "*", juce::File::findFiles);
        while (iterator.next())
            iterated.add (iterator.getFile());
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        EXPECT_EQ (sortedUtf8 (iterated), expected);

        EXPECT_EQ (sortedUtf8 (folder.get().findChildFiles (juce::File::findFiles, false)), expected);
    }
} // namespace
} // namespace kzr
