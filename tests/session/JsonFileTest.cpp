/*
 * Tests the JSON layer that every data file goes through, from text to disk and back. toText
 * writes a fixed multi-line layout and parse turns text into a juce::var: hostile nesting and
 * broken input are refused, surrogate escapes are joined, and numbers that are too large are kept
 * finite. The lenient converters clamp a value before converting it. read reports a status and a
 * problem text, the value, and the strings that were not UTF-8, each kept with its place and raw
 * bytes. putBack puts those bytes back into a value, so that write reproduces the file that was
 * read, and write leaves the old file alone when it fails.
 */
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <session/JsonFile.h>
#include <session/Limits.h>

#include <limits>

namespace
{
using namespace kzr;

// The expected texts hold bytes above 127, so they are built from UTF-8 explicitly rather than
// taken as plain C strings.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Members are set in the order given, and the expected layouts below rely on toText keeping that
// order.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        o->setProperty (name, value);
    return juce::var (o);
}

TEST (JsonText, MultiLineLayoutWithCrLfAndUtf8)
{
    juce::Array<juce::var> list{juce::var ("a"), juce::var (2)};
    // One member for each kind of value the writer meets: quotes, a tab and a newline, a control
    // character, a nested list, empty containers, an int64 past 32 bits, a double, an infinity, a
    // bool and a void.
    const auto root = object ({{"name", utf8 ("Órgão \"Hammond\"\tB3\n")},
                               {"bell", juce::String::charToString (7)},
                               {"list", list},
                               {"empty", juce::Array<juce::var>()},
                               {"none", object ({})},
                               {"big", juce::var (juce::int64 (1) << 40)},
                               {"half", 0.5},
                               {"notFinite", std::numeric_limits<double>::infinity()},
                               {"flag", true},
                               {"nothing", juce::var()}});

    const auto text = jsonfile::toText (root);

    EXPECT_EQ (text, utf8 ("{\r\n"
                           "  \"name\": \"Órgão \\\"Hammond\\\"\\tB3\\n\",\r\n"
                           "  \"bell\": \"\\u0007\",\r\n"
                           "  \"list\": [\r\n"
                           "    \"a\",\r\n"
                           "    2\r\n"
                           "  ],\r\n"
                           "  \"empty\": [],\r\n"
                           "  \"none\": {},\r\n"
                           "  \"big\": 1099511627776,\r\n"
                           "  \"half\": 0.5,\r\n"
                           "  \"notFinite\": null,\r\n"
                           "  \"flag\": true,\r\n"
                           "  \"nothing\": null\r\n"
                           "}"));

    // The second argument selects the one-line form, with ", " between elements.
    EXPECT_EQ (jsonfile::toText (list, true), "[\"a\", 2]");

    juce::var back;
    ASSERT_TRUE (jsonfile::parse (text, back));
    EXPECT_EQ (back["name"].toString(), utf8 ("Órgão \"Hammond\"\tB3\n"));
    EXPECT_EQ (back["bell"].toString(), juce::String::charToString (7));
    EXPECT_EQ (static_cast<juce::int64> (back["big"]), juce::int64 (1) << 40);
    // A written null reads back as void, the same kind of value it was written from.
    EXPECT_TRUE (back["nothing"].isVoid());
}

TEST (JsonText, DoublesReadBackExactly)
{
    // 0.1f and 123.456f are floats widened to double, so they differ from 0.1 and 123.456. Exact
    // equality means the writer must print enough digits for each double to read back bit for bit.
    const double values[] = {0.1f, 0.1, 123.456f, 1.0 / 3.0, -6.0, 2500.0, 1e-7, 1e300, -0.0};
    juce::Array<juce::var> list;
    for (auto v : values)
        list.add (v);

    juce::var back;
    ASSERT_TRUE (jsonfile::parse (jsonfile::toText (list), back));

    for (int i = 0; i < list.size(); ++i)
    {
        // Whole-valued doubles such as -6.0 and 2500.0 must come back as doubles and not as
        // integers.
        EXPECT_TRUE (back[i].isDouble()) << i;
        EXPECT_EQ (static_cast<double> (back[i]), values[i]) << i;
    }
}

