/*
 * Tests how SFZEngine::build turns a parsed SFZ document into an Instrument of regions and decoded
 * samples, under a byte ceiling and an optional stop callback. Each test writes sample files and
 * SFZ text into a temporary folder with the support helpers, parses them, and passes the document
 * through the local build helper. It then checks the returned LoadError, the warning lines, and
 * the instrument's regions and samples. The helper puts the parser's warnings first in the list,
 * so the expected lists hold parser and engine messages together. Cases cover opcode clamping,
 * sample lookup order, one warning per problem name, files that must not be opened, the memory
 * ceiling and cancellation.
 */
#include "instruments/SFZEngine.h"
#include "instruments/SFZParser.h"
#include "instruments/SFZSampleDecoder.h"
#include "support/ClaimedLength.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace kzr;

namespace
{
// A ceiling of 2^30 bytes, far above any sample written here, so only tests that pass a smaller
// limit meet it.
constexpr std::int64_t plentyOfMemory = std::int64_t (1) << 30;

// Holds all three outputs of one build, so a test can check error, instrument and warnings after a
// single call.
struct Built
{
    LoadError error = LoadError::ok;
    // Stays null when the build fails; the failing paths below compare it with nullptr.
    std::shared_ptr<Instrument> instrument;
    juce::StringArray warnings;
};

// The warning list starts as a copy of the document's warnings, so parser messages come before
// engine messages. maxBytes becomes Options::maxSampleBytes, and shouldStop is moved in as the
// cancellation poll; left null, no stop is ever asked.
Built build (const SFZDocument& document, std::int64_t maxBytes = plentyOfMemory,
             std::function<bool()> shouldStop = nullptr)
{
    Built built;
    built.warnings = document.warnings;
    SFZEngine::Options options;
    options.maxSampleBytes = maxBytes;
    options.shouldStop = std::move (shouldStop);
    built.error = SFZEngine::build (document, options, built.instrument, built.warnings);
    return built;
}

// Parses the text as if it lived in folder, so relative sample names resolve against that folder.
Built buildText (const juce::String& text, const juce::File& folder, std::int64_t maxBytes = plentyOfMemory)
{
    return build (test::parseSfzText (text, folder), maxBytes);
}

// A tone of the given length with every other TestTone field left at its default.
test::TestTone plainTone (int frames)
{
    test::TestTone tone;
    tone.frames = frames;
    return tone;
}
} // namespace

TEST (SFZEngine, FixtureBuildsIntoItsRegions)
{
    test::TempFolder folder ("kzr-sfz-builder");
    const auto fixture = test::writeSfzFixture (folder.get());
    const auto built = build (test::parseSfzFile (fixture.main));

    // ASSERT ends the test before the instrument is dereferenced, and the streamed warnings show
    // why the build failed.
    ASSERT_EQ (built.error, LoadError::ok) << built.warnings.joinIntoString ("\n");
    EXPECT_TRUE (built.warnings.isEmpty()) << built.warnings.joinIntoString ("\n");
    const auto& instrument = *built.instrument;
    EXPECT_EQ (instrument.name, "main");
    // source is the full path of the top-level file, not of any included file.
    EXPECT_EQ (instrument.source, fixture.main.getFullPathName());

    struct Expected
    {
        const char* sample;
        int loKey, hiKey, root, loVel, hiVel;
    };

    // One row per region in document order; row i is compared with regions[i], so reordering the
    // fixture's regions breaks this table.
    const std::vector<Expected> expected = {
        {"soft.wav", 36, 47, 48, 0, 63},
        {"loud.wav", 36, 47, 48, 64, 127},
        {"hat_closed.wav", 42, 42, 42, 0, 127},
        {"hat_open.wav", 46, 46, 46, 0, 127},
        {"Grand Piano C4.wav", 60, 72, 60, 0, 127},
        {"case.wav", 73, 80, 64, 0, 127},
        {"loop.wav", 81, 90, test::sfzfixture::loopRootKey, 0, 127},
        {"soft.wav", 91, 100, 48, 0, 64},
    };

    ASSERT_EQ (instrument.regions.size(), expected.size());
    EXPECT_EQ (instrument.samples.size(), 7u); // soft.wav serves two regions

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto& region = instrument.regions[i];
        const auto& want = expected[i];
        // sampleIndex indexes instrument.samples, and regions that name the same file share one
        // index.
        const auto& sample = instrument.samples[(std::size_t) region.sampleIndex];
        EXPECT_EQ (sample.name, want.sample) << i;
        EXPECT_EQ (region.loKey, want.loKey) << i;
        EXPECT_EQ (region.hiKey, want.hiKey) << i;
        EXPECT_EQ (region.rootKey, want.root) << i;
        EXPECT_EQ (region.loVel, want.loVel) << i;
        EXPECT_EQ (region.hiVel, want.hiVel) << i;
        EXPECT_FLOAT_EQ (region.ampEnv.release, 0.3f) << i; // from the global level
        EXPECT_EQ (sample.format, SampleData::Format::int16) << i;
        EXPECT_EQ (sample.channels, 1) << i;
    }

    // The first and last rows both name soft.wav and point at one decoded sample, which is how
    // seven samples serve eight regions.
    EXPECT_EQ (instrument.regions[0].sampleIndex, instrument.regions[7].sampleIndex);
    // The group and offBy values come from the fixture's two hat regions: the closed hat is in
    // group 1, and the open hat is in group 2 with offBy 1.
    EXPECT_EQ (instrument.regions[2].group, 1);
    EXPECT_EQ (instrument.regions[2].offBy, 0);
    EXPECT_EQ (instrument.regions[3].group, 2);
    EXPECT_EQ (instrument.regions[3].offBy, 1);
    EXPECT_FLOAT_EQ (instrument.regions[4].volumeDb, -3.0f);
    EXPECT_FLOAT_EQ (instrument.regions[7].ampEnv.attack, 0.05f);

    const auto& looped = instrument.regions[6];
    EXPECT_EQ (looped.loopMode, Region::LoopMode::continuous);
    EXPECT_EQ (looped.loopStart, test::sfzfixture::loopStart);
    EXPECT_EQ (looped.loopEnd, test::sfzfixture::loopEnd);
    EXPECT_EQ (looped.end, test::sfzfixture::loopFrames);
    EXPECT_EQ (instrument.regions[0].loopMode, Region::LoopMode::none);

    // The loop holds its own tone: 50 cycles of the loop tone, against 25 of
    // the outer tone before it.
    const auto& frames = instrument.samples[(std::size_t) looped.sampleIndex].int16Data;
    // Counts sign changes between neighbouring frames in [from, to). A sine crosses zero about
    // twice per cycle, so 50 cycles give about 100 and 25 give about 50; the tolerance of 2 covers
    // the cut ends.
    auto crossings = [&frames] (std::int64_t from, std::int64_t to)
    {
        int count = 0;

        for (auto i = from + 1; i < to; ++i)
            count += (frames[(std::size_t) i - 1] < 0) != (frames[(std::size_t) i] < 0) ? 1 : 0;

        return count;
    };
    EXPECT_NEAR (crossings (looped.loopStart, looped.loopEnd), 100, 2);
    EXPECT_NEAR (crossings (0, looped.loopStart), 50, 2);
}

