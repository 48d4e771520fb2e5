/*
 * Checks the SFZ parser on text snippets and on small file trees written to temporary folders:
 * opcodes inherited through global, master and group levels, comments, defines, header names,
 * includes with their cycle and depth limits and inside imported trees, then note names and tree
 * paths. Each snippet's regions are flattened into "name=value" strings and its warnings into
 * lines, and both lists are compared whole, so an extra region or warning fails as surely as a
 * missing one.
 */
#include "instruments/SFZParser.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// "name=value;name=value" for each region, in completion order.
std::vector<std::string> describeRegions (const SFZDocument& document)
{
    // One string per region, pairs joined by ";"; the expectations list names alphabetically, so
    // they rely on the order flatten gives.
    std::vector<std::string> result;

    for (const auto& region : document.regions)
    {
        juce::StringArray pairs;

        for (const auto& [name, value] : region.opcodes.flatten())
            pairs.add (name + "=" + value);

        result.push_back (pairs.joinIntoString (";").toStdString());
    }

    return result;
}

// A snippet with the regions and warnings it must give, each in order; an empty list means none.
struct ParserCase
{
    const char* name;
    const char* text;
    std::vector<std::string> regions;
    std::vector<std::string> warnings;
};

} // namespace

TEST (SFZParser, SnippetsGiveRegionsWithInheritedOpcodes)
{
    // A region takes opcodes from every open level, its own winning; a header clears its own level
    // and those below it. Splitting shapes some results: in "a=1 b =2" the region gets only a,
    // valued "1 b"; in "junk <region> sample=b" the stray text up to "=" becomes one name; with
    // $AB and $A defined, $A is replaced first, so $AB gives "1B".
    const std::vector<ParserCase> cases = {
        {"levels on one line",
         "<group> lovel=64 <region> sample=a.wav <region> sample=b.wav hivel=100",
         {"lovel=64;sample=a.wav", "hivel=100;lovel=64;sample=b.wav"},
         {}},
        {"group header keeps global and master",
         "<global> a=1 <master> b=2 <group> c=3 <region> sample=x <group> d=4 <region> sample=y",
         {"a=1;b=2;c=3;sample=x", "a=1;b=2;d=4;sample=y"},
         {}},
        {"master header clears master and group",
         "<global> a=1 <master> b=2 <group> c=3 <master> e=5 <region> sample=y",
         {"a=1;e=5;sample=y"},
         {}},
        {"global header clears every level",
         "<global> a=1 <master> b=2 <group> c=3 <global> f=6 <region> sample=z",
         {"f=6;sample=z"},
         {}},
        {"later level wins",
         "<global> a=1 <group> a=2 <region> sample=s a=3 <region> sample=t",
         {"a=3;sample=s", "a=2;sample=t"},
         {}},
        {"opcodes before any header are dropped", "lokey=60 hikey=72\n<region> sample=a.wav", {"sample=a.wav"}, {}},
        {"values keep blanks", "<region> sample=My Piano C4.wav lokey=60", {"lokey=60;sample=My Piano C4.wav"}, {}},
        {"line comment", "<region> sample=x.wav  // comment", {"sample=x.wav"}, {}},
        {"blank before = in mid-line", "<region> a=1 b =2", {"a=1 b"}, {}},
        {"= inside a value", "<region> sample=a=b.wav", {"sample=a=b.wav"}, {}},
        {"< ends a value", "<region> sample=a.wav<region>sample=b.wav", {"sample=a.wav", "sample=b.wav"}, {}},
        {"stray text swallows the next header", "<region> junk <region> sample=b", {"junk <region> sample=b"}, {}},
        {"block comment before a header", "/* c */ <region> sample=a.wav", {"sample=a.wav"}, {}},
        {"block comment across lines",
         "<region> sample=a.wav /* x\n<region> sample=no.wav */ lokey=1",
         {"lokey=1;sample=a.wav"},
         {}},
        // The comment opens even after "//"; its lines become one, which the "//" then cuts.
        {"block comment after //",
         "<region> sample=a.wav // /* \n<region> sample=b.wav\n*/ <region> sample=c.wav",
         {"sample=a.wav"},
         {}},
        {"unclosed block comment", "<region> sample=a.wav\n/* open\n<region> sample=b.wav", {"sample=a.wav"}, {}},
        {"define", "#define $V 64\n<region> lovel=$V sample=a", {"lovel=64;sample=a"}, {}},
        {"defines in name order", "#define $AB 2\n#define $A 1\n<region> sample=$AB", {"sample=1B"}, {}},
        {"define with two blanks is empty", "#define $V  64\n<region> sample=a$V", {"sample=a"}, {}},
        {"quoted define", "#define $N \"My Piano.wav\"\n<region> sample=$N", {"sample=My Piano.wav"}, {}},
        {"define in a header name, directive in capitals", "#DEFINE$H region\n<$H> sample=a", {"sample=a"}, {}},
        {"header names ignore case and blanks", "<Region> sample=a < region > sample=b", {"sample=a", "sample=b"}, {}},
        {"unknown and ignored headers",
         "<region> sample=a <foo> x=1 <curve> y=2 <effect> z=3 <region> sample=b",
         {"sample=a", "sample=b"},
         {"Header desconhecido: <foo>"}},
        {"header without >", "<region sample=a", {}, {}},
        {"control opcodes",
         "<control> note_offset=2 set_cc1=5 label_cc1=x other=1 <region> sample=a",
         {"note_offset=2;sample=a"},
         {}},
        {"line ends of every kind",
         "<region> sample=a\r\n<region> sample=b\r<region> sample=c\n",
         {"sample=a", "sample=b", "sample=c"},
         {}},
    };

    for (const auto& c : cases)
    {
        // Parsed with no file behind it; the snippet is taken as UTF-8.
        const auto document = test::parseSfzText (juce::String::fromUTF8 (c.text), {});
        // The case name labels each failure, since this loop has no SCOPED_TRACE.
        EXPECT_EQ (describeRegions (document), c.regions) << c.name;
        EXPECT_EQ (test::lines (document.warnings), c.warnings) << c.name;
    }
}