TEST (JsonParse, HostileAndBrokenTexts)
{
    struct Case
    {
        const char* label;
        juce::String text;
        bool parses;
    };

    // A scalar root such as 42 is refused. Of the bracket cases, 100000 open levels fail while 200
    // balanced levels parse, so nesting has a limit between the two. Brackets inside double- or
    // single-quoted strings do not count towards it.
    const Case cases[] = {
        {"empty", "", false},
        {"blank", " \r\n", false},
        {"not json", "settings", false},
        {"cut short", "{\"a\": [1, 2", false},
        {"bare number root", "42", false},
        {"100k open brackets", juce::String::repeatedString ("[", 100000), false},
        {"100k nested objects", juce::String::repeatedString ("{\"a\":", 100000), false},
        {"200 levels", juce::String::repeatedString ("[", 200) + juce::String::repeatedString ("]", 200), true},
        {"brackets inside strings", "[\"" + juce::String::repeatedString ("[", 100000) + "\"]", true},
        {"single-quoted brackets", "['" + juce::String::repeatedString ("{", 100000) + "']", true},
        {"object", "{\"a\": 1}", true},
    };

    for (const auto& c : cases)
    {
        // A failed parse must leave the caller's var as it was, so a caller can keep its previous
        // value when reading fails.
        juce::var result ("untouched");
        EXPECT_EQ (jsonfile::parse (c.text, result), c.parses) << c.label;
        if (!c.parses)
        {
            EXPECT_EQ (result.toString(), "untouched") << c.label;
        }
    }
}

// The toolkit keeps each half of a surrogate pair as a character of its own,
// which turns into invalid UTF-8 when written back.
TEST (JsonParse, SurrogateEscapesBecomeWholeCharacters)
{
    const auto keyboard = utf8 ("\xf0\x9f\x8e\xb9"); // U+1F3B9
    const auto fffd = utf8 ("\xef\xbf\xbd");

    struct Case
    {
        const char* label;
        juce::String text;
        juce::String expected;
    };

    const Case cases[] = {
        {"pair", "[\"\\ud83c\\udfb9\"]", keyboard},
        {"pair in upper case, between text", "[\"a\\uD83C\\uDFB9b\"]", "a" + keyboard + "b"},
        {"pair in single quotes", "['\\ud83c\\udfb9']", keyboard},
        {"two pairs", "[\"\\ud83c\\udfb9\\ud83c\\udfb9\"]", keyboard + keyboard},
        {"high half at the end", "[\"a\\ud83c\"]", "a" + fffd},
        {"low half alone", "[\"\\udfb9a\"]", fffd + "a"},
        {"two high halves, then a low one", "[\"\\ud83c\\ud83c\\udfb9\"]", fffd + keyboard},
        {"high half before another escape", "[\"\\ud83c\\u0041\"]", fffd + "A"},
        {"escaped backslash stays text", "[\"\\\\ud83c\"]", "\\ud83c"},
        {"plain escape", "[\"\\u00e9\"]", utf8 ("\xc3\xa9")},
    };

    for (const auto& c : cases)
    {
        juce::var result;
        ASSERT_TRUE (jsonfile::parse (c.text, result)) << c.label;
        EXPECT_EQ (result[0].toString(), c.expected) << c.label;
        EXPECT_EQ (jsonfile::toText (result, true), "[\"" + c.expected.replace ("\\", "\\\\") + "\"]") << c.label;
    }

    // Outside strings an escape is no escape: still a syntax error.
    juce::var result;
    // Escapes are only recognised inside strings.
    EXPECT_FALSE (jsonfile::parse ("[\\ud83c]", result));
}

TEST (JsonParse, OversizedNumbersBecomeFiniteDoubles)
{
    juce::var v;
    ASSERT_TRUE (jsonfile::parse ("[99999999999999999999999999, -123456789012345678901, 1e99999999999, 1e-99999999999, "
                                  "123456789012345678, 9e300]",
                                  v));

    EXPECT_TRUE (v[0].isDouble());
    // 26 nines do not fit in an int64, so the value becomes the nearest double, about 1e26, rather
    // than wrapping around.
    EXPECT_DOUBLE_EQ (static_cast<double> (v[0]), 1e26);
    EXPECT_DOUBLE_EQ (static_cast<double> (v[1]), -123456789012345678901.0);
    // An exponent too large to represent gives the largest finite double and not infinity, and one
    // too small gives 0.
    EXPECT_EQ (static_cast<double> (v[2]), std::numeric_limits<double>::max());
    EXPECT_EQ (static_cast<double> (v[3]), 0.0);
    // Eighteen digits still fit in an int64, so the value stays an exact integer.
    EXPECT_EQ (static_cast<juce::int64> (v[4]), 123456789012345678LL);
    EXPECT_DOUBLE_EQ (static_cast<double> (v[5]), 9e300);
}