// Seven missing names give five named warnings and one summary line that counts the other two.
TEST (SFZEngine, SevenMissingSamplesGiveFiveWarningsAndTheSummary)
{
    test::TempFolder folder ("kzr-sfz-builder");
    const auto fixture = test::writeSfzFixture (folder.get());
    const std::vector<std::string> expected = {
        "Sample nao encontrado: gone1.wav", "Sample nao encontrado: gone2.wav", "Sample nao encontrado: gone3.wav",
        "Sample nao encontrado: gone4.wav", "Sample nao encontrado: gone5.wav", "2 outros samples nao encontrados.",
    };

    auto built = build (test::parseSfzFile (fixture.missingSamples));
    // When no region has a playable sample, the error is sampleMissing and no instrument is
    // returned.
    EXPECT_EQ (built.error, LoadError::sampleMissing);
    EXPECT_EQ (built.instrument, nullptr);
    EXPECT_EQ (test::lines (built.warnings), expected);

    // One sample that plays: the instrument loads with the same warnings.
    built = buildText (fixture.missingSamples.loadFileAsString() + "<region> sample=samples/soft.wav\n", folder.get());
    // Missing samples do not fail the build once another region plays; only the playable region is
    // kept, so there is exactly one.
    EXPECT_EQ (built.error, LoadError::ok);
    EXPECT_EQ (test::lines (built.warnings), expected);
    ASSERT_NE (built.instrument, nullptr);
    EXPECT_EQ (built.instrument->regions.size(), 1u);

    // Regions dropped for unsupported features never reach the lookup: nothing is missing.
    built = buildText ("<region> sample=a.wav trigger=release\n<region> sample=*sine\n", folder.get());
    // The error is noSamples rather than sampleMissing, because the trigger=release and *sine
    // regions are dropped before any lookup.
    EXPECT_EQ (built.error, LoadError::noSamples);
    built = buildText ("<region> sample=soft.wav end=-1\n", fixture.samplesFolder);
    // end=-1 drops its region, as the opcode case with no regions shows, so this too leaves
    // nothing to load.
    EXPECT_EQ (built.error, LoadError::noSamples);
}

