// The front door of loading on real files: format detection, preset lists,
// every error a real file can give with its exact message, and the phase and
// error lines support reads.
#include "instruments/SoundFontLoader.h"

#include "instruments/SoundFileAccess.h"
#include "instruments/SystemMemory.h"
#include "support/LogCapture.h"
#include "support/Sf2FixtureWriter.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kzr;

namespace
{
constexpr std::int64_t GiB = std::int64_t (1) << 30;

// Fixes the ceiling at 2 GiB for every load while it lives.
struct FixedCeiling
{
    // The default source always returns 2 GiB, which note() shows as a ceiling of 2048 MB; a test
    // may pass its own source instead.
    explicit FixedCeiling (SoundFontLoader::CeilingSource source = [] { return 2 * GiB; })
    {
        SoundFontLoader::setCeilingSourceForTesting (source);
    }
    // Clearing the source on destruction keeps the fixed ceiling from reaching later tests.
    ~FixedCeiling() { SoundFontLoader::setCeilingSourceForTesting (nullptr); }
};

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// "[error · copiado · arquivo 0 MB · teto N MB · em este computador · v1.1.0+40]"
juce::String note (const char* error, const char* how, int ceilingMiB)
{
    // For example, note ("tooLarge", "copiado", 0) is the detail expected under a 1,024-byte
    // ceiling, which rounds down to 0 MB.
    return utf8 ("[") + error + utf8 (" \xc2\xb7 ") + how + utf8 (" \xc2\xb7 arquivo 0 MB \xc2\xb7 teto ") +
           juce::String (ceilingMiB) + utf8 (" MB \xc2\xb7 em este computador \xc2\xb7 v1.1.0+40]");
}

LoadRequest requestFor (const juce::File& file, int preset = 0)
{
    LoadRequest request;
    request.reference = FileReference::forFile (file);
    // presetIndex defaults to 0, the first preset.
    request.presetIndex = preset;
    return request;
}

int countLines (const test::LogCapture& log, const juce::String& start)
{
    int n = 0;
    // This matches a prefix, so start may stop before the variable part of a line.
    for (const auto& line : log.lines())
        n += line.startsWith (start) ? 1 : 0;
    return n;
}
} // namespace

TEST (SoundFontLoader, DetectsFormatByNameThenByHeader)
{
    test::TempFolder folder;
    // The bytes are RIFF, a size field, the four-letter form and four filler bytes. The explicit
    // lengths keep the embedded zero bytes.
    const auto riff = [] (const char* form)
    {
        juce::MemoryBlock bytes;
        bytes.append ("RIFF\x10\0\0\0", 8);
        bytes.append (form, 4);
        bytes.append ("more", 4);
        return bytes;
    };
    ASSERT_TRUE (folder.child ("notes.txt").replaceWithData (riff ("sfbk").getData(), 16));
    ASSERT_TRUE (folder.child ("wave.dat").replaceWithData (riff ("WAVE").getData(), 16));
    ASSERT_TRUE (folder.child ("short").replaceWithText ("RIFF"));

    // The extension decides first, ignoring case and using only the last dot of Kit.Drums.SFZ.
    // Otherwise the header decides: a RIFF sfbk named notes.txt is sf2, while a RIFF WAVE, a
    // 4-byte file and a missing file are unknown.
    const std::pair<const char*, InstrumentFormat> cases[] = {
        {"Piano.SF2", InstrumentFormat::sf2}, // not opened: it does not exist
        {"Piano.sf3", InstrumentFormat::sf2},     {"kit.sfz", InstrumentFormat::sfz},
        {"notes.txt", InstrumentFormat::sf2},     {"wave.dat", InstrumentFormat::unknown},
        {"short", InstrumentFormat::unknown},     {"missing.dat", InstrumentFormat::unknown},
        {"Kit.Drums.SFZ", InstrumentFormat::sfz},
    };

    for (const auto& [name, format] : cases)
        EXPECT_EQ (SoundFontLoader::detectFormat (FileReference::forFile (folder.child (name))), format) << name;
}