TEST (JsonValues, LenientReadersClampBeforeConverting)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        juce::var value;
        int asInt;       // fallback 5, range -10..10
        double asDouble; // fallback 0.5, range -1..1
        bool asBool;     // fallback true
    };

    const Case cases[] = {
        {3, 3, 1.0, true},
        {0, 0, 0.0, false},
        {-50, -10, -1.0, true},
        {1e300, 10, 1.0, true},
        {-1e300, -10, -1.0, true},
        {2.7, 2, 1.0, true},
        {-2.7, -2, -1.0, true},
        {0.0, 0, 0.0, true},
        {nan, 5, 0.5, true},
        {juce::var (juce::int64 (1) << 40), 10, 1.0, true},
        {juce::var (-(juce::int64 (1) << 40)), -10, -1.0, true},
        {"7", 5, 0.5, true},
        {false, 5, 0.5, false},
        {juce::var(), 5, 0.5, true},
        {juce::Array<juce::var>{1}, 5, 0.5, true},
    };

    for (const auto& c : cases)
    {
        // The one-line text of the value, used only to name the failing case.
        const auto label = jsonfile::toText (c.value, true);
        EXPECT_EQ (jsonfile::toInt (c.value, 5, -10, 10), c.asInt) << label;
        EXPECT_EQ (jsonfile::toDouble (c.value, 0.5, -1.0, 1.0), c.asDouble) << label;
        EXPECT_EQ (jsonfile::toBool (c.value, true), c.asBool) << label;
    }

    // Without an explicit range, an int's own limits bound the result.
    EXPECT_EQ (jsonfile::toInt (1e300, 0), std::numeric_limits<int>::max());
    EXPECT_EQ (jsonfile::toInt (-1e300, 0), std::numeric_limits<int>::min());
}

