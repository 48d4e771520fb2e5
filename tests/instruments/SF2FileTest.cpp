/*
 * Opens SoundFont fixtures through SF2File and checks what open alone yields: the INFO texts and
 * version, the sample data sizes, and the preset list sorted by bank then program, with
 * presetOrder pointing back to each preset's phdr record. Name fields are checked through
 * text::fromFileBytes, the RIFF walk through padded, oversized and cut-short layouts, and failures
 * through missing, non-SoundFont and unparsable files. Files of mapThresholdBytes or more are
 * memory-mapped, and built instruments share that mapping and keep it alive after the reader is
 * gone. Bookmark references are mapped only when the installed resolver hands over a file
 * descriptor.
 */
#include "instruments/SF2File.h"
#include "instruments/Limits.h"
#include "instruments/SoundFileAccess.h"
#include "instruments/TextFromFileBytes.h"
#include "support/LogCapture.h"
#include "support/Sf2FixtureWriter.h"

#include <gtest/gtest.h>

using namespace kzr;
using kzr::test::Sf2Fixture;
using kzr::test::TemporarySf2;

namespace
{
// The temporary file exists only while open runs.
LoadError openFixture (SF2File& reader, const Sf2Fixture& fixture)
{
    const TemporarySf2 file (fixture);
    return reader.open (file.reference());
}
} // namespace

TEST (SF2File, ListsTheFixturesPresetsByBankThenProgram)
{
    const auto fixture = Sf2Fixture::standard();
    SF2File reader;
    ASSERT_EQ (openFixture (reader, fixture), LoadError::ok);

    EXPECT_TRUE (reader.opened);
    EXPECT_EQ (reader.mapping, nullptr) << "a small file is read through a stream";
    EXPECT_EQ (reader.name, "Fixture");
    EXPECT_EQ (reader.engine, "EMU8000");
    EXPECT_EQ (reader.comment, "Test fixture");
    EXPECT_TRUE (reader.rightsNotice.isEmpty());
    EXPECT_EQ (reader.versionMajor, 2);
    EXPECT_EQ (reader.versionMinor, 1);
    EXPECT_FALSE (reader.hasCompressedSamples);

    std::int64_t frames = 0;
    for (const auto& s : fixture.samples)
        frames += (std::int64_t) s.frames.size() + 46;
    EXPECT_EQ (reader.sampleDataBytes, 2 * frames);
    EXPECT_EQ (reader.smplSize, 2 * frames);

    struct Expected
    {
        const char* name;
        int bank, program, phdrIndex;
    };
    // phdrIndex is each preset's position in the file's phdr table, which lists Lead, Kit and Pad
    // in that order; presetOrder maps each sorted index back to that position.
    const Expected expected[] = {{"Pad", 0, 0, 2}, {"Lead", 0, 1, 0}, {"Kit", 128, 0, 1}};

    ASSERT_EQ (reader.presets.size(), 3u);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (reader.presets[(size_t) k].name, expected[k].name);
        EXPECT_EQ (reader.presets[(size_t) k].bank, expected[k].bank);
        EXPECT_EQ (reader.presets[(size_t) k].program, expected[k].program);
        // index is the preset's sorted position, the same index that buildInstrument takes.
        EXPECT_EQ (reader.presets[(size_t) k].index, k);
        EXPECT_EQ (reader.presetOrder[(size_t) k], expected[k].phdrIndex);
    }
}

TEST (SF2File, EqualBankAndProgramKeepFileOrderAndEmptyNamesAreNamed)
{
    auto fixture = Sf2Fixture::standard();
    const auto zones = fixture.presets[0].zones;
    // First and the unnamed preset share their bank and program, so they keep their file order;
    // Bank One sorts after both.
    fixture.presets = {{"Bank One", 0, 1, zones}, {"First", 5, 0, zones}, {"", 5, 0, zones}};

    SF2File reader;
    ASSERT_EQ (openFixture (reader, fixture), LoadError::ok);
    ASSERT_EQ (reader.presets.size(), 3u);
    EXPECT_EQ (reader.presets[0].name, "First");
    // An empty name is replaced by one made from the preset's two numbers.
    EXPECT_EQ (reader.presets[1].name, "Preset 0:5");
    EXPECT_EQ (reader.presets[2].name, "Bank One");
    EXPECT_EQ (reader.presetOrder, (std::vector<std::int32_t>{1, 2, 0}));
}