TEST (SoundFontLoader, ListsPresets)
{
    test::TempFolder folder;
    SF2Info info;

    // An SFZ file is one preset named after the file; its text is not read.
    ASSERT_TRUE (folder.child ("Kit.Drums.sfz").replaceWithText ("not even sfz"));
    ASSERT_EQ (SoundFontLoader::listPresets (folder.child ("Kit.Drums.sfz"), info), LoadError::ok);
    // Only the last extension is dropped, so Kit.Drums.sfz becomes Kit.Drums.
    EXPECT_EQ (info.name, "Kit.Drums");
    ASSERT_EQ (info.presets.size(), 1u);
    EXPECT_EQ (info.presets[0].name, "Kit.Drums");
    EXPECT_EQ (info.presets[0].bank, 0);
    EXPECT_EQ (info.presets[0].program, 0);
    EXPECT_EQ (info.presets[0].index, 0);

    // Failures leave the caller's info as it was.
    EXPECT_EQ (SoundFontLoader::listPresets (folder.child ("gone.sfz"), info), LoadError::fileNotFound);
    ASSERT_TRUE (folder.child ("readme.txt").replaceWithText ("just text, long enough"));
    // A .txt without a soundfont header is invalidFormat, and info still holds the earlier SFZ
    // listing.
    EXPECT_EQ (SoundFontLoader::listPresets (folder.child ("readme.txt"), info), LoadError::invalidFormat);
    EXPECT_EQ (info.name, "Kit.Drums");
    EXPECT_EQ (info.presets.size(), 1u);

    // The standard fixture has three presets: Pad first, and a third in bank 128.
    test::TemporarySf2 sf2 (test::Sf2Fixture::standard());
    ASSERT_EQ (SoundFontLoader::listPresets (sf2.file(), info), LoadError::ok);
    EXPECT_EQ (info.name, "Fixture");
    ASSERT_EQ (info.presets.size(), 3u);
    EXPECT_EQ (info.presets[0].name, "Pad");
    EXPECT_EQ (info.presets[2].bank, 128);
}