TEST (JsonFileWrite, ReplacesTheTargetAndLeavesNoTemporary)
{
    test::TempFolder folder;
    const auto target = folder.child ("settings.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    const auto value = object ({{"a", utf8 ("ção")}});
    // The existing "old" target must be replaced.
    ASSERT_TRUE (jsonfile::write (target, value));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    // The file holds exactly what toText makes, with nothing added.
    EXPECT_EQ (bytes.toString(), jsonfile::toText (value));
    // Only the target is in the folder, so no temporary file was left beside it.
    EXPECT_EQ (folder.entryNames(), juce::StringArray ("settings.json"));

    const auto read = jsonfile::read (target, limits::maxSettingsFileBytes);
    ASSERT_EQ (read.status, jsonfile::ReadStatus::ok);
    EXPECT_EQ (read.value["a"].toString(), utf8 ("ção"));
}

TEST (JsonFileWrite, RefusesTargetsItCannotReplace)
{
    test::TempFolder folder;
    folder.child ("dir.json").createDirectory();

    // The three refused targets are a directory at the path, a path whose parent folder does not
    // exist, and a default juce::File.
    EXPECT_FALSE (jsonfile::write (folder.child ("dir.json"), juce::var (juce::Array<juce::var>())));
    EXPECT_FALSE (jsonfile::write (folder.child ("missing/settings.json"), juce::var (juce::Array<juce::var>())));
    EXPECT_FALSE (jsonfile::write (juce::File(), juce::var (juce::Array<juce::var>())));
    // None of the refused writes created anything.
    EXPECT_EQ (folder.entryNames(), juce::StringArray ("dir.json"));
}

TEST (JsonFileWrite, AFailedWriteLeavesTheOldFileByteIdentical)
{
    test::TempFolder folder;
    const auto target = folder.child ("library.json");
    const juce::String old ("{\"old\": true}");
    ASSERT_TRUE (target.replaceWithText (old));

    // Sizes around the stream's 16 KiB buffer, so short writes happen both
    // while writing and while flushing.
    for (const int length : {3000, 20000, 100000})
    {
        const auto value = object ({{"text", juce::String::repeatedString ("x", length)}});
        {
            // While this object lives, writes past 2048 bytes fail. The enclosing block ends it
            // before the old file is checked.
            test::FileSizeLimit limit (2048);
            const auto written = jsonfile::write (target, value);
            EXPECT_FALSE (written.wasOk()) << length;
            // The failure reaches the caller as a Result with this message, and nothing is thrown.
            EXPECT_EQ (written.getErrorMessage(), "limite de tamanho de arquivo atingido") << length;
        }

        // At each of the three sizes the old text survives byte for byte, and no partial or
        // temporary file remains.
        EXPECT_EQ (target.loadFileAsString(), old) << length;
        EXPECT_EQ (folder.entryNames(), juce::StringArray ("library.json")) << length;
    }
}

TEST (JsonFileRead, MissingUnusableAndGood)
{
    test::TempFolder folder;
    const auto file = folder.child ("x.json");

    EXPECT_EQ (jsonfile::read (file, limits::maxSettingsFileBytes).status, jsonfile::ReadStatus::missing);

    file.createDirectory();
    // A directory at the path counts as missing and not as unusable.
    EXPECT_EQ (jsonfile::read (file, limits::maxSettingsFileBytes).status, jsonfile::ReadStatus::missing);
    file.deleteRecursively();

    struct Case
    {
        const char* label;
        juce::MemoryBlock bytes;
        jsonfile::ReadStatus status;
    };

    const auto block = [] (std::initializer_list<unsigned char> b) { return juce::MemoryBlock (b.begin(), b.size()); };

    // A leading UTF-8 byte-order mark is skipped, and an empty file is unusable. A byte that is
    // not UTF-8 is accepted inside a string but makes the file unusable anywhere else.
    const Case cases[] = {
        {"object", block ({'{', '}'}), jsonfile::ReadStatus::ok},
        {"byte-order mark", block ({0xef, 0xbb, 0xbf, '[', ']'}), jsonfile::ReadStatus::ok},
        {"empty file", {}, jsonfile::ReadStatus::unusable},
        {"byte that is not UTF-8 in a string", block ({'[', '"', 0xff, '"', ']'}), jsonfile::ReadStatus::ok},
        {"byte that is not UTF-8 outside the strings", block ({'[', 0xff, ']'}), jsonfile::ReadStatus::unusable},
        {"not json", block ({'h', 'i'}), jsonfile::ReadStatus::unusable},
    };

    for (const auto& c : cases)
    {
        file.deleteFile();
        ASSERT_TRUE (file.create());
        ASSERT_TRUE (file.appendData (c.bytes.getData(), c.bytes.getSize()));
        const auto read = jsonfile::read (file, limits::maxSettingsFileBytes);
        EXPECT_EQ (read.status, c.status) << c.label;
        // problem is empty exactly when the status is ok.
        EXPECT_EQ (read.problem.isEmpty(), c.status == jsonfile::ReadStatus::ok) << c.label;
    }
}

// A string that an older program wrote without checking it (a surrogate form
// for a character beyond the first plane, an overlong form, a byte of another
// encoding) costs only itself: read with U+FFFD, the rest of the file as it
// was, and its bytes kept so that writing the value back where nothing
// changed it gives the very file that was read.
TEST (JsonFileRead, AStringThatIsNotUtf8CostsOnlyItself)
{
    // U+FFFD in UTF-8, which each rejected byte is read as.
    const std::string r = "\xef\xbf\xbd";

    struct Case
    {
        const char* label;
        std::string bytes; // of the odd string, between its quotes
        std::string read;  // the text it is read as
    };

    // Each byte that cannot start or continue a valid sequence becomes its own U+FFFD: the
    // six-byte surrogate form gives six, the overlong forms give two and three, and FF gives one.
    // In the last case the escapes around the bad byte still decode normally.
    const Case cases[] = {
        {"surrogate form",
         "a\xed\xa0\xbd\xed\xb8\x80"
         "b",
         "a" + r + r + r + r + r + r + "b"},
        {"overlong form, two bytes",
         "a\xc0\xaf"
         "b",
         "a" + r + r + "b"},
        {"overlong form, three bytes",
         "a\xe0\x80\xaf"
         "b",
         "a" + r + r + r + "b"},
        {"byte FF",
         "a\xff"
         "b",
         "a" + r + "b"},
        {"beside escapes", "\\\"x\xff\\n", "\"x" + r + "\n"},
    };

    test::TempFolder folder;
    const auto file = folder.child ("x.json");
    const auto copy = folder.child ("y.json");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // In the writer's own layout, so that a write of what was read gives
        // the same bytes.
        const auto layout = jsonfile::toText (object ({{"good", utf8 ("\xc3\x93rg\xc3\xa3o")},
                                                       {"odd", juce::Array<juce::var> ({1, "@"})},
                                                       {"after", "x"}}))
                                .toStdString();
        // at is the position of the opening quote of "@", so the @ is at at+1 and its closing
        // quote at at+2.
        const auto at = layout.find ("\"@\"");
        // Only the @ is replaced by the odd bytes, and both quotes and all other bytes stay in the
        // writer's layout.
        const auto original = layout.substr (0, at + 1) + c.bytes + layout.substr (at + 2);
        ASSERT_TRUE (file.replaceWithData (original.data(), original.size()));

        test::LogCapture log;
        auto read = jsonfile::read (file, limits::maxSettingsFileBytes);
        ASSERT_EQ (read.status, jsonfile::ReadStatus::ok);
        // read itself logs nothing; it only counts and keeps.
        EXPECT_TRUE (log.lines().isEmpty()) << "the caller says it, with its own words";
        EXPECT_EQ (read.value["good"].toString(), utf8 ("\xc3\x93rg\xc3\xa3o"));
        EXPECT_EQ (read.value["after"].toString(), "x");
        EXPECT_EQ (read.value["odd"][0], juce::var (1));
        EXPECT_EQ (read.value["odd"][1].toString(), utf8 (c.read.c_str()));
        EXPECT_EQ (read.textsNotUtf8, 1);
        ASSERT_EQ (read.kept.size(), 1u);
        // An array index is recorded as its decimal text, so the string at odd[1] has the place
        // ("odd", "1").
        EXPECT_EQ (read.kept[0].where, juce::StringArray ("odd", "1"));
        // The kept bytes are exactly those between the quotes as they stood in the file, escapes
        // included.
        EXPECT_EQ (read.kept[0].bytes, juce::MemoryBlock (c.bytes.data(), c.bytes.size()));

        // putBack must run before write; without it the file would be written with U+FFFD in place
        // of the original bytes.
        jsonfile::putBack (read.value, read.kept);
        ASSERT_TRUE (jsonfile::write (copy, read.value));
        juce::MemoryBlock written;
        ASSERT_TRUE (copy.loadFileAsData (written));
        EXPECT_EQ (std::string (static_cast<const char*> (written.getData()), written.getSize()), original);
    }
}