// Each sample name that cannot be played is told once per kind of problem,
// however many regions name it; past the first five the names are summed
// up, missing and unreadable apart.
TEST (SFZEngine, SampleProblemsAreToldOncePerNameAndKind)
{
    test::TempFolder folder ("kzr-sfz-builder");
    // good.wav plays, so builds that also name cut samples can still succeed.
    test::writeTestTone (folder.get().getChildFile ("good.wav"), plainTone (1000));

    // Whole files cut to a tenth: their headers claim frames they do not hold.
    for (const auto* name : {"cut1.wav", "cut2.wav"})
    {
        const auto file = folder.get().getChildFile (name);
        // A 44100-frame tone cut to a tenth of its bytes keeps a header that claims all 44100
        // frames, so decoding fails on reading rather than on format.
        test::writeTestTone (file, plainTone (44100));
        juce::MemoryBlock whole;
        file.loadFileAsData (whole);
        file.replaceWithData (whole.getData(), whole.getSize() / 10);
    }

    // Plain text under a .wav name is reported as an invalid or unsupported format.
    folder.get().getChildFile ("garbage.wav").replaceWithText ("not audio at all");

    // Repeats the whole list times times, so each name appears in that many regions, in list order
    // within each pass.
    auto regions = [] (std::initializer_list<const char*> samples, int times)
    {
        juce::String text;

        for (int i = 0; i < times; ++i)
            for (const auto* sample : samples)
                text << "<region> sample=" << sample << "\n";

        return text;
    };

    struct Case
    {
        const char* name;
        juce::String text;
        LoadError error;
        std::vector<std::string> warnings;
    };

    // Trace of the last case: in order of first appearance, gone1, cut1, gone2, garbage and gone3
    // take the five named slots. Past them, gone4 and gone5 are summed as 2 missing, and cut2 as 1
    // unreadable. The error stays ok because good.wav plays.
    const std::vector<Case> cases = {
        {"one unreadable sample named by 1,000 regions beside one that plays",
         regions ({"cut1.wav"}, 1000) + regions ({"good.wav"}, 1),
         LoadError::ok,
         {"Falha ao ler o sample: cut1.wav"}},
        {"one missing sample named by 1,000 regions",
         regions ({"gone.wav"}, 1000),
         LoadError::sampleMissing,
         {"Sample nao encontrado: gone.wav"}},
        {"one file that is no audio named by 100 regions",
         regions ({"garbage.wav"}, 100),
         LoadError::sampleMissing,
         {"Sample invalido ou formato nao suportado: garbage.wav"}},
        {"missing and unreadable names, each named three times, past the first five",
         regions ({"gone1.wav", "cut1.wav", "gone2.wav", "garbage.wav", "gone3.wav", "cut2.wav", "gone4.wav",
                   "gone5.wav", "good.wav"},
                  3),
         LoadError::ok,
         {"Sample nao encontrado: gone1.wav", "Falha ao ler o sample: cut1.wav", "Sample nao encontrado: gone2.wav",
          "Sample invalido ou formato nao suportado: garbage.wav", "Sample nao encontrado: gone3.wav",
          "2 outros samples nao encontrados.", "1 outros samples ilegiveis."}},
    };

    for (const auto& c : cases)
    {
        // Labels any failure with the case name, since every case runs in one test.
        SCOPED_TRACE (c.name);
        const auto built = buildText (c.text, folder.get());
        EXPECT_EQ (built.error, c.error);
        EXPECT_EQ (test::lines (built.warnings), c.warnings);
    }
}

// A file that includes itself gets one warning naming it, and its region is built only once.
TEST (SFZEngine, SelfIncludeBuildsItsRegionOnce)
{
    test::TempFolder folder ("kzr-sfz-builder");
    const auto fixture = test::writeSfzFixture (folder.get());
    const auto built = build (test::parseSfzFile (fixture.selfInclude));
    ASSERT_EQ (built.error, LoadError::ok);
    EXPECT_EQ (built.instrument->regions.size(), 1u);
    EXPECT_EQ (test::lines (built.warnings), (std::vector<std::string>{"#include circular ignorado: self.sfz"}));
}