TEST (SoundFontLoaderErrors, EveryPathGivesItsCodeAndExactMessage)
{
    test::TempFolder folder;
    const auto standard = test::Sf2Fixture::standard();
    ASSERT_TRUE (standard.writeTo (folder.child ("Standard.sf2")));
    auto compressed = standard;
    // Marking only the first sample with 0x10 is enough for Packed.sf3 to be refused as
    // unsupported.
    compressed.samples[0].type = 0x10;
    ASSERT_TRUE (compressed.writeTo (folder.child ("Packed.sf3")));
    ASSERT_TRUE (folder.child ("Folder.sf2").createDirectory());
    ASSERT_TRUE (folder.child ("notes.txt").replaceWithText ("just some notes, nothing else"));
    ASSERT_TRUE (folder.child ("plain.sfz").replaceWithText ("sample=a.wav\n"));
    ASSERT_TRUE (folder.child ("empty.sfz").replaceWithText ("<GROUP> volume=-3\n"));
    // One pipe per format, so both the SFZ and the SoundFont path reach the regular-file check.
    for (const auto* pipe : {"Pipe.sfz", "Pipe.sf2"})
        ASSERT_EQ (::mkfifo (folder.child (pipe).getFullPathName().toRawUTF8(), 0600), 0);
    const auto sfz = test::writeSfzFixture (folder.child ("sfz"));

    // Samples that are there but cannot be read: a WAV cut short, a WAV
    // header followed by nothing sound.
    {
        test::TestTone tone;
        tone.frames = 20000;
        ASSERT_TRUE (test::writeTestTone (folder.child ("cut.wav"), tone));
        juce::MemoryBlock whole;
        ASSERT_TRUE (folder.child ("cut.wav").loadFileAsData (whole));
        // The file is cut to its first 2,000 bytes.
        ASSERT_TRUE (folder.child ("cut.wav").replaceWithData (whole.getData(), 2000));
        ASSERT_TRUE (folder.child ("noise.wav").replaceWithText ("RIFF\x7f\x7f\x7f\x7fWAVEnothing sound at all"));
    }
    ASSERT_TRUE (folder.child ("damaged.sfz").replaceWithText ("<region> sample=cut.wav\n<region> sample=noise.wav\n"));
    ASSERT_TRUE (folder.child ("halfgone.sfz").replaceWithText ("<region> sample=cut.wav\n<region> sample=gone.wav\n"));
    // Samples that are there but no regular file: a FIFO, a folder, a device.
    ASSERT_EQ (::mkfifo (folder.child ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.child ("irregular.sfz")
                     .replaceWithText ("<region> sample=pipe.wav\n<region> sample=Folder.sf2\n"
                                       "<region> sample=/dev/zero\n"));
    ASSERT_TRUE (
        folder.child ("pipegone.sfz").replaceWithText ("<region> sample=pipe.wav\n<region> sample=gone.wav\n"));

    // An empty message stands for describe (error). A non-empty detail is appended after one space
    // and must also appear in the log.
    struct Case
    {
        const char* file;
        int preset;
        LoadError error;
        juce::String detail;
        juce::String message = {}; // the error's own message when empty
    };

    // With the ceiling fixed at 2 GiB, each detail reads 2048 MB. Only the missing file, the
    // folder and the absent preset carry a detail.
    const Case cases[] = {
        {"Gone.sf2", 3, LoadError::fileNotFound, note ("fileNotFound", "copiado", 2048)},
        {"Folder.sf2", 0, LoadError::fileNotFound, note ("fileNotFound", "copiado", 2048)},
        // Never opened (it would block), and no file to read whatever the permissions.
        {"Pipe.sfz",
         0,
         LoadError::cannotOpen,
         {},
         utf8 ("N\xc3\xa3o foi poss\xc3\xadvel abrir o arquivo (n\xc3\xa3o \xc3\xa9 um arquivo comum).")},
        {"Pipe.sf2",
         0,
         LoadError::cannotOpen,
         {},
         utf8 ("N\xc3\xa3o foi poss\xc3\xadvel abrir o arquivo (n\xc3\xa3o \xc3\xa9 um arquivo comum).")},
        {"notes.txt", 0, LoadError::invalidFormat, {}},
        {"plain.sfz", 0, LoadError::invalidFormat, {}}, // no header at all
        {"empty.sfz", 0, LoadError::noSamples, {}},
        {"sfz/missing.sfz", 0, LoadError::sampleMissing, {}},
        // Every sample found, none readable: damaged, not missing.
        {"damaged.sfz",
         0,
         LoadError::sampleMissing,
         {},
         utf8 ("Um ou mais samples referenciados pelo SFZ est\xc3\xa3o danificados ou corrompidos.")},
        {"halfgone.sfz", 0, LoadError::sampleMissing, {}}, // one of them is missing indeed
        {"irregular.sfz",
         0,
         LoadError::sampleMissing,
         {},
         utf8 ("Um ou mais samples referenciados pelo SFZ n\xc3\xa3o s\xc3\xa3o arquivos comuns.")},
        {"pipegone.sfz", 0, LoadError::sampleMissing, {}},
        {"Packed.sf3", 0, LoadError::unsupported, {}},
        {"Standard.sf2", 99, LoadError::presetNotFound, note ("presetNotFound", "copiado", 2048)},
    };

    // This is set before any load, so every case sees the same 2 GiB ceiling.
    const FixedCeiling ceiling;

    for (const auto& c : cases)
    {
        // Each case gets its own capture, so one load's lines never count for the next.
        const test::LogCapture log;
        const auto result = SoundFontLoader::load (requestFor (folder.get().getChildFile (c.file), c.preset));
        SCOPED_TRACE (c.file);
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.detail, c.detail);
        const auto message = c.message.isNotEmpty() ? c.message : describe (c.error);
        EXPECT_EQ (result.getMessage(), c.detail.isEmpty() ? message : message + " " + c.detail);
        EXPECT_EQ (result.instrument, nullptr);

        // Only failures that carry a detail are logged, with the same note.
        if (c.detail.isEmpty())
            EXPECT_EQ (countLines (log, "KZR erro: "), 0);
        else
            EXPECT_TRUE (log.lines().contains ("KZR erro: \"" +
                                               juce::String (c.file).fromLastOccurrenceOf ("/", false, false) +
                                               "\" preset=" + juce::String (c.preset) + " " + c.detail));
    }
}