TEST (SF2File, NameFieldsBecomeText)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int width;
        juce::String expected;
    };

    const auto utf8 = [] (const char* s) { return juce::String::fromUTF8 (s); };
    const auto bytesOf = [] (const char* s)
    { return std::vector<std::uint8_t> (s, s + std::char_traits<char>::length (s)); };
    // Bytes become UTF-8 text only when their letters are well formed; otherwise each byte is read
    // as Latin-1 and control bytes other than tab are dropped. A zero ends the text, the width
    // bounds it, and surrounding spaces are trimmed.
    const Case cases[] = {
        {"zeros end the text", {'P', 'i', 'a', 'n', 'o', 0, 0, 0, 'x'}, 9, "Piano"},
        {"Latin-1 without control bytes",
         {0x50, 0xe9, 0x01, 0x41},
         4,
         utf8 ("P\xc3\xa9"
               "A")},
        {"trimmed", {' ', ' ', 'P', 'a', 'd', ' ', ' '}, 7, "Pad"},
        {"width limits the text", {'A', 'B', 'C', 'D'}, 2, "AB"},
        {"all zeros", {0, 0, 0}, 3, ""},
        {"well-formed UTF-8", {0xc3, 0x93, 'r', 'g', 0xc3, 0xa3, 'o'}, 7, utf8 ("\xc3\x93rg\xc3\xa3o")},
        {"overlong form is Latin-1",
         {0xc0, 0x80, 'a'},
         3,
         utf8 ("\xc3\x80\xc2\x80"
               "a")},
        {"surrogate is Latin-1", {0xed, 0xa0, 0x80}, 3, utf8 ("\xc3\xad\xc2\xa0\xc2\x80")},
        // A UTF-8 name that fills its field, its last letter cut by the
        // field's end: the cut bytes go, the rest reads as UTF-8.
        {"a two-byte letter cut by the field's end", bytesOf ("\xc3\x93rg\xc3\xa3o de Tubos SS\xc3"), 20,
         utf8 ("\xc3\x93rg\xc3\xa3o de Tubos SS")},
        {"a four-byte letter cut after three of its bytes", bytesOf ("Pad \xf0\x9f\x8e"), 7, "Pad"},
        {"a four-byte letter cut after two of its bytes", bytesOf ("Pad \xf0\x9f"), 6, "Pad"},
        {"a Latin-1 name", bytesOf ("\xd3rg\xe3o"), 5, utf8 ("\xc3\x93rg\xc3\xa3o")},
        // Nothing else shows UTF-8: a Latin-1 letter may end the field.
        {"a Latin-1 letter ends the field", bytesOf ("Caf\xe9"), 4, utf8 ("Caf\xc3\xa9")},
        {"cut sequence is Latin-1", {'a', 0xc3}, 2, utf8 ("a\xc3\x83")},
        {"a letter cut before a zero is Latin-1",
         {0xc3, 0x93, 'r', 'g', 0xc3, 0},
         6,
         utf8 ("\xc3\x83\xc2\x93rg\xc3\x83")},
        {"bytes after the lead that no letter has are Latin-1", bytesOf ("\xc3\x93rg\xe0\x80"), 6,
         utf8 ("\xc3\x83\xc2\x93rg\xc3\xa0\xc2\x80")},
        {"tab kept in Latin-1", {'a', 0x09, 'b', 0xff}, 4, utf8 ("a\tb\xc3\xbf")},
    };

    for (const auto& c : cases)
        EXPECT_EQ (text::fromFileBytes (reinterpret_cast<const char*> (c.bytes.data()), c.width), c.expected) << c.name;

    // A null pointer or a zero width gives empty text.
    EXPECT_EQ (text::fromFileBytes (nullptr, 20), "");
    EXPECT_EQ (text::fromFileBytes ("abc", 0), "");
}