TEST (SFZEngine, OpcodesBecomeRegionFields)
{
    test::TempFolder folder ("kzr-sfz-builder");
    test::writeTestTone (folder.get().getChildFile ("s.wav"), plainTone (1000));
    // 4000 frames with root key 50 and a 1000..2000 loop stored in the file, for cases that take
    // pitch or loop points from the sample.
    auto loopedTone = plainTone (4000);
    loopedTone.rootKey = 50;
    loopedTone.loopStart = 1000;
    loopedTone.loopEnd = 2000;
    test::writeTestTone (folder.get().getChildFile ("looped.wav"), loopedTone);

    struct Case
    {
        const char* opcodes;
        std::vector<std::string> warnings;
        // Receives the built regions, or an empty vector when no instrument was built.
        std::function<void (const std::vector<Region>&)> check;
    };

    // Wraps a one-region check: it asserts exactly one region first, and an ASSERT failure returns
    // only from the lambda.
    auto one = [] (std::function<void (const Region&)> check)
    {
        return [check] (const std::vector<Region>& regions)
        {
            ASSERT_EQ (regions.size(), 1u);
            check (regions[0]);
        };
    };
    // For cases where every region is dropped or no instrument is built.
    auto none = [] (const std::vector<Region>& regions) { EXPECT_TRUE (regions.empty()); };
    const std::string triggerWarning = "Regioes 'trigger=release' nao sao suportadas e foram ignoradas.";
    const std::string ccWarning = "Regioes condicionadas a controladores (locc/hicc) usam o estado padrao dos CCs.";
    const std::string swWarning = "Keyswitches nao suportados: apenas a articulacao padrao (sw_default) e usada.";

    const std::vector<Case> cases = {
        {"sample=s.wav",
         {},
         one (
             [] (const Region& r)
             {
                 // Defaults when only sample is set: keys 0..127, root 60, 100 cents of tracking
                 // per key, the whole sample from frame 0 to its 1000 frames, release 0.001 s,
                 // full sustain, and cutoff 20000 Hz.
                 EXPECT_EQ (r.loKey, 0);
                 EXPECT_EQ (r.hiKey, 127);
                 EXPECT_EQ (r.rootKey, 60);
                 EXPECT_EQ (r.keytrackCents, 100);
                 EXPECT_EQ (r.start, 0);
                 EXPECT_EQ (r.end, 1000);
                 EXPECT_FLOAT_EQ (r.ampEnv.release, 0.001f);
                 EXPECT_FLOAT_EQ (r.ampEnv.sustain, 1.0f);
                 EXPECT_EQ (r.ampEnv.decayToSustain, 1);
                 EXPECT_FLOAT_EQ (r.cutoffHz, 20000.0f);
             })},
        {"sample=s.wav trigger=release\n<region> sample=s.wav trigger=release\n<region> sample=s.wav trigger=first",
         {triggerWarning},
         [] (const std::vector<Region>& regions) { EXPECT_EQ (regions.size(), 1u); }},
        {"sample=s.wav seq_position=1\n<region> sample=s.wav seq_position=2",
         {"Round-robin (seq_position) nao suportado: apenas a primeira variacao e usada."},
         [] (const std::vector<Region>& regions) { EXPECT_EQ (regions.size(), 1u); }},
        {"sample=s.wav lorand=0 hirand=0.5\n<region> sample=s.wav lorand=0.5 hirand=1 key=70",
         {"Camadas aleatorias (lorand/hirand) nao suportadas: apenas uma camada e usada."},
         one ([] (const Region& r) { EXPECT_EQ (r.loKey, 70); })},
        {"sample=s.wav sw_last=c4 sw_default=60\n<region> sample=s.wav sw_last=d4 sw_default=60",
         {swWarning},
         [] (const std::vector<Region>& regions) { EXPECT_EQ (regions.size(), 1u); }},
        {"sample=s.wav locc64=64", {ccWarning}, none},
        {"sample=s.wav hicc7=100 locc7=100 locc99999999999999999999=0",
         {},
         [] (const std::vector<Region>& regions) { EXPECT_EQ (regions.size(), 1u); }},
        {"sample=s.wav\n<global> locc64=64 <region> sample=s.wav locc64=0 key=70\n"
         "<group> hicc7=50 <region> sample=s.wav locc64=0\n<group> <region> sample=s.wav",
         {ccWarning},
         [] (const std::vector<Region>& regions)
         {
             ASSERT_EQ (regions.size(), 2u); // a condition of an outer level holds unless the region replaces it
             // The global locc64=64 drops regions that do not replace it. The key=70 region
             // replaces it with locc64=0 and is kept. The hicc7=50 group region and the bare last
             // group region are dropped, and the first region has no condition. The cc warning
             // appears once. The case before shows that a CC number too large to parse neither
             // drops its region nor warns.
             EXPECT_EQ (regions[1].loKey, 70);
         }},
        {"sample=*sine", {"Geradores internos (*sine) nao sao suportados."}, none},
        {"sample=s.wav key=c4",
         {},
         one (
             [] (const Region& r)
             {
                 // key=c4 sets low key, high key and root to 60.
                 EXPECT_EQ (r.loKey, 60);
                 EXPECT_EQ (r.hiKey, 60);
                 EXPECT_EQ (r.rootKey, 60);
             })},
        {"sample=s.wav key=c4 lokey=48",
         {},
         one (
             [] (const Region& r)
             {
                 // A lokey after key replaces only the low end.
                 EXPECT_EQ (r.loKey, 48);
                 EXPECT_EQ (r.hiKey, 60);
             })},
        {"sample=looped.wav pitch_keycenter=sample", {}, one ([] (const Region& r) { EXPECT_EQ (r.rootKey, 50); })},
        {"sample=s.wav lovel=-5 hivel=300 pitch_keytrack=5000",
         {},
         one (
             [] (const Region& r)
             {
                 // Velocities clamp to 0..127, and pitch_keytrack clamps to 1200 cents.
                 EXPECT_EQ (r.loVel, 0);
                 EXPECT_EQ (r.hiVel, 127);
                 EXPECT_EQ (r.keytrackCents, 1200);
             })},
        {"sample=s.wav volume=60", {}, one ([] (const Region& r) { EXPECT_FLOAT_EQ (r.volumeDb, 48.0f); })},
        {"sample=s.wav volume=-6 amplitude=50",
         {},
         one ([] (const Region& r) { EXPECT_NEAR (r.volumeDb, -12.0206f, 1.0e-3f); })},
        {"sample=s.wav volume=-200 amplitude=0",
         {},
         one ([] (const Region& r) { EXPECT_FLOAT_EQ (r.volumeDb, -288.0f); })},
        {"sample=s.wav amplitude=1e30", {}, one ([] (const Region& r) { EXPECT_FLOAT_EQ (r.volumeDb, 48.0f); })},
        {"sample=s.wav pan=-150 amp_veltrack=500",
         {},
         one (
             [] (const Region& r)
             {
                 // The volume cases above add 20·log10(amplitude/100) to volume: -6 with 50 gives
                 // -6 - 6.0206 = -12.0206. Results cap at 48 dB, as in volume=60 and
                 // amplitude=1e30, and floor at -288 dB, as in -200 with amplitude 0. Here pan
                 // clamps -150 to -1, and amp_veltrack clamps 500 to 100.
                 EXPECT_FLOAT_EQ (r.pan, -1.0f);
                 EXPECT_FLOAT_EQ (r.ampVeltrackPercent, 100.0f);
             })},
        {"sample=s.wav cutoff=5 resonance=90 fil_type=lpf_2p",
         {},
         one (
             [] (const Region& r)
             {
                 // cutoff=5 is raised to 20 Hz, and resonance=90 is capped at 40 dB.
                 EXPECT_FLOAT_EQ (r.cutoffHz, 20.0f);
                 EXPECT_FLOAT_EQ (r.resonanceDb, 40.0f);
             })},
        {"sample=s.wav fil_type=hpf_2p cutoff=500 resonance=6",
         {"Tipo de filtro 'hpf_2p' nao suportado (apenas low-pass)."},
         one (
             [] (const Region& r)
             {
                 // A filter type other than low-pass warns and leaves the filter open, ignoring
                 // the region's cutoff and resonance.
                 EXPECT_FLOAT_EQ (r.cutoffHz, 20000.0f);
                 EXPECT_FLOAT_EQ (r.resonanceDb, 0.0f);
             })},
        {"sample=s.wav tune=-50 transpose=2",
         {},
         one ([] (const Region& r) { EXPECT_FLOAT_EQ (r.tuneCents, 150.0f); })},
        // Tuning stays in a range that keeps the playback increment finite.
        {"sample=s.wav tune=1e30", {}, one ([] (const Region& r) { EXPECT_FLOAT_EQ (r.tuneCents, 9600.0f); })},
        {"sample=s.wav transpose=-99999999999999999999",
         {},
         one ([] (const Region& r) { EXPECT_FLOAT_EQ (r.tuneCents, -9600.0f); })},
        {"sample=s.wav ampeg_attack=-1 ampeg_sustain=150 fileg_depth=-20000 fileg_sustain=50 fileg_release=2",
         {},
         one (
             [] (const Region& r)
             {
                 // The tuning cases above add transpose in semitones to tune in cents: -50 + 2·100
                 // = 150, and both directions clamp at 9600. Here a negative attack becomes 0,
                 // sustain 150 percent becomes 1, fileg_depth clamps to -12000 cents,
                 // fileg_sustain 50 becomes 0.5, and release 2 s is kept.
                 EXPECT_FLOAT_EQ (r.ampEnv.attack, 0.0f);
                 EXPECT_FLOAT_EQ (r.ampEnv.sustain, 1.0f);
                 EXPECT_FLOAT_EQ (r.filterEnvDepthCents, -12000.0f);
                 EXPECT_FLOAT_EQ (r.filterEnv.sustain, 0.5f);
                 EXPECT_FLOAT_EQ (r.filterEnv.release, 2.0f);
             })},
        {"sample=s.wav end=-1", {}, none},
        {"sample=s.wav offset=100 end=50",
         {},
         one (
             [] (const Region& r)
             {
                 // An end below the offset is raised to start + 1, so at least one frame plays.
                 EXPECT_EQ (r.start, 100);
                 EXPECT_EQ (r.end, 101);
             })},
        {"sample=s.wav offset=5000 end=9223372036854775807",
         {},
         one (
             [] (const Region& r)
             {
                 // An offset past the sample clamps to its last frame, 999, and the huge end
                 // clamps to the frame count, 1000.
                 EXPECT_EQ (r.start, 999);
                 EXPECT_EQ (r.end, 1000);
             })},
        {"sample=s.wav end=-7 offset=-3",
         {},
         one (
             [] (const Region& r)
             {
                 // Unlike end=-1, which drops the region, end=-7 with offset=-3 leaves the whole
                 // sample, from 0 to 1000.
                 EXPECT_EQ (r.start, 0);
                 EXPECT_EQ (r.end, 1000);
             })},
        {"sample=s.wav loop_mode=loop_continuous",
         {},
         one (
             [] (const Region& r)
             {
                 // With no loop points in the file or the text, the loop spans the whole sample.
                 EXPECT_EQ (r.loopMode, Region::LoopMode::continuous);
                 EXPECT_EQ (r.loopStart, 0);
                 EXPECT_EQ (r.loopEnd, 1000);
             })},
        {"sample=looped.wav",
         {},
         one (
             [] (const Region& r)
             {
                 // With no opcodes, the loop mode, loop points and root key all come from the
                 // file's metadata.
                 EXPECT_EQ (r.loopMode, Region::LoopMode::continuous);
                 EXPECT_EQ (r.loopStart, 1000);
                 EXPECT_EQ (r.loopEnd, 2000);
                 EXPECT_EQ (r.rootKey, 50);
             })},
        {"sample=looped.wav loopmode=loop_sustain loop_mode=one_shot",
         {},
         one (
             [] (const Region& r)
             {
                 // The later loop_mode=one_shot wins over loopmode=loop_sustain and clears the
                 // file's loop points.
                 EXPECT_EQ (r.loopMode, Region::LoopMode::none);
                 EXPECT_EQ (r.loopStart, 0);
                 EXPECT_EQ (r.loopEnd, 0);
             })},
        {"sample=looped.wav loopmode=loop_sustain loopstart=10 loop_start=100 loopend=3000 loop_end=199",
         {},
         one (
             [] (const Region& r)
             {
                 // The underscore spellings come later and win. loopEnd is one past the loop_end
                 // value, so 199 gives 200.
                 EXPECT_EQ (r.loopMode, Region::LoopMode::untilRelease);
                 EXPECT_EQ (r.loopStart, 100);
                 EXPECT_EQ (r.loopEnd, 200);
             })},
        {"sample=looped.wav loop_start=3000 loop_end=5",
         {},
         one (
             [] (const Region& r)
             {
                 // loop_start 3000 lies inside the 4000 frames and is kept, while loop_end 5 below
                 // it is raised to start + 1.
                 EXPECT_EQ (r.loopStart, 3000);
                 EXPECT_EQ (r.loopEnd, 3001);
             })},
        {"sample=s.wav group=3 offby=4 off_by=5",
         {},
         one (
             [] (const Region& r)
             {
                 // The later off_by wins over offby.
                 EXPECT_EQ (r.group, 3);
                 EXPECT_EQ (r.offBy, 5);
             })},
    };

    for (const auto& c : cases)
    {
        // Prepends the header, so each case's first region needs none of its own.
        const auto built = buildText (juce::String ("<region> ") + c.opcodes, folder.get());
        SCOPED_TRACE (c.opcodes);
        EXPECT_EQ (test::lines (built.warnings), c.warnings);
        c.check (built.instrument != nullptr ? built.instrument->regions : std::vector<Region>{});
    }
}