TEST (SoundFontLoaderErrors, UnreadableFile)
{
    // Root bypasses file permissions, so an unreadable file cannot be made.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";

    test::TempFolder folder;
    const auto file = folder.child ("Locked.sf2");
    ASSERT_TRUE (test::Sf2Fixture::standard().writeTo (file));
    // Mode 0 removes all access. The file still exists, so the answer is cannotOpen rather than
    // fileNotFound.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    const auto result = SoundFontLoader::load (requestFor (file));
    EXPECT_EQ (result.error, LoadError::cannotOpen);
    EXPECT_EQ (result.getMessage(), describe (LoadError::cannotOpen));
}

TEST (SoundFontLoaderErrors, TooLargeStatesTheCeiling)
{
    test::TempFolder folder;
    ASSERT_TRUE (test::Sf2Fixture::standard().writeTo (folder.child ("Standard.sf2")));
    const auto sfz = test::writeSfzFixture (folder.child ("sfz"));
    // A ceiling of 1,024 bytes is smaller than the fixture and shows as 0 in whole MB.
    const FixedCeiling ceiling ([] { return std::int64_t (1024); });
    const test::LogCapture log;

    const auto sf2 = SoundFontLoader::load (requestFor (folder.child ("Standard.sf2")));
    EXPECT_EQ (sf2.error, LoadError::tooLarge);
    EXPECT_EQ (sf2.getMessage(),
               describe (LoadError::tooLarge) + " Cabem 0 MB por timbre agora. " + note ("tooLarge", "copiado", 0));
    // The phase line is logged once even though the load then fails.
    EXPECT_EQ (countLines (log, "KZR fases: cabecalhos="), 1);
    EXPECT_EQ (countLines (log, "KZR erro: \"Standard.sf2\" preset=0 [tooLarge"), 1);

    // SFZ loads carry no detail.
    const auto text = SoundFontLoader::load (requestFor (sfz.main));
    EXPECT_EQ (text.error, LoadError::tooLarge);
    EXPECT_EQ (text.getMessage(), describe (LoadError::tooLarge));
}

TEST (SoundFontLoaderErrors, CeilingFollowsPhysicalMemoryOnEveryLoad)
{
    test::TempFolder folder;
    // Physical memory maps to the ceiling in MiB: 3 GiB gives 1536 and 16 GiB gives 8192, half of
    // each, while 1 GiB gives the full 1024.
    const std::pair<std::int64_t, int> cases[] = {{3 * GiB, 1536}, {GiB, 1024}, {16 * GiB, 8192}};

    for (const auto& [physical, ceilingMiB] : cases)
    {
        // No FixedCeiling is alive here, so each load follows the physical size set just before
        // it. The missing file's detail is enough to read the ceiling.
        systemmemory::setPhysicalBytesForTesting (physical);
        const auto result = SoundFontLoader::load (requestFor (folder.child ("Gone.sf2")));
        EXPECT_EQ (result.detail, note ("fileNotFound", "copiado", ceilingMiB)) << physical;
    }

    systemmemory::setPhysicalBytesForTesting (0);
}