TEST (SF2File, RiffWalkEdgeCases)
{
    {
        // Three filler bytes make an odd-sized chunk, so the walk must step over its pad byte to
        // land on the next chunk header.
        SCOPED_TRACE ("an odd chunk is followed by its pad byte");
        auto fixture = Sf2Fixture::standard();
        fixture.fillerBytes = 3;
        SF2File reader;
        EXPECT_EQ (openFixture (reader, fixture), LoadError::ok);
        EXPECT_EQ (reader.presets.size(), 3u);
    }
    {
        SCOPED_TRACE ("a RIFF size past the file's end is walked up to the end");
        auto bytes = Sf2Fixture::standard().build();
        // Offset 4 is the RIFF size field; a size far past the file is walked only as far as the
        // file's real length.
        test::sf2bytes::putU32 (bytes, 4, 0xfffffff0u);
        const TemporarySf2 file (bytes);
        SF2File reader;
        EXPECT_EQ (reader.open (file.reference()), LoadError::ok);
    }
    {
        SCOPED_TRACE ("INFO sub-chunks up to 1 MiB");
        auto fixture = Sf2Fixture::standard();
        // The comment plus its terminating zero fills limits::sf2InfoChunkMaxBytes exactly; one
        // more letter makes the sub-chunk too large, and the file is then corrupted.
        fixture.comment = std::string ((size_t) limits::sf2InfoChunkMaxBytes - 1, 'c'); // + its zero: 1 MiB
        SF2File reader;
        EXPECT_EQ (openFixture (reader, fixture), LoadError::ok);
        EXPECT_EQ (reader.comment.length(), (int) limits::sf2InfoChunkMaxBytes - 1);

        fixture.comment += "c";
        SF2File tooLong;
        EXPECT_EQ (openFixture (tooLong, fixture), LoadError::corrupted);
    }
    {
        SCOPED_TRACE ("a phdr with one preset and the terminal record");
        auto fixture = Sf2Fixture::standard();
        // With one preset, phdr holds two records: that preset and the terminal record.
        fixture.presets.resize (1);
        SF2File reader;
        EXPECT_EQ (openFixture (reader, fixture), LoadError::ok);
        EXPECT_EQ (reader.presets.size(), 1u);
    }
    {
        SCOPED_TRACE ("no sdta list: opens, nothing to build");
        auto fixture = Sf2Fixture::standard();
        // Without sample data the presets are still listed, but a build has no sample bytes to
        // read and reports noSamples, leaving the instrument null.
        fixture.withSdta = false;
        SF2File reader;
        ASSERT_EQ (openFixture (reader, fixture), LoadError::ok);
        EXPECT_EQ (reader.sampleDataBytes, 0);
        std::shared_ptr<Instrument> instrument;
        EXPECT_EQ (reader.buildInstrument (0, instrument, 1 << 30), LoadError::noSamples);
        EXPECT_EQ (instrument, nullptr);
    }
}

TEST (SF2File, MissingAndUnreadableFiles)
{
    SF2File missing;
    // A missing path, a folder and an empty reference all report fileNotFound.
    EXPECT_EQ (missing.open (FileReference::forFile (juce::File ("/nonexistent/kzr/none.sf2"))),
               LoadError::fileNotFound);

    SF2File folder;
    EXPECT_EQ (folder.open (FileReference::forFile (juce::File::getSpecialLocation (juce::File::tempDirectory))),
               LoadError::fileNotFound);

    SF2File empty;
    EXPECT_EQ (empty.open (FileReference{}), LoadError::fileNotFound);

    // A 16-byte RIFF file whose form type is WAVE rather than sfbk is refused as invalidFormat and
    // leaves opened false.
    const TemporarySf2 notSoundFont (juce::MemoryBlock ("RIFF\x04\0\0\0WAVEfmt ", 16));
    SF2File wave;
    EXPECT_EQ (wave.open (notSoundFont.reference()), LoadError::invalidFormat);
    EXPECT_FALSE (wave.opened);
}