TEST (SFZEngine, SampleFormatsAndMetadata)
{
    test::TempFolder folder ("kzr-sfz-builder");
    auto tone = plainTone (3000);
    // The 24-bit file decodes to float32, the 16-bit and 8-bit files to int16, and the six-channel
    // file to two channels.
    tone.bitsPerSample = 24;
    test::writeTestTone (folder.get().getChildFile ("deep.wav"), tone);
    tone.bitsPerSample = 16;
    tone.channels = 2;
    test::writeTestTone (folder.get().getChildFile ("stereo.wav"), tone);
    tone.channels = 6;
    test::writeTestTone (folder.get().getChildFile ("six.wav"), tone);
    tone.channels = 1;
    tone.bitsPerSample = 8;
    test::writeTestTone (folder.get().getChildFile ("eight.wav"), tone);
    tone.bitsPerSample = 16;
    tone.rootKey = 45;
    tone.loopStart = 500;
    tone.loopEnd = 1500;
    test::writeTestTone (folder.get().getChildFile ("looped.aif"), tone);

    const auto built = buildText ("<region> sample=deep.wav <region> sample=stereo.wav <region> sample=six.wav "
                                  "<region> sample=eight.wav <region> sample=looped.aif",
                                  folder.get());
    ASSERT_EQ (built.error, LoadError::ok) << built.warnings.joinIntoString ("\n");
    const auto& samples = built.instrument->samples;
    ASSERT_EQ (samples.size(), 5u);
    EXPECT_EQ (samples[0].format, SampleData::Format::float32);
    EXPECT_EQ (samples[0].floatData.size(), 3000u);
    EXPECT_EQ (samples[1].format, SampleData::Format::int16);
    EXPECT_EQ (samples[1].channels, 2);
    EXPECT_EQ (samples[2].channels, 2);
    EXPECT_EQ (samples[3].format, SampleData::Format::int16);
    EXPECT_DOUBLE_EQ (samples[0].sampleRate, 44100.0);

    // The decoded frames are the written ones: channel 1 is half of channel 0.
    const auto frame = 100;
    // int16Data is planar: channel 1 starts after all 3000 frames of channel 0.
    const auto left = samples[1].int16Data[(std::size_t) frame];
    const auto right = samples[1].int16Data[(std::size_t) (3000 + frame)];
    // The expected left value is rebuilt from a 440 Hz sine at half of full scale and 44100 Hz,
    // within 2 steps.
    EXPECT_NEAR (
        left, (int) std::lround (0.5 * 32767 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * frame / 44100.0)),
        2);
    EXPECT_NEAR (right, left / 2, 2);
    // Float data matches the 16-bit value scaled by 1/32768 at the same frame of the 24-bit file.
    EXPECT_NEAR (samples[0].floatData[(std::size_t) frame], left / 32768.0f, 1.0e-3f);

    // AIFF loops come from the markers that the instrument chunk names.
    const auto& aiff = built.instrument->regions[4];
    EXPECT_EQ (aiff.rootKey, 45);
    EXPECT_EQ (aiff.loopMode, Region::LoopMode::continuous);
    EXPECT_EQ (aiff.loopStart, 500);
    EXPECT_EQ (aiff.loopEnd, 1500);
}