TEST (SoundFontLoaderLoads, SoundFontCopiedAndMapped)
{
    auto big = test::Sf2Fixture::standard();
    // 5 MiB of filler takes the file past limits::mapThresholdBytes (4 MiB), so it is mapped,
    // while the standard fixture is copied.
    big.fillerBytes = 5 * 1024 * 1024;

    const std::pair<test::Sf2Fixture, const char*> cases[] = {{test::Sf2Fixture::standard(), "copiado"},
                                                              {big, "mapeado"}};

    for (const auto& [fixture, how] : cases)
    {
        test::TemporarySf2 sf2 (fixture);
        const test::LogCapture log;
        // Preset 1 is Lead in both fixtures.
        const auto result = SoundFontLoader::load (requestFor (sf2.file(), 1));

        ASSERT_EQ (result.error, LoadError::ok) << how;
        ASSERT_NE (result.instrument, nullptr);
        EXPECT_EQ (result.instrument->name, "Lead");
        EXPECT_EQ (result.instrument->source, sf2.file().getFullPathName());
        EXPECT_EQ (result.instrument->reference, sf2.reference());
        // Only the mapped load keeps a mapping.
        EXPECT_EQ (result.instrument->mapping != nullptr, juce::String (how) == "mapeado");
        EXPECT_TRUE (result.detail.isEmpty());
        ASSERT_EQ (countLines (log, "KZR fases: cabecalhos="), 1) << how;
        // The phase line comes first and ends with the time in ms, two spaces, and how the file
        // was read.
        EXPECT_TRUE (log.lines()[0].endsWith (juce::String (" ms  ") + how)) << log.lines()[0];
        EXPECT_EQ (countLines (log, "KZR erro: "), 0);
    }
}

TEST (SoundFontLoaderLoads, SfzAndItsFolderWarning)
{
    test::TempFolder folder;
    const auto sfz = test::writeSfzFixture (folder.child ("sfz"));

    const auto result = SoundFontLoader::load (requestFor (sfz.main));
    ASSERT_EQ (result.error, LoadError::ok) << result.warnings.joinIntoString ("\n");
    ASSERT_NE (result.instrument, nullptr);
    EXPECT_FALSE (result.instrument->regions.empty());
    EXPECT_EQ (result.instrument->reference, FileReference::forFile (sfz.main));
    EXPECT_TRUE (result.detail.isEmpty());

    // Reached only through a document URI, with no imported folder: the
    // samples cannot be looked up, and the warning says why.
    auto previous = std::move (SoundFileAccess::resolverSlot());
    SoundFileAccess::resolverSlot() = std::make_unique<DocumentBookmarkResolver>();

    // The reference holds only a URI bookmark and a name, with no file path, so the SFZ's folder
    // is unknown.
    LoadRequest byUri;
    byUri.reference.bookmark = juce::URL (sfz.main).toString (false);
    byUri.reference.fileName = "main.sfz";
    const auto viaUri = SoundFontLoader::load (byUri);
    SoundFileAccess::resolverSlot() = std::move (previous);

    EXPECT_TRUE (viaUri.warnings.contains ("Pasta do SFZ desconhecida: importe a pasta inteira para que os samples "
                                           "sejam encontrados."))
        << viaUri.warnings.joinIntoString ("\n");
}

TEST (SoundFontLoaderLoads, StopCheckEndsTheBuild)
{
    test::TempFolder folder;
    const auto sfz = test::writeSfzFixture (folder.child ("sfz"));
    const test::LogCapture log;

    // A stop check that is true from the start cancels both the SFZ and the SoundFont load.
    // Cancellation carries no detail and logs no error line.
    const auto stop = [] { return true; };
    EXPECT_EQ (SoundFontLoader::load (requestFor (sfz.main), stop).error, LoadError::cancelled);

    test::TemporarySf2 sf2 (test::Sf2Fixture::standard());
    const auto result = SoundFontLoader::load (requestFor (sf2.file()), stop);
    EXPECT_EQ (result.error, LoadError::cancelled);
    EXPECT_TRUE (result.detail.isEmpty());
    EXPECT_EQ (countLines (log, "KZR erro: "), 0);
}

TEST (SoundFontLoaderLoads, TimGM6mb)
{
    // This is a system SoundFont at a fixed path; the test runs only when it is installed.
    const juce::File file ("/usr/share/sounds/sf2/TimGM6mb.sf2");

    if (!file.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";

    SF2Info info;
    ASSERT_EQ (SoundFontLoader::listPresets (file, info), LoadError::ok);
    EXPECT_GT (info.presets.size(), 100u);

    const auto result = SoundFontLoader::load (requestFor (file));
    ASSERT_EQ (result.error, LoadError::ok);
    ASSERT_NE (result.instrument, nullptr);
    // The loaded instrument must carry a mapping.
    EXPECT_NE (result.instrument->mapping, nullptr);
    EXPECT_FALSE (result.instrument->regions.empty());
}