TEST (SF2File, FilesOf4MiBOrMoreAreMapped)
{
    const test::LogCapture log;

    auto fixture = Sf2Fixture::standard();
    // 3 MiB of filler keeps the file under the threshold, so it is read through a stream; 5 MiB
    // takes it over.
    fixture.fillerBytes = 3 * 1024 * 1024;
    SF2File small;
    ASSERT_EQ (openFixture (small, fixture), LoadError::ok);
    EXPECT_EQ (small.mapping, nullptr);

    fixture.fillerBytes = 5 * 1024 * 1024;
    std::shared_ptr<Instrument> instrument;
    {
        SF2File large;
        ASSERT_EQ (openFixture (large, fixture), LoadError::ok);
        ASSERT_NE (large.mapping, nullptr);
        EXPECT_GE (large.mapping->size, limits::mapThresholdBytes);

        // A ceiling of 0 still succeeds because mapped samples own no bytes.
        ASSERT_EQ (large.buildInstrument (2, instrument, 0), LoadError::ok) << "mapped samples cost no memory";
        ASSERT_EQ (instrument->mapping, large.mapping);
        for (const auto& sample : instrument->samples)
        {
            ASSERT_NE (sample.mapped, nullptr);
            EXPECT_TRUE (sample.int16Data.empty());
            // Every frame of each sample must lie inside the mapped range.
            const auto* first = reinterpret_cast<const std::uint8_t*> (sample.mapped);
            EXPECT_GE (first, large.mapping->data);
            EXPECT_LE (first + 2 * sample.frames, large.mapping->data + large.mapping->size);
        }
    }

    // The reader is gone (and its temporary file deleted); the instrument
    // alone keeps the mapping, and its frames are still the written ones.
    EXPECT_EQ (instrument->mapping.use_count(), 1);
    // The kit's first sample is the fixture's kick, sample 3, read straight from the mapping.
    const auto& kick = instrument->samples[0];
    EXPECT_EQ (kick.name, "Kick");
    const auto expected = Sf2Fixture::standard().samples[3].frames;
    ASSERT_EQ ((size_t) kick.frames, expected.size());
    EXPECT_TRUE (std::equal (expected.begin(), expected.end(), kick.mapped));

    // No map diagnostic is logged when mapping succeeds.
    EXPECT_FALSE (log.contains ("KZR map:")) << log.lines().joinIntoString ("\n");
}

TEST (SF2File, AMappedFileThatDoesNotParseIsNotRetried)
{
    auto fixture = Sf2Fixture::standard();
    fixture.fillerBytes = 5 * 1024 * 1024;
    fixture.withPdta = false;
    SF2File reader;
    // A mapped file with no pdta list fails as corrupted, and the reader keeps neither the mapping
    // nor an opened state.
    EXPECT_EQ (openFixture (reader, fixture), LoadError::corrupted);
    EXPECT_EQ (reader.mapping, nullptr);
    EXPECT_FALSE (reader.opened);
}

TEST (SF2File, BookmarksAreMappedThroughTheResolversDescriptor)
{
    // A provider that gives streams but no descriptors, as cloud providers may.
    struct StreamOnlyResolver : DocumentBookmarkResolver
    {
        int openFileDescriptor (const juce::String&) override { return -1; }
    };

    auto fixture = Sf2Fixture::standard();
    fixture.fillerBytes = 5 * 1024 * 1024;
    const TemporarySf2 file (fixture);

    FileReference bookmarkOnly;
    bookmarkOnly.fileName = "large.sf2";
    // Only a bookmark, the file's URL, is set, so the file can be reached only through the
    // installed resolver.
    bookmarkOnly.bookmark = juce::URL (file.file()).toString (false);

    auto& slot = SoundFileAccess::resolverSlot();
    // The global resolver is moved out here and restored at the end; only EXPECT checks run in
    // between, so the restore always happens.
    auto previous = std::move (slot);

    {
        SF2File reader;
        EXPECT_EQ (reader.open (bookmarkOnly), LoadError::fileNotFound) << "no resolver";
    }

    // With the plain resolver the large file is opened and mapped.
    slot = std::make_unique<DocumentBookmarkResolver>();
    {
        SF2File reader;
        EXPECT_EQ (reader.open (bookmarkOnly), LoadError::ok);
        EXPECT_NE (reader.mapping, nullptr);
    }

    // A resolver that gives no descriptor still opens the file, through a stream and without a
    // mapping, and logs why it was not mapped.
    slot = std::make_unique<StreamOnlyResolver>();
    {
        const test::LogCapture log;
        SF2File reader;
        EXPECT_EQ (reader.open (bookmarkOnly), LoadError::ok);
        EXPECT_EQ (reader.mapping, nullptr);
        EXPECT_TRUE (
            log.lines().contains ("KZR map: \"large.sf2\" sem mapeamento - o provedor nao deu descritor [bookmark]"))
            << log.lines().joinIntoString ("\n");
    }

    slot = std::move (previous);
}