TEST (SFZEngine, SampleLookupOrder)
{
    test::TempFolder folder ("kzr-sfz-builder");
    const auto& base = folder.get();
    test::writeTestTone (base.getChildFile ("Samples/piano.wav"), plainTone (100));
    test::writeTestTone (base.getChildFile ("dp/in-default.wav"), plainTone (200));
    test::writeTestTone (base.getChildFile ("in-base.wav"), plainTone (300));
    test::writeTestTone (base.getChildFile ("dp/both.wav"), plainTone (400));
    test::writeTestTone (base.getChildFile ("both.wav"), plainTone (500));
    test::writeTestTone (base.getChildFile ("Samples/x.wav/inner.wav"), plainTone (600)); // x.wav is a folder

    // Expected frames in order: the backslash and upper-case names both find Samples/piano.wav
    // (100). After default_path=dp, in-default.wav is found in dp (200), and IN-BASE.wav falls
    // back to the base folder ignoring case (300). both.wav prefers dp (400). Samples/x.wav is a
    // folder and is not found. The absolute path reuses in-base (300).
    const auto built = buildText ("<region> sample=Samples\\PIANO.WAV\n<region> sample=SAMPLES/piano.wav\n"
                                  "<control> default_path=dp\\\n<region> sample=in-default.wav\n"
                                  "<region> sample=IN-BASE.wav\n<region> sample=both.wav\n"
                                  "<region> sample=Samples/x.wav\n<region> sample=" +
                                      base.getChildFile ("in-base.wav").getFullPathName(),
                                  base);
    EXPECT_EQ (test::lines (built.warnings), (std::vector<std::string>{"Sample nao encontrado: Samples/x.wav"}));
    ASSERT_EQ (built.error, LoadError::ok);
    std::vector<int> frames;

    for (const auto& region : built.instrument->regions)
        frames.push_back (built.instrument->samples[(std::size_t) region.sampleIndex].frames);

    EXPECT_EQ (frames, (std::vector<int>{100, 100, 200, 300, 400, 300}));
    EXPECT_EQ (built.instrument->samples.size(), 4u); // the absolute path names in-base.wav again
}