// Only the place a text was read from, still holding that text, gets its
// bytes back; each odd string keeps its own bytes, also two that read alike.
TEST (JsonFileRead, KeptTextsGoBackOnlyWhereTheyWereAndUnchanged)
{
    // There are five odd texts: a[0], a[1], the key "b\xff", the single-quoted 'y\xff' and c. Only
    // the three double-quoted values can be kept.
    const std::string text = "{\"a\": [\"x\xe9\", \"x\xe8\"], \"b\xff\": 'y\xff', \"c\": \"x\xe9\"}";
    test::TempFolder folder;
    const auto file = folder.child ("x.json");
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    const auto read = jsonfile::read (file, limits::maxSettingsFileBytes);
    ASSERT_EQ (read.status, jsonfile::ReadStatus::ok);
    const auto xr = utf8 ("x\xef\xbf\xbd");
    EXPECT_EQ (read.textsNotUtf8, 5) << "a key and a single-quoted string count too";
    ASSERT_EQ (read.kept.size(), 3u) << "neither a key nor a single-quoted string can be put back as it stood";

    const auto bytesAt = [&] (const juce::StringArray& where) -> std::string
    {
        // keptAt finds an entry only if both the place and the text it was read as match, and
        // returns nullptr otherwise.
        const auto* kept = jsonfile::keptAt (read.kept, where, xr);
        return kept != nullptr ? std::string (static_cast<const char*> (kept->bytes.getData()), kept->bytes.getSize())
                               : std::string ("none");
    };

    // a[0] and c read alike, as "x" plus U+FFFD, yet each gets back its own bytes.
    EXPECT_EQ (bytesAt ({"a", "0"}), "x\xe9");
    EXPECT_EQ (bytesAt ({"a", "1"}), "x\xe8");
    EXPECT_EQ (bytesAt ({"c"}), "x\xe9");
    // keptBelow returns the entries under a prefix, with their places made relative to it, so a[1]
    // becomes just "1".
    EXPECT_EQ (jsonfile::keptBelow (read.kept, {"a"}).size(), 2u);
    EXPECT_EQ (jsonfile::keptBelow (read.kept, {"a"})[1].where, juce::StringArray ("1"));

    // A value made anew: changed, moved and kept places.
    auto value =
        object ({{"a", juce::Array<juce::var> ({juce::var ("changed"), juce::var (xr)})}, {"c", xr}, {"d", xr}});
    jsonfile::putBack (value, read.kept);
    EXPECT_EQ (value["a"][0].toString(), "changed");
    // A restored place holds binary data in place of its text.
    ASSERT_TRUE (value["a"][1].isBinaryData());
    EXPECT_EQ (*value["a"][1].getBinaryData(), juce::MemoryBlock ("x\xe8", 2));
    EXPECT_TRUE (value["c"].isBinaryData());
    EXPECT_TRUE (value["d"].isString()) << "no text was read there";
    // Places the value no longer has: nothing is put there.
    auto shorter = object ({{"a", juce::Array<juce::var> ({juce::var ("changed")})}, {"c", juce::Array<juce::var>()}});
    // a[1] no longer exists and c is now an array, so neither gets bytes back and the value does
    // not grow.
    jsonfile::putBack (shorter, read.kept);
    EXPECT_EQ (jsonfile::toText (shorter, true), "{\"a\": [\"changed\"], \"c\": []}");
    auto fewer = object ({{"list", juce::Array<juce::var> ({object ({{"name", xr}})})}});
    // Index "3" is past the end of the list and "0x" is not a plain index, so neither place is
    // found.
    jsonfile::putBack (fewer, {{{"list", "3", "name"}, xr, juce::MemoryBlock ("x\xe9", 2)},
                               {{"list", "0x", "name"}, xr, juce::MemoryBlock ("x\xe9", 2)}});
    EXPECT_TRUE (fewer["list"][0]["name"].isString());

    // toText writes a restored place as the text it was read as. Only write emits the raw bytes.
    EXPECT_EQ (jsonfile::toText (value, true),
               "{\"a\": [\"changed\", \"" + xr + "\"], \"c\": \"" + xr + "\", \"d\": \"" + xr + "\"}")
        << "as text the bytes are what a text can hold";
}

