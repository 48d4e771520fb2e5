// SFZ instruments written in modules name the includes of their included
// texts from the top-level file's folder, as other players read them: an
// "#include" not found beside the text that holds it is looked for there,
// from plain folders and imported trees alike, what is beside it still
// winning. The instruments are written at run time.
#include "instruments/SFZParser.h"
#include "instruments/SoundFontLoader.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kzr;

namespace
{
struct Sample
{
    const char* path; // below the instrument's folder
    int frames;       // how the sample is known in the instrument
};

struct Text
{
    const char* path;
    const char* text;
};

struct Case
{
    const char* name;
    std::vector<Sample> samples;
    std::vector<Text> texts; // the first is the top-level text
    std::vector<int> frames; // each region's sample, in order
    std::vector<std::string> warnings;
    bool inTreeToo = true;
};
} // namespace

TEST (SFZIncludeFromTop, IncludesNamedFromTheTopLevelFolderAreFound)
{
    const std::vector<Case> cases = {
        {"a module includes a mapping named from the top-level folder",
         {{"Samples/heel.wav", 101}},
         {{"main.sfz", "#include \"modules/body.sfz\"\n"},
          {"modules/body.sfz", "#include \"mappings/heel.sfz\"\n"},
          {"mappings/heel.sfz", "<region> sample=../Samples/heel.wav\n"}},
         {101},
         {}},
        // Every level climbs to "Data" from the top-level folder; the sample
        // is found through the top-level folder too. In an imported tree
        // nothing climbs above the top-level text's folder, its root.
        {"a program that includes data by paths from its own folder, three levels down",
         {{"Samples/k.wav", 102}},
         {{"Stereo/kit.sfz", "#include \"../Data/stereo/a.txt\"\n"},
          {"Data/stereo/a.txt", "#include \"../Data/group/g.txt\"\n"},
          {"Data/group/g.txt", "<region> sample=../Samples/k.wav\n"}},
         {102},
         {},
         false},
        {"a text beside the including one wins over the one from the top-level folder",
         {{"a.wav", 103}, {"b.wav", 104}},
         {{"main.sfz", "#include \"mod/m.sfz\"\n"},
          {"mod/m.sfz", "#include \"x.sfz\"\n"},
          {"mod/x.sfz", "<region> sample=../a.wav\n"},
          {"x.sfz", "<region> sample=b.wav\n"}},
         {103},
         {}},
        {"beside the including text in another case still wins over the exact name from the top-level folder",
         {{"a.wav", 103}, {"b.wav", 104}},
         {{"main.sfz", "#include \"mod/m.sfz\"\n"},
          {"mod/m.sfz", "#include \"y.sfz\"\n"},
          {"mod/Y.SFZ", "<region> sample=../a.wav\n"},
          {"y.sfz", "<region> sample=b.wav\n"}},
         {103},
         {}},
        {"a cycle closed through the top-level folder is refused once",
         {{"a.wav", 105}, {"b.wav", 106}},
         {{"main.sfz", "<region> sample=a.wav\n#include \"mod/m.sfz\"\n"},
          {"mod/m.sfz", "<region> sample=../b.wav\n#include \"main.sfz\"\n#include \"main.sfz\"\n"}},
         {105, 106},
         {"#include circular ignorado: main.sfz"}},
        {"a path found in neither folder",
         {{"a.wav", 105}},
         {{"main.sfz", "#include \"mod/m.sfz\"\n"},
          {"mod/m.sfz", "<region> sample=../a.wav\n#include \"none.sfzh\"\n"}},
         {105},
         {"#include nao encontrado: none.sfzh"}},
    };

    const test::ScopedDocumentResolver resolver;

    for (const auto& c : cases)
    {
        const test::TempFolder folder ("kzr-sfz-include-top");

        for (const auto& sample : c.samples)
        {
            test::TestTone tone;
            tone.frames = sample.frames;
            ASSERT_TRUE (test::writeTestTone (folder.get().getChildFile (sample.path), tone)) << sample.path;
        }

        for (const auto& text : c.texts)
            test::writeTextFile (folder.get(), text.path, text.text);

        const auto top = folder.get().getChildFile (c.texts.front().path);

        for (const bool inTree : {false, true})
        {
            if (inTree && !c.inTreeToo)
                continue;

            SCOPED_TRACE (std::string (c.name) + (inTree ? ", in an imported tree" : ""));
            const auto result = test::loadSfz (top, inTree);
            EXPECT_EQ (result.error, LoadError::ok);
            EXPECT_EQ (test::framesOfRegions (result.instrument.get()), c.frames);
            EXPECT_EQ (test::lines (result.warnings), c.warnings);
        }
    }
}

// A module that repeats its include lines (generated instruments do, and a
// damaged text may hold millions): each path is looked for once per folder
// in a load, the fallback to the top-level folder included, while every
// line is still charged to the load's work as if it had been looked for.
TEST (SFZIncludeFromTop, RepeatedIncludeLinesAreLookedForOnce)
{
    struct Case
    {
        const char* name;
        std::string module; // "modules/m.sfz", included by the top-level text
        int lines;          // include lines in it
        int lookups;        // folder and path pairs looked for on the disk
        size_t regions;
    };

    const auto repeated = [] (const std::string& line, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += line;
        return text;
    };

    const std::vector<Case> cases = {
        {"a missing path", repeated ("#include \"none.sfzh\"\n", 500), 500, 1, 0},
        {"a path found from the top-level folder", repeated ("#include \"common.sfzh\"\n", 300), 300, 1, 300},
        {"both, in turn", repeated ("#include \"none.sfzh\"\n#include \"common.sfzh\"\n", 200), 400, 2, 200},
        {"a path found beside the module", repeated ("#include \"beside.sfzh\"\n", 300), 300, 1, 300},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const test::TempFolder folder ("kzr-sfz-include-repeated");
        test::writeTextFile (folder.get(), "modules/m.sfz", c.module);
        test::writeTextFile (folder.get(), "common.sfzh", "<region> sample=a.wav\n");
        test::writeTextFile (folder.get(), "modules/beside.sfzh", "<region> sample=a.wav\n");
        const auto top = test::writeTextFile (folder.get(), "main.sfz", "#include \"modules/m.sfz\"\n");

        SFZDocument document;
        document.file = top;
        SFZParser::State state;
        state.document = &document;
        state.baseDirectory = folder.get().getFullPathName();
        SFZParser::parseInto (top.loadFileAsString(), folder.get(), {}, {}, state, 0);
        state.flushRegion();

        EXPECT_EQ (document.regions.size(), c.regions);
        // The module itself is one more.
        EXPECT_EQ (state.files().textLookups(), c.lookups + 1);
        EXPECT_GE (state.files().steps(), 2 * c.lines) << "every line still costs the load its lookup";
    }
}
