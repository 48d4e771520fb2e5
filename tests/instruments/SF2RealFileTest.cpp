// The real SoundFont of Debian's timgm6mb-soundfont package (about 6 MB, so
// it is mapped).
#include "instruments/MappedSampleWarmUp.h"
#include "instruments/SF2File.h"
#include "support/Sf2FixtureWriter.h"

#include <gtest/gtest.h>
#include <set>

using namespace kzr;

namespace
{
// Each test asserts this path exists before reading it, so a machine without the font fails with
// the install hint instead of at open.
const juce::File realFile ("/usr/share/sounds/sf2/TimGM6mb.sf2");
// Passed as the last argument of every buildInstrument call here: 1024 * 1024 * 1024 =
// 1,073,741,824, kept in 64 bits because the LL suffix widens the first factor.
constexpr std::int64_t oneGiB = 1024LL * 1024 * 1024;

// Linear scan over the listed presets. It returns the first match's own index field, not its
// position, and -1 when no preset has that bank and program, which the callers' ASSERT_GE then
// rejects.
int findPreset (const SF2File& reader, int bank, int program)
{
    for (const auto& p : reader.presets)
        if (p.bank == bank && p.program == program)
            return p.index;
    return -1;
}

// Checks an instrument built from the mapped file. It must share the reader's mapping object, and
// every region's keys, root, velocity and frame range must lie inside MIDI and sample bounds.
// Every sample must point into the mapping, with no copied int16 frames.
void expectPlausible (const Instrument& instrument, const MappedFile& mapping)
{
    ASSERT_FALSE (instrument.isEmpty());
    EXPECT_EQ (instrument.mapping.get(), &mapping);
    for (const auto& r : instrument.regions)
    {
        ASSERT_LT ((size_t) r.sampleIndex, instrument.samples.size());
        EXPECT_LE (r.loKey, r.hiKey);
        EXPECT_LE (r.hiKey, 127);
        EXPECT_LE (r.hiVel, 127);
        EXPECT_GE (r.rootKey, 0);
        EXPECT_LE (r.rootKey, 127);
        EXPECT_LT (r.start, r.end);
        // The region end may equal the frame count, so the range is half-open.
        EXPECT_LE (r.end, instrument.samples[(size_t) r.sampleIndex].frames);
        EXPECT_GT (r.cutoffHz, 0.0f);
        EXPECT_GE (r.ampEnv.sustain, 0.0f);
        EXPECT_LE (r.ampEnv.sustain, 1.0f);
    }
    for (const auto& s : instrument.samples)
    {
        ASSERT_NE (s.mapped, nullptr) << "samples of a mapped file are never copied";
        EXPECT_TRUE (s.int16Data.empty());
        EXPECT_GE (s.sampleRate, 8000.0);
        EXPECT_FALSE (s.name.isEmpty());
    }
    // No owned bytes follows from every sample being mapped rather than copied.
    EXPECT_EQ (instrument.ownedSampleBytes(), 0);
}
} // namespace