TEST (SFZEngine, SamplesOfAnIncludedTextAreFoundFromTheTopLevelFolderLast)
{
    // A library keeps its shared definitions in Data/ and names the samples
    // from the top-level file's folder.
    test::TempFolder folder ("kzr-sfz-builder");
    const auto& root = folder.get();
    test::writeTestTone (root.getChildFile ("Samples/top.wav"), plainTone (100));
    test::writeTestTone (root.getChildFile ("Samples/case.wav"), plainTone (200));
    test::writeTestTone (root.getChildFile ("Samples/both.wav"), plainTone (300));
    test::writeTestTone (root.getChildFile ("Data/Samples/both.wav"), plainTone (400));
    root.getChildFile ("Data/common.sfz")
        .replaceWithText ("<region> sample=Samples/top.wav\n<region> sample=Samples/CASE.WAV\n"
                          "<region> sample=Samples/both.wav\n<region> sample=Samples/none.wav\n");
    const auto top = root.getChildFile ("x.sfz");
    top.replaceWithText ("#include \"Data/common.sfz\"\n");

    // top.wav and CASE.WAV exist only beside the top-level file, found there last and ignoring
    // case (100, 200). both.wav is taken from Data/Samples first (400), and none.wav is missing
    // everywhere.
    const auto built = build (test::parseSfzFile (top));
    EXPECT_EQ (test::lines (built.warnings), (std::vector<std::string>{"Sample nao encontrado: Samples/none.wav"}));
    ASSERT_EQ (built.error, LoadError::ok);
    std::vector<int> frames;

    for (const auto& region : built.instrument->regions)
        frames.push_back (built.instrument->samples[(std::size_t) region.sampleIndex].frames);

    // The included text's own folder still comes first when it has the file.
    EXPECT_EQ (frames, (std::vector<int>{100, 200, 400}));
}

TEST (SFZEngine, OnlyRegularFilesAreOpened)
{
    test::TempFolder folder ("kzr-sfz-builder");
    const auto fifo = folder.get().getChildFile ("pipe.wav");
    // Named pipes are not regular files, and neither is /dev/zero. Each is reported as not found
    // instead of being opened, while the regular garbage.wav is opened and rejected as invalid.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::mkfifo (folder.get().getChildFile ("pipe.sfz").getFullPathName().toRawUTF8(), 0600), 0);
    folder.get().getChildFile ("garbage.wav").replaceWithText ("not audio at all");

    const auto built = buildText ("#include \"pipe.sfz\"\n<region> sample=pipe.wav\n<region> sample=/dev/zero\n"
                                  "<region> sample=garbage.wav\n",
                                  folder.get());
    EXPECT_EQ (built.error, LoadError::sampleMissing);
    EXPECT_EQ (test::lines (built.warnings),
               (std::vector<std::string>{"#include nao encontrado: pipe.sfz", "Sample nao encontrado: pipe.wav",
                                         "Sample nao encontrado: /dev/zero",
                                         "Sample invalido ou formato nao suportado: garbage.wav"}));
}

