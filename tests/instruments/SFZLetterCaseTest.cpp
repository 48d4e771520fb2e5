// SFZ instruments made where letter case does not matter name their folders,
// default paths and included texts in another case than the disk: they load
// here, from plain folders and imported trees alike, exact names still
// winning. The instruments are written at run time.
#include "instruments/SFZEngine.h"
#include "instruments/SFZParser.h"
#include "instruments/SoundFontLoader.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
    std::vector<Text> texts; // included texts
    const char* top;         // the top-level text, "main.sfz"
    std::vector<int> frames; // each region's sample, in order
    std::vector<std::string> warnings;
};

void writeSamples (const juce::File& root, const std::vector<Sample>& samples)
{
    for (const auto& sample : samples)
    {
        test::TestTone tone;
        tone.frames = sample.frames;
        ASSERT_TRUE (test::writeTestTone (root.getChildFile (sample.path), tone)) << sample.path;
    }
}

// main.sfz below `root`, as a plain file or as a file of the tree imported at `root`.
LoadResult loadMain (const juce::File& root, bool inTree)
{
    return test::loadSfz (root.getChildFile ("main.sfz"), inTree);
}

// The entries of `folder` among `names`, in the file system's listing order.
std::vector<juce::String> inListingOrder (const juce::File& folder, const juce::StringArray& names)
{
    std::vector<juce::String> listed;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (names.contains (entry.getFile().getFileName()))
            listed.push_back (entry.getFile().getFileName());

    return listed;
}
} // namespace

TEST (SFZLetterCase, PathsNamedInAnotherCaseLoad)
{
    const std::vector<Case> cases = {
        {"a folder in another case",
         {{"Samples/Hammer-On/e3_Hammer-on1.wav", 101}},
         {},
         "<region> sample=Samples\\Hammer-on\\e3_Hammer-on1.wav\n",
         {101},
         {}},
        {"default_path in another case",
         {{"Samples/Hammer-On/e3.wav", 102}},
         {},
         "<control> default_path=samples\\hammer-on\\\n<region> sample=e3.wav\n",
         {102},
         {}},
        {"no default_path folder: the sample named from the instrument's folder",
         {{"Drums/Kick.wav", 103}},
         {},
         "<control> default_path=Samples/\n<region> sample=drums/kick.wav\n",
         {103},
         {}},
        {"five nested folders and the name in another case",
         {{"A1/B2/C3/D4/E5/Note.wav", 104}},
         {},
         "<region> sample=a1/b2/c3/d4/e5/NOTE.WAV\n",
         {104},
         {}},
        {"an instrument made only of an include in another case",
         {{"Inc/Tone.wav", 105}},
         {{"Inc/Common.sfzh", "<region> sample=tone.wav\n"}},
         "#include \"inc/common.sfzh\"\n",
         {105},
         {}},
        {"nested includes in another case, samples named from the inner one",
         {{"Samples/Hammer-On/e3.wav", 102}},
         {{"Inc/Common.sfzh", "#include \"deeper/leaf.sfzh\"\n"},
          {"Inc/Deeper/Leaf.sfzh", "<region> sample=../../samples/hammer-on/E3.wav\n"}},
         "#include \"INC/COMMON.SFZH\"\n",
         {102},
         {}},
        {"twin folders and twin files: the exact name wins, also below a folder named in another case",
         {{"KIT/snare.wav", 106},
          {"Kit/snare.wav", 107},
          {"Perc/Toms/tom.wav", 108},
          {"Perc/Toms/TOM.wav", 109},
          {"Perc/TOMS/tom.wav", 110}},
         {},
         "<region> sample=KIT/snare.wav\n<region> sample=Kit/snare.wav\n<region> sample=perc/Toms/TOM.wav\n"
         "<region> sample=perc/Toms/tom.wav\n<region> sample=perc/TOMS/tom.wav\n",
         {106, 107, 109, 108, 110},
         {}},
        {"names still missing",
         {{"Samples/Hammer-On/e3.wav", 102}},
         {{"Inc/Common.sfzh", "<region> sample=../samples/hammer-on/e3.wav\n"}},
         "#include \"inc/common.sfzh\"\n#include \"inc/none.sfzh\"\n<region> sample=samples/hammer-on/none.wav\n"
         "<region> sample=samplez/hammer-on/e3.wav\n",
         {102},
         {"#include nao encontrado: inc/none.sfzh", "Sample nao encontrado: samples/hammer-on/none.wav",
          "Sample nao encontrado: samplez/hammer-on/e3.wav"}},
    };

    const test::ScopedDocumentResolver resolver;

    for (const auto& c : cases)
    {
        const test::TempFolder folder ("kzr-sfz-case");
        writeSamples (folder.get(), c.samples);

        for (const auto& text : c.texts)
            test::writeTextFile (folder.get(), text.path, text.text);

        test::writeTextFile (folder.get(), "main.sfz", c.top);

        for (const bool inTree : {false, true})
        {
            SCOPED_TRACE (std::string (c.name) + (inTree ? ", in an imported tree" : ""));
            const auto result = loadMain (folder.get(), inTree);
            EXPECT_EQ (result.error, LoadError::ok);
            EXPECT_EQ (test::framesOfRegions (result.instrument.get()), c.frames);
            EXPECT_EQ (test::lines (result.warnings), c.warnings);
        }
    }
}