TEST (SF2RealFile, ListsEveryPresetAndBuildsPianoAndDrums)
{
    ASSERT_TRUE (realFile.existsAsFile()) << "install timgm6mb-soundfont";

    SF2File reader;
    ASSERT_EQ (reader.open (FileReference::forFile (realFile)), LoadError::ok);
    ASSERT_NE (reader.mapping, nullptr);
    EXPECT_FALSE (reader.hasCompressedSamples);
    EXPECT_GT (reader.sampleDataBytes, 1000000);

    ASSERT_GE (reader.presets.size(), 128u);
    // Each preset's index must equal its position, and the list must be sorted by bank, then by
    // program; equal pairs may sit next to each other.
    for (size_t k = 0; k < reader.presets.size(); ++k)
    {
        const auto& p = reader.presets[k];
        EXPECT_EQ (p.index, (int) k);
        EXPECT_FALSE (p.name.isEmpty());
        if (k > 0)
        {
            const auto& q = reader.presets[k - 1];
            EXPECT_TRUE (q.bank < p.bank || (q.bank == p.bank && q.program <= p.program)) << k;
        }
    }

    std::shared_ptr<Instrument> piano;
    const auto pianoIndex = findPreset (reader, 0, 0);
    ASSERT_GE (pianoIndex, 0);
    ASSERT_EQ (reader.buildInstrument (pianoIndex, piano, oneGiB), LoadError::ok);
    expectPlausible (*piano, *reader.mapping);
    bool middleC = false;
    for (const auto& r : piano->regions)
        middleC = middleC || (r.loKey <= 60 && 60 <= r.hiKey);
    EXPECT_TRUE (middleC) << "a piano plays middle C";

    std::shared_ptr<Instrument> drums;
    // Bank 128 is the SoundFont percussion bank.
    const auto drumIndex = findPreset (reader, 128, 0);
    ASSERT_GE (drumIndex, 0);
    ASSERT_EQ (reader.buildInstrument (drumIndex, drums, oneGiB), LoadError::ok);
    expectPlausible (*drums, *reader.mapping);
    std::set<int> keys;
    for (const auto& r : drums->regions)
        keys.insert (r.loKey);
    EXPECT_GE (keys.size(), 30u) << "a kit has a sample per key";

    // Every preset builds, or has nothing to play.
    for (const auto& p : reader.presets)
    {
        std::shared_ptr<Instrument> any;
        // A preset may also answer noSamples; any other error fails with the preset's name and the
        // error's name.
        const auto result = reader.buildInstrument (p.index, any, oneGiB);
        EXPECT_TRUE (result == LoadError::ok || result == LoadError::noSamples) << p.name << ": " << errorName (result);
    }
}

TEST (SF2RealFile, InstrumentKeepsItsMappingAfterTheReaderAndWarmsUp)
{
    ASSERT_TRUE (realFile.existsAsFile());

    std::shared_ptr<Instrument> piano;
    {
        SF2File reader;
        ASSERT_EQ (reader.open (FileReference::forFile (realFile)), LoadError::ok);
        ASSERT_EQ (reader.buildInstrument (findPreset (reader, 0, 0), piano, oneGiB), LoadError::ok);
        // There are two owners while the reader lives: the reader's mapping field and the
        // instrument's.
        EXPECT_EQ (piano->mapping.use_count(), 2);
    }
    // Leaving the block destroys the reader, so the instrument's pointer must keep the mapping
    // alive on its own.
    ASSERT_EQ (piano->mapping.use_count(), 1) << "the instrument alone owns the mapping now";

    // Every mapped frame is still readable.
    std::int64_t sum = 0;
    // Reads every frame through the mapped pointer after the reader is gone. A page no longer
    // mapped would crash here, and a non-zero count shows that real audio data is there.
    for (const auto& s : piano->samples)
        for (int i = 0; i < s.frames; ++i)
            sum += s.mapped[i] != 0;
    EXPECT_GT (sum, 0);

    const auto covered = mappedsamples::warmUp (*piano, 0.3);
    EXPECT_GT (covered, 0);
    // Per sample, the covered bytes may reach 0.3 seconds of 2-byte frames, capped by the sample's
    // own length, plus one page. At 44100 Hz with 4096-byte pages, a long sample allows 2 * 13230
    // + 4096 = 30556 bytes.
    std::int64_t upperBound = 0;
    const auto page = (std::int64_t)::sysconf (_SC_PAGESIZE);
    for (const auto& s : piano->samples)
        upperBound += std::min<std::int64_t> (2 * (std::int64_t) (s.sampleRate * 0.3), 2 * s.frames) + page;
    EXPECT_LE (covered, upperBound);

    // Nothing is mapped in an instrument read through a stream.
    SF2File small;
    const test::TemporarySf2 fixture (test::Sf2Fixture::standard());
    ASSERT_EQ (small.open (fixture.reference()), LoadError::ok);
    std::shared_ptr<Instrument> copied;
    ASSERT_EQ (small.buildInstrument (0, copied, oneGiB), LoadError::ok);
    // Copied samples give warmUp nothing mapped to cover, so it must return 0.
    EXPECT_EQ (mappedsamples::warmUp (*copied, 0.3), 0);
}