TEST (SFZParser, RegionsKeepTheirLineAndDefaultPath)
{
    const auto document = test::parseSfzText ("/* one\ntwo */\n<control> default_path=a\\b\n\n<region> sample=x\n"
                                              "<control> default_path=c/\n<region> sample=y",
                                              {});
    ASSERT_EQ (document.regions.size(), 2u);
    EXPECT_EQ (document.regions[0].line, 4); // the comment's two lines became one
    EXPECT_EQ (document.regions[0].defaultPath, "a/b");
    EXPECT_EQ (document.regions[1].line, 6);
    EXPECT_EQ (document.regions[1].defaultPath, "c/");
}

TEST (SFZParser, IncludesNestFollowTheirFolderAndCompleteTheOpenRegion)
{
    test::TempFolder temp ("kzr-sfz-parser");
    // The backslash path "deeper\b.sfz" is resolved from sub/, the folder of a.sfz.
    test::writeTextFile (temp.get(), "sub/a.sfz", "<region> sample=a.wav\n#include \"deeper\\b.sfz\"\n");
    test::writeTextFile (temp.get(), "sub/deeper/b.sfz", "<region> sample=b.wav hivel=$V\n");
    test::writeTextFile (temp.get(), "empty.sfz", "");
    // "lokey=7" follows the empty include with no header, and m.wav's expected pairs lack it: the
    // include closed m.wav's region and the stray opcode is dropped. The group's lovel=5 and the
    // define $V reach into the included files.
    const auto main = test::writeTextFile (temp.get(), "main.sfz",
                                           "#define $V 90\n<group> lovel=5\n<region> sample=m.wav\n"
                                           "#include \"empty.sfz\"\nlokey=7\n#include \"sub/a.sfz\"\n"
                                           "#include \"nope.sfz\"\n<region> sample=last.wav\n");

    const auto document = test::parseSfzFile (main);
    EXPECT_EQ (describeRegions (document),
               (std::vector<std::string>{"lovel=5;sample=m.wav", "lovel=5;sample=a.wav",
                                         "hivel=90;lovel=5;sample=b.wav", "lovel=5;sample=last.wav"}));
    EXPECT_EQ (test::lines (document.warnings), (std::vector<std::string>{"#include nao encontrado: nope.sfz"}));
    ASSERT_EQ (document.regions.size(), 4u);
    // Each region's base directory is the folder of the file it was written in, back at the top
    // folder after the includes.
    EXPECT_EQ (document.regions[0].baseDirectory, temp.get().getFullPathName());
    EXPECT_EQ (document.regions[1].baseDirectory, temp.get().getChildFile ("sub").getFullPathName());
    EXPECT_EQ (document.regions[2].baseDirectory, temp.get().getChildFile ("sub/deeper").getFullPathName());
    EXPECT_EQ (document.regions[3].baseDirectory, temp.get().getFullPathName());
}

TEST (SFZParser, IncludeCyclesAreReadOnceWithOneWarning)
{
    test::TempFolder temp ("kzr-sfz-parser");
    // self.sfz names itself twice in two spellings of the same file, and only one warning is
    // given.
    const auto self = test::writeTextFile (temp.get(), "self.sfz",
                                           "<region> sample=s.wav\n#include \"self.sfz\"\n#include \"./self.sfz\"\n");
    test::writeTextFile (temp.get(), "b.sfz", "<region> sample=b.wav\n#include \"a.sfz\"\n");
    const auto a =
        test::writeTextFile (temp.get(), "a.sfz", "<region> sample=a.wav\n#include \"b.sfz\"\n#include \"b.sfz\"\n");

    auto document = test::parseSfzFile (self);
    EXPECT_EQ (describeRegions (document), (std::vector<std::string>{"sample=s.wav"}));
    EXPECT_EQ (test::lines (document.warnings), (std::vector<std::string>{"#include circular ignorado: self.sfz"}));

    // Through another file; b.sfz is read twice (no cycle), its way back to a.sfz reported once.
    document = test::parseSfzFile (a);
    EXPECT_EQ (describeRegions (document), (std::vector<std::string>{"sample=a.wav", "sample=b.wav", "sample=b.wav"}));
    EXPECT_EQ (test::lines (document.warnings), (std::vector<std::string>{"#include circular ignorado: a.sfz"}));
}