// Where no folder has the exact name, the one taken among several equal
// ignoring case is the first listed in a plain folder and the last listed in
// an imported tree, as for a sample's own name.
TEST (SFZLetterCase, TwinFoldersIgnoringCaseFollowTheListingOrder)
{
    const test::TempFolder folder ("kzr-sfz-case");
    writeSamples (folder.get(), {{"KIT/snare.wav", 106}, {"Kit/snare.wav", 107}});
    test::writeTextFile (folder.get(), "main.sfz", "<region> sample=kit/snare.wav\n");
    const auto listed = inListingOrder (folder.get(), {"KIT", "Kit"});
    ASSERT_EQ (listed.size(), 2u);
    auto framesOf = [] (const juce::String& name) { return name == "KIT" ? 106 : 107; };

    const test::ScopedDocumentResolver resolver;
    EXPECT_EQ (test::framesOfRegions (loadMain (folder.get(), false).instrument.get()),
               std::vector<int>{framesOf (listed.front())});
    EXPECT_EQ (test::framesOfRegions (loadMain (folder.get(), true).instrument.get()),
               std::vector<int>{framesOf (listed.back())});
}

// The parse finds its included texts through the load's lookup and the build
// its samples through the same one: a folder listed for an include is not
// listed again for a sample.
TEST (SFZLetterCase, IncludedTextsAndSamplesShareTheLoadsListings)
{
    const test::TempFolder folder ("kzr-sfz-case");
    writeSamples (folder.get(), {{"Inc/tone.wav", 105}});
    test::writeTextFile (folder.get(), "Inc/Common.sfzh", "<region> sample=tone.wav\n");
    const auto main =
        test::writeTextFile (folder.get(), "main.sfz", "#include \"inc/common.sfzh\"\n<region> sample=inc/tone.wav\n");

    SFZDocument document;
    document.file = main;
    document.reference = FileReference::forFile (main);
    SFZParser::State state;
    state.document = &document;
    state.baseDirectory = folder.get().getFullPathName();
    SFZParser::parseInto (main.loadFileAsString(), folder.get(), {}, {}, state, 0);
    state.flushRegion();

    SFZEngine::Options options;
    options.maxSampleBytes = std::int64_t (1) << 30;
    options.lookup = &state.files();
    std::shared_ptr<Instrument> instrument;
    juce::StringArray warnings;
    SFZEngine::Report report;
    ASSERT_EQ (SFZEngine::build (document, options, instrument, warnings, &report), LoadError::ok);
    EXPECT_EQ (test::framesOfRegions (instrument.get()), (std::vector<int>{105, 105}));

    // The instrument's folder (for "inc") and Inc (for "common.sfzh"), once each.
    EXPECT_EQ (report.folderListings, 2);
}