// A valid string that reads like an odd one (U+FFFD written as itself or as
// an escape) keeps its own text: an odd string's bytes go back to the odd
// string's place only, whatever comes first in the file.
TEST (JsonFileRead, AValidStringThatReadsAlikeNeverTakesAnOddOnesBytes)
{
    // a holds a real U+FFFD in UTF-8 and b holds it as an escape, and d[0] and d[2] do the same
    // inside the array. Only c and d[1] hold bytes that are not UTF-8.
    const std::string text = "{\"a\": \"x\xef\xbf\xbd\", \"b\": \"x\\ufffd\", \"c\": \"x\xe9\", "
                             "\"d\": [\"x\\uFFFD\", \"x\xe8\", \"x\xef\xbf\xbd\"]}";
    test::TempFolder folder;
    const auto file = folder.child ("x.json");
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    const auto read = jsonfile::read (file, limits::maxSettingsFileBytes);
    ASSERT_EQ (read.status, jsonfile::ReadStatus::ok);
    EXPECT_EQ (read.textsNotUtf8, 2);
    ASSERT_EQ (read.kept.size(), 2u);
    EXPECT_EQ (read.kept[0].where, juce::StringArray ("c"));
    EXPECT_EQ (read.kept[0].bytes, juce::MemoryBlock ("x\xe9", 2));
    EXPECT_EQ (read.kept[1].where, juce::StringArray ("d", "1"));
    EXPECT_EQ (read.kept[1].bytes, juce::MemoryBlock ("x\xe8", 2));
}