TEST (SFZEngine, CeilingAndCancellation)
{
    test::TempFolder folder ("kzr-sfz-builder");
    // 1000 mono 16-bit frames take 2000 bytes. a.wav is named twice but decoded once, so the two
    // files need exactly 4000, which fits at 4000 and fails at 3999; at 1999 not even one fits.
    test::writeTestTone (folder.get().getChildFile ("a.wav"), plainTone (1000)); // 2000 bytes
    test::writeTestTone (folder.get().getChildFile ("b.wav"), plainTone (1000));
    const auto document =
        test::parseSfzText ("<region> sample=a.wav <region> sample=b.wav <region> sample=a.wav", folder.get());

    auto built = build (document, 4000);
    EXPECT_EQ (built.error, LoadError::ok);
    built = build (document, 3999);
    EXPECT_EQ (built.error, LoadError::tooLarge);
    EXPECT_EQ (built.instrument, nullptr);
    built = build (document, 1999);
    EXPECT_EQ (built.error, LoadError::tooLarge);

    // A stop that is true on the first poll cancels the build and returns no instrument.
    built = build (document, plentyOfMemory, [] { return true; });
    EXPECT_EQ (built.error, LoadError::cancelled);
    EXPECT_EQ (built.instrument, nullptr);

    // A stop asked for in the middle of a long decode ends it there.
    test::writeTestTone (folder.get().getChildFile ("long.wav"), plainTone (300000));
    // Counts polls. The fourth poll returns true, and asked ending at 4 shows polling stops there,
    // partway through a 300000-frame decode.
    int asked = 0;
    built = build (test::parseSfzText ("<region> sample=long.wav", folder.get()), plentyOfMemory,
                   [&asked] { return ++asked > 3; });
    EXPECT_EQ (built.error, LoadError::cancelled);
    EXPECT_EQ (asked, 4);
}

// A sample that could not be read is decoded once, however many regions
// name it; named again once other samples took memory, it is too large when
// what its decoding asked no longer fits, as decoding it again would find.
TEST (SFZEngine, AnUnreadableSampleNamedAgainMeetsTheCeilingAsBefore)
{
    test::TempFolder folder ("kzr-sfz-builder");
    const auto lying = folder.get().getChildFile ("lying.flac");
    ASSERT_TRUE (test::claimedlength::writeLyingFlac (lying, 20000, 200000));
    test::writeTestTone (folder.get().getChildFile ("b.wav"), plainTone (1000)); // 2000 bytes

    // Decodes the file directly, with the roomy ceiling and no stop callback, to learn how many
    // bytes its failed decode asked for.
    SFZSampleDecoder decoder;
    SampleData data;
    const auto asked =
        decoder.decode (std::make_unique<juce::FileInputStream> (lying), "lying.flac", plentyOfMemory, nullptr, data);
    ASSERT_EQ (asked.status, SFZSampleDecoder::Status::readFailed);
    ASSERT_GT (asked.budgetBytes, 0);

    const auto document = test::parseSfzText (
        "<region> sample=lying.flac\n<region> sample=b.wav\n<region> sample=lying.flac\n", folder.get());
    // lying.flac fails and b.wav takes 2000 bytes; the second lying.flac region reuses the failure
    // but still counts what it asked, so the sum fits exactly at budgetBytes + 2000.
    auto built = build (document, asked.budgetBytes + 2000);
    EXPECT_EQ (built.error, LoadError::ok);
    EXPECT_EQ (test::lines (built.warnings), (std::vector<std::string>{"Falha ao ler o sample: lying.flac"}));

    // One byte less and the repeated name no longer fits, giving tooLarge instead of another read
    // failure.
    built = build (document, asked.budgetBytes + 1999);
    EXPECT_EQ (built.error, LoadError::tooLarge);
}

TEST (SFZEngine, SamplesInsideAnImportedTree)
{
    test::TempFolder folder ("kzr-sfz-builder");
    const auto tree = folder.get().getChildFile ("tree");
    test::writeTestTone (tree.getChildFile ("kit/dp/a.wav"), plainTone (100));
    test::writeTestTone (tree.getChildFile ("kit/B.wav"), plainTone (200));
    test::writeTestTone (folder.get().getChildFile ("outside.wav"), plainTone (300));

    const test::ScopedDocumentResolver resolver;
    test::writeTextFile (folder.get(), "tree/kit/inner.sfz",
                         "<control> default_path=dp\n<region> sample=a.wav\n<region> sample=b.wav\n"
                         "<region> sample=../../outside.wav\n");
    // a.wav is found through default_path in kit/dp, and b.wav only beside inner.sfz as B.wav,
    // ignoring case. ../../outside.wav leaves the tree and is not found, even though the file
    // exists.
    const auto built = build (test::parseSfzTextInTree ("#include \"kit/inner.sfz\"\n", tree));

    // With default_path first, then without; the last name ignoring case; never out of the tree.
    EXPECT_EQ (test::lines (built.warnings), (std::vector<std::string>{"Sample nao encontrado: ../../outside.wav"}));
    ASSERT_EQ (built.error, LoadError::ok);
    ASSERT_EQ (built.instrument->regions.size(), 2u);
    EXPECT_EQ (built.instrument->samples[0].frames, 100);
    // Sample names are kept as the document spells them, so b.wav stays lower case.
    EXPECT_EQ (built.instrument->samples[0].name, "a.wav");
    EXPECT_EQ (built.instrument->samples[1].frames, 200);
    EXPECT_EQ (built.instrument->samples[1].name, "b.wav");
}