TEST (SFZParser, IncludesStopAtTheDepthLimit)
{
    test::TempFolder temp ("kzr-sfz-parser");

    // Twelve files in a chain, each a region and an include of the next.
    for (int i = 0; i < 12; ++i)
        test::writeTextFile (temp.get(), "f" + juce::String (i) + ".sfz",
                             "<region> sample=" + juce::String (i) + ".wav\n#include \"f" + juce::String (i + 1) +
                                 ".sfz\"\n");

    const auto document = test::parseSfzFile (temp.get().getChildFile ("f0.sfz"));
    EXPECT_EQ (document.regions.size(), 9u); // the top-level text and eight levels below it
    // f9.sfz is the first refused, named in the only warning; f10 and f11 are never reached.
    EXPECT_EQ (test::lines (document.warnings),
               (std::vector<std::string>{"#include ignorado (profundidade maxima): f9.sfz"}));
}

TEST (SFZParser, IncludesInsideAnImportedTree)
{
    test::TempFolder temp ("kzr-sfz-parser");
    // b.sfz climbs two folders, out of the tree rooted at kit.
    test::writeTextFile (temp.get(), "kit/parts/b.sfz", "<region> sample=b.wav\n#include \"../../up.sfz\"\n");
    test::writeTextFile (temp.get(), "up.sfz", "<region> sample=up.wav\n");
    const test::ScopedDocumentResolver resolver;
    const auto treeUri = juce::URL (temp.get().getChildFile ("kit")).toString (false);
    // "Parts/../parts/b.sfz" and "parts\b.sfz" both name parts/b.sfz, so b is read twice;
    // "../up.sfz" climbs out from the root.
    const auto document = test::parseSfzTextInTree ("<region> sample=a.wav\n#include \"Parts/../parts/b.sfz\"\n"
                                                    "#include \"parts\\b.sfz\"\n#include \"../up.sfz\"\n",
                                                    temp.get().getChildFile ("kit"));

    EXPECT_EQ (describeRegions (document), (std::vector<std::string>{"sample=a.wav", "sample=b.wav", "sample=b.wav"}));
    ASSERT_EQ (document.regions.size(), 3u);
    // The top-level text sits at the tree's root, an empty tree folder; regions from b carry
    // "parts" and the tree's URI, with no plain base directory.
    EXPECT_EQ (document.regions[0].treeFolder, "");
    EXPECT_EQ (document.regions[1].treeFolder, "parts");
    EXPECT_EQ (document.regions[1].treeUri, treeUri);
    EXPECT_EQ (document.regions[1].baseDirectory, "");
    // Nothing climbs out of the tree.
    EXPECT_EQ (test::lines (document.warnings), (std::vector<std::string>{"#include nao encontrado: ../../up.sfz",
                                                                          "#include nao encontrado: ../../up.sfz",
                                                                          "#include nao encontrado: ../up.sfz"}));
}

TEST (SFZParser, NoteNames)
{
    // Plain numbers are MIDI notes 0..127; names count 12 per octave with c-1 as 0, so c4 = 12 * 5
    // = 60, g9 = 12 * 10 + 7 = 127 and a9 = 129 is refused. -1 marks every refusal, including
    // trailing text, a missing octave, an unknown letter and overflow; blanks around the name are
    // trimmed.
    const std::vector<std::pair<const char*, int>> cases = {
        {"60", 60},
        {"128", -1},
        {"-1", -1},
        {"c4", 60},
        {"C#4", 61},
        {"db4", 61},
        {"B3", 59},
        {"cb4", 59},
        {"c-1", 0},
        {"g9", 127},
        {"a9", -1},
        {"h4", -1},
        {"c", -1},
        {"c4x", -1},
        {" E2 ", 40},
        {"", -1},
        {"99999999999999999999", -1},
        {"c99999999999999999999", -1},
    };

    for (const auto& [text, note] : cases)
        EXPECT_EQ (SFZParser::parseNoteName (text), note) << text;
}

TEST (SFZParser, TreePaths)
{
    // Backslashes become slashes, "." is dropped and ".." removes the folder before it:
    // a\b/./c/../d gives a/b/d.
    EXPECT_EQ (SFZParser::normaliseTreePath ("a\\b/./c/../d"), "a/b/d");
    // Leading, trailing and doubled slashes vanish.
    EXPECT_EQ (SFZParser::normaliseTreePath ("/x//y/"), "x/y");
    EXPECT_EQ (SFZParser::normaliseTreePath ("a/.."), "");
    // A path that climbs above its start normalises to a marker isEscapeMarker recognises, even
    // when it first descends, as in a/../../b; the root's empty path is not one.
    EXPECT_TRUE (SFZParser::isEscapeMarker (SFZParser::normaliseTreePath ("../a")));
    EXPECT_TRUE (SFZParser::isEscapeMarker (SFZParser::normaliseTreePath ("a/../../b")));
    EXPECT_FALSE (SFZParser::isEscapeMarker (SFZParser::normaliseTreePath ("")));
}