// A member given twice (which the program never writes) holds the value of
// its last appearance, as the parser keeps it: only that value's bytes are
// kept, never those of a value the parser dropped, whatever stands between.
TEST (JsonFileRead, AMemberGivenTwiceKeepsOnlyTheBytesOfItsValueInEffect)
{
    struct Case
    {
        const char* label;
        std::string text;
        std::vector<std::pair<std::string, std::string>> kept; // place joined by "/", bytes
    };

    // The last appearance of a key wins. Entries are kept in the order their values stand in the
    // file, so b comes before the later a. An object that was dropped loses its inner odd strings
    // as well.
    const Case cases[] = {
        {"the same text twice", "{\"a\": \"x\xe9\", \"a\": \"x\xe8\"}", {{"a", "x\xe8"}}},
        {"another member between",
         "{\"a\": \"x\xe9\", \"b\": \"x\xe7\", \"a\": \"x\xe8\"}",
         {{"b", "x\xe7"}, {"a", "x\xe8"}}},
        {"a valid value that reads alike in effect", "{\"a\": \"x\xe9\", \"a\": \"x\\ufffd\"}", {}},
        {"a plain value in effect", "{\"a\": \"x\xe9\", \"a\": \"plain\", \"b\": \"x\xe7\"}", {{"b", "x\xe7"}}},
        {"an object dropped whole", "{\"a\": {\"k\": \"x\xe9\"}, \"a\": {\"m\": 1}}", {}},
        {"deeper down", "{\"o\": [1, {\"k\": \"x\xe9\", \"k\": \"x\xe8\"}]}", {{"o/1/k", "x\xe8"}}},
    };

    test::TempFolder folder;
    const auto file = folder.child ("x.json");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        const auto read = jsonfile::read (file, limits::maxSettingsFileBytes);
        ASSERT_EQ (read.status, jsonfile::ReadStatus::ok);

        std::vector<std::pair<std::string, std::string>> kept;
        // Places are joined with "/" so each case can list them compactly.
        for (const auto& k : read.kept)
            kept.emplace_back (k.where.joinIntoString ("/").toStdString(),
                               std::string (static_cast<const char*> (k.bytes.getData()), k.bytes.getSize()));

        EXPECT_EQ (kept, c.kept);
    }
}

TEST (JsonFileRead, FilesOverTheLimitAreNotRead)
{
    test::TempFolder folder;
    const auto file = folder.child ("x.json");
    constexpr std::int64_t limit = 1000;

    for (const auto extra : {-1, 0, 1})
    {
        // The text is "[" and "]" around limit+extra-2 spaces, all ASCII, so it has 999, 1000 and
        // 1001 characters.
        const juce::String text = "[" + juce::String::repeatedString (" ", static_cast<int> (limit + extra) - 2) + "]";
        ASSERT_TRUE (jsonfile::replaceWithText (file, text));
        // A file of exactly the limit is read, and one byte over is unusable.
        EXPECT_EQ (jsonfile::read (file, limit).status,
                   extra <= 0 ? jsonfile::ReadStatus::ok : jsonfile::ReadStatus::unusable)
            << extra;
    }
}

TEST (JsonFileMoveAside, KeepsEveryBadGeneration)
{
    test::TempFolder folder;
    const auto file = folder.child ("settings.json");

    ASSERT_TRUE (file.replaceWithText ("first"));
    // The first bad generation takes the plain .bad name.
    EXPECT_EQ (jsonfile::moveAside (file), folder.child ("settings.json.bad"));
    ASSERT_TRUE (file.replaceWithText ("second"));
    // The second generation must not overwrite the first, so it gets another name that still ends
    // in .bad.
    const auto second = jsonfile::moveAside (file);

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (folder.child ("settings.json.bad").loadFileAsString(), "first");
    EXPECT_EQ (second.loadFileAsString(), "second");
    EXPECT_TRUE (second.getFileName().endsWith (".bad"));
    // With no file left to move, the result is a default juce::File.
    EXPECT_EQ (jsonfile::moveAside (file), juce::File());
}
} // namespace
