// Broken and hostile SoundFont files: every one must give an error or a
// playable instrument, never a crash, a hang or a read outside the file.
#include "instruments/SF2File.h"
#include "instruments/SF2Generators.h"
#include "support/LogCapture.h"
#include "support/Sf2FixtureWriter.h"

#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

using namespace kzr;
using kzr::test::Sf2Fixture;
namespace bytes = kzr::test::sf2bytes;

namespace
{
// This is the last argument of every buildInstrument call in this file: 64 * 1024 * 1024 =
// 67,108,864.
constexpr std::int64_t ceiling = 64 * 1024 * 1024;

// A heap copy of exactly the file's size stands in for a mapping, so that the
// address sanitizer sees any read past its end.
std::shared_ptr<const MappedFile> heapMapping (const juce::MemoryBlock& file)
{
    // Adds owned storage to a MappedFile, so the bytes live exactly as long as the shared pointer
    // that hands them out.
    struct HeapMapping : MappedFile
    {
        std::vector<std::uint8_t> storage;
    };
    auto m = std::make_shared<HeapMapping>();
    m->storage.assign (static_cast<const std::uint8_t*> (file.getData()),
                       static_cast<const std::uint8_t*> (file.getData()) + file.getSize());
    // An empty file gets a null data pointer and size 0, not a pointer into an empty vector.
    m->data = m->storage.empty() ? nullptr : m->storage.data();
    m->size = (std::int64_t) m->storage.size();
    return m; // base stays null: nothing to unmap
}

// Every kept region plays inside its sample, and every frame lies in memory
// the instrument owns or co-owns.
void expectPlayable (const Instrument& instrument, const MappedFile* mapping)
{
    // ASSERT here returns from this helper at the first violation, so the sample lookup below
    // never indexes with a bad sampleIndex.
    ASSERT_FALSE (instrument.isEmpty());
    for (const auto& r : instrument.regions)
    {
        ASSERT_GE (r.sampleIndex, 0);
        ASSERT_LT ((size_t) r.sampleIndex, instrument.samples.size());
        const auto& s = instrument.samples[(size_t) r.sampleIndex];
        ASSERT_GE (r.start, 0);
        ASSERT_LT (r.start, r.end);
        ASSERT_LE (r.end, s.frames);
        // Loop bounds are checked only when the region loops. A looping region needs at least two
        // frames between loopStart and loopEnd, all inside start to end.
        if (r.loopMode != Region::LoopMode::none)
        {
            ASSERT_GE (r.loopStart, r.start);
            ASSERT_LE (r.loopEnd, r.end);
            ASSERT_GE (r.loopEnd - r.loopStart, 2);
        }
    }
    for (const auto& s : instrument.samples)
    {
        ASSERT_GE (s.frames, 2);
        // Mapped samples are read as 2 bytes per frame, so the last byte must not pass data +
        // size. Copied samples must hold exactly frames values.
        if (s.mapped != nullptr)
        {
            ASSERT_NE (mapping, nullptr);
            const auto* first = reinterpret_cast<const std::uint8_t*> (s.mapped);
            ASSERT_GE (first, mapping->data);
            ASSERT_LE (first + 2 * (std::int64_t) s.frames, mapping->data + mapping->size);
        }
        else
        {
            ASSERT_EQ (s.int16Data.size(), (size_t) s.frames);
        }
    }
}

// Compared as a whole against each case's expected open result and build list; builds stays empty
// when open fails.
struct Outcome
{
    LoadError open = LoadError::ok;
    std::vector<LoadError> builds; // one per preset when opened
};

// Builds at most the first 8 presets, in listed order, under the same ceiling. A successful build
// must be playable and share the reader's mapping pointer. A failed build must leave the output
// pointer null.
Outcome readAll (SF2File& reader, LoadError opened)
{
    Outcome outcome{opened, {}};
    if (opened != LoadError::ok)
        return outcome;

    for (int p = 0; p < (int) reader.presets.size() && p < 8; ++p)
    {
        std::shared_ptr<Instrument> built;
        const auto result = reader.buildInstrument (p, built, ceiling);
        outcome.builds.push_back (result);
        if (result == LoadError::ok)
        {
            expectPlayable (*built, reader.mapping.get());
            EXPECT_EQ (built->mapping, reader.mapping);
        }
        else
        {
            EXPECT_EQ (built, nullptr);
        }
    }
    return outcome;
}

Outcome readThroughStream (const juce::MemoryBlock& file)
{
    SF2File reader;
    // No copy: JUCE's copy of an empty block passes null to memcpy.
    const auto opened =
        reader.openStream (std::make_unique<juce::MemoryInputStream> (file.getData(), file.getSize(), false));
    return readAll (reader, opened);
}

Outcome readThroughMapping (const juce::MemoryBlock& file)
{
    SF2File reader;
    // The same bytes as the stream path, but reached through heapMapping, so an out-of-bounds read
    // touches the end of an exact-size heap block.
    const auto opened = reader.openMapping (heapMapping (file));
    return readAll (reader, opened);
}

// The block is taken by value, so the caller's file stays intact; setSize cuts the copy to length
// bytes.
juce::MemoryBlock truncated (juce::MemoryBlock file, std::int64_t length)
{
    file.setSize ((size_t) length);
    return file;
}

// The chunk offset plus 8 skips the RIFF chunk's 4-byte id and 4-byte size, landing on its first
// record.
std::int64_t chunkBody (const juce::MemoryBlock& file, const char* id)
{
    return bytes::findChunk (file, id) + 8;
}

// The fixture with one "pdta" table replaced by zero bytes.
juce::MemoryBlock withZeroTable (const char* id, size_t length)
{
    auto f = Sf2Fixture::standard();
    f.rawTables[id] = std::vector<std::uint8_t> (length, 0);
    return f.build();
}

Sf2Fixture withPresetGens (std::vector<Sf2Fixture::Gen> gens)
{
    auto f = Sf2Fixture::standard();
    f.presets[2].zones = {{std::move (gens)}}; // "Pad", listed first
    return f;
}

Sf2Fixture withPadSample (int sampleIndex)
{
    auto f = Sf2Fixture::standard();
    // Points every zone of the fixture's second instrument at sampleIndex by overwriting each
    // zone's last generator with a sampleID generator.
    for (auto& zone : f.instruments[1].zones)
        zone.gens.back() = Sf2Fixture::value (sf2::sampleID, sampleIndex);
    return f;
}
} // namespace

TEST (SF2Robustness, BrokenFilesGiveTheirError)
{
    const auto good = Sf2Fixture::standard().build();
    const auto size = (std::int64_t) good.getSize();
    const auto info = bytes::findList (good, "INFO");
    const auto sdta = bytes::findList (good, "sdta");
    const auto pdta = bytes::findList (good, "pdta");

    // Each edit works on its own copy of the intact file, so cases never see each other's patches.
    auto patched = [&good] (std::function<void (juce::MemoryBlock&)> edit)
    {
        auto copy = good;
        edit (copy);
        return copy;
    };

    using E = LoadError;
    // Expected build results for the standard fixture's three presets in listed order. padFails
    // marks only the first, "Pad", as failing with noSamples.
    const std::vector<E> allOk{E::ok, E::ok, E::ok};
    const std::vector<E> padFails{E::noSamples, E::ok, E::ok};

    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        LoadError open;
        std::vector<LoadError> builds;
    };

    // Offsets from findList address a LIST chunk: +4 is its size, +8 its type, and +16 the size of
    // its first sub-chunk. A cut at 11 bytes ends inside the 12-byte RIFF header. A cut at 19 ends
    // inside the first 8-byte chunk header. Record patches step by the SoundFont record sizes: 38
    // bytes per phdr, 22 per inst, 4 per pbag and 46 per shdr. That makes 10 zero bytes of pgen
    // and 45 of shdr partial records.
    const Case cases[] = {
        {"intact", good, E::ok, allOk},
        {"empty file", truncated (good, 0), E::invalidFormat, {}},
        {"cut inside the RIFF header", truncated (good, 11), E::invalidFormat, {}},
        {"cut before the first chunk ends", truncated (good, 19), E::corrupted, {}},
        {"cut inside INFO", truncated (good, info + 30), E::corrupted, {}},
        {"cut inside the sample data", truncated (good, sdta + 500), E::corrupted, {}},
        {"cut right before pdta", truncated (good, pdta), E::corrupted, {}},
        {"cut inside pdta", truncated (good, pdta + 100), E::corrupted, {}},
        {"cut one byte short", truncated (good, size - 1), E::corrupted, {}},
        {"wrong RIFF tag", patched ([] (auto& f) { std::memcpy (f.getData(), "RIFX", 4); }), E::invalidFormat, {}},
        {"wrong form type",
         patched ([] (auto& f) { std::memcpy ((char*) f.getData() + 8, "WAVE", 4); }),
         E::invalidFormat,
         {}},
        {"RIFF size below a chunk header", patched ([] (auto& f) { bytes::putU32 (f, 4, 8); }), E::corrupted, {}},
        {"LIST larger than the file",
         patched ([&] (auto& f) { bytes::putU32 (f, sdta + 4, 0x7fffffff); }),
         E::corrupted,
         {}},
        {"INFO sub-chunk over 1 MiB",
         patched ([&] (auto& f) { bytes::putU32 (f, info + 16, 0x100001); }),
         E::corrupted,
         {}},
        {"smpl past its list",
         patched ([&] (auto& f) { bytes::putU32 (f, sdta + 16, 0xfffffff0u); }),
         E::corrupted,
         {}},
        {"pdta sub-chunk past its list",
         patched ([&] (auto& f) { bytes::putU32 (f, pdta + 16, 0x10000); }),
         E::corrupted,
         {}},
        {"pdta list over 64 MiB",
         patched ([&] (auto& f) { bytes::putU32 (f, pdta + 4, 0x4000010); }),
         E::corrupted,
         {}},
        {"no pdta",
         patched ([&] (auto& f) { std::memcpy ((char*) f.getData() + pdta + 8, "xdta", 4); }),
         E::corrupted,
         {}},
        {"pgen not whole records", withZeroTable ("pgen", 10), E::corrupted, {}},
        {"shdr not whole records", withZeroTable ("shdr", 45), E::corrupted, {}},
        {"phdr with only the terminal record", withZeroTable ("phdr", 38), E::corrupted, {}},
        {"inst with only the terminal record", withZeroTable ("inst", 22), E::corrupted, {}},
        {"empty pbag", withZeroTable ("pbag", 0), E::corrupted, {}},
        {"preset zone index decreasing",
         patched ([&] (auto& f) { bytes::putU16 (f, chunkBody (f, "phdr") + 24, 5); }),
         E::corrupted,
         {}},
        {"terminal preset zone index past pbag",
         patched ([&] (auto& f) { bytes::putU16 (f, chunkBody (f, "phdr") + 3 * 38 + 24, 0xffff); }),
         E::corrupted,
         {}},
        {"instrument zone index past ibag",
         patched ([&] (auto& f) { bytes::putU16 (f, chunkBody (f, "inst") + 3 * 22 + 20, 0x8000); }),
         E::corrupted,
         {}},
        {"generator index past pgen",
         patched ([&] (auto& f) { bytes::putU16 (f, chunkBody (f, "pbag") + 4 * 4, 0xfff0); }),
         E::corrupted,
         {}},
        {"generator index decreasing in ibag",
         patched ([&] (auto& f) { bytes::putU16 (f, chunkBody (f, "ibag") + 8, 0); }),
         E::corrupted,
         {}},
        {"instrument index out of range", withPresetGens ({Sf2Fixture::value (sf2::instrument, 3)}).build(), E::ok,
         padFails},
        {"instrument index negative", withPresetGens ({Sf2Fixture::value (sf2::instrument, -1)}).build(), E::ok,
         padFails},
        {"instrument index most negative", withPresetGens ({Sf2Fixture::value (sf2::instrument, -32768)}).build(),
         E::ok, padFails},
        {"sample index out of range", withPadSample (6).build(), E::ok, padFails},
        {"sample index negative", withPadSample (-1).build(), E::ok, padFails},
        {"sample index most negative", withPadSample (-32768).build(), E::ok, padFails},
        {"sample start past its end",
         patched (
             [&] (auto& f)
             {
                 // Sets the start fields, at offset 20, of the second and third sample headers
                 // beyond their end fields. Only the first preset is expected to lose its samples.
                 bytes::putU32 (f, chunkBody (f, "shdr") + 46 + 20, 0xffffff00u);
                 bytes::putU32 (f, chunkBody (f, "shdr") + 2 * 46 + 20, 0xffffffffu);
             }),
         E::ok, padFails},
        {"sample end past the data",
         patched (
             [&] (auto& f)
             {
                 // The end fields, at offset 24, of the same two headers point far beyond the
                 // sample data, with the same expected outcome as the start case.
                 bytes::putU32 (f, chunkBody (f, "shdr") + 46 + 24, 0xffffffffu);
                 bytes::putU32 (f, chunkBody (f, "shdr") + 2 * 46 + 24, 0x80000000u);
             }),
         E::ok, padFails},
        {"loop points far outside the sample",
         patched (
             [&] (auto& f)
             {
                 // Puts loop start, at offset 28, above loop end, at offset 32, in the first
                 // header. Every preset still builds, so expectPlayable's loop checks must hold on
                 // whatever region the reader keeps.
                 bytes::putU32 (f, chunkBody (f, "shdr") + 28, 0xffffffffu);
                 bytes::putU32 (f, chunkBody (f, "shdr") + 32, 0);
             }),
         E::ok, allOk},
        {"compressed samples",
         patched ([&] (auto& f) { bytes::putU16 (f, chunkBody (f, "shdr") + 46 + 44, 0x14); }),
         E::ok,
         {E::unsupported, E::ok, E::ok}},
        {"no sample data",
         []
         {
             // With the sample list left out the file still opens, but every preset then fails its
             // build with noSamples.
             auto f = Sf2Fixture::standard();
             f.withSdta = false;
             return f.build();
         }(),
         E::ok,
         {E::noSamples, E::noSamples, E::noSamples}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Every case is read three ways: as a memory stream, through heapMapping, and from a
        // temporary file opened by reference.
        const auto viaStream = readThroughStream (c.file);
        EXPECT_EQ (viaStream.open, c.open);
        EXPECT_EQ (viaStream.builds, c.builds);

        const auto viaMapping = readThroughMapping (c.file);
        // Through heapMapping an empty file answers cannotOpen instead of invalidFormat. Every
        // other open result must match the expected one, and build lists are compared only for
        // non-empty files.
        EXPECT_EQ (viaMapping.open, c.open == E::invalidFormat && c.file.getSize() == 0 ? E::cannotOpen : c.open);
        if (c.file.getSize() > 0)
        {
            EXPECT_EQ (viaMapping.builds, c.builds);
        }

        // And through a real file on disk.
        const test::TemporarySf2 onDisk (c.file);
        SF2File reader;
        // Only the open result is checked for the copy on disk.
        EXPECT_EQ (reader.open (onDisk.reference()), c.open);
    }
}

TEST (SF2Robustness, HugeZoneWalksAreRefused)
{
    auto many = Sf2Fixture::standard();
    {
        SCOPED_TRACE ("more regions than any real preset");
        // 300 zones on one instrument of 300 zones: 90,000 regions.
        std::vector<Sf2Fixture::Zone> zones (300, {{Sf2Fixture::value (sf2::sampleID, 0)}});
        many.instruments[0].zones = zones;
        many.presets[0].zones = std::vector<Sf2Fixture::Zone> (300, {{Sf2Fixture::value (sf2::instrument, 0)}});
        SF2File reader;
        // The file is structurally valid and opens, so the refusal has to come from
        // buildInstrument itself.
        ASSERT_EQ (reader.openMapping (heapMapping (many.build())), LoadError::ok);
        std::shared_ptr<Instrument> built;
        EXPECT_EQ (reader.buildInstrument (1, built, ceiling), LoadError::corrupted);
    }
    {
        SCOPED_TRACE ("a walk over too many generators");
        // 500 preset zones over one zone of 40,000 generators: 20 million visits.
        auto wide = Sf2Fixture::standard();
        std::vector<Sf2Fixture::Gen> gens (40000, Sf2Fixture::value (sf2::pan, 0));
        // sampleID is kept as the zone's last generator, after the 40,000 pan generators.
        gens.push_back (Sf2Fixture::value (sf2::sampleID, 0));
        wide.instruments[0].zones = {{gens}};
        wide.presets[0].zones = std::vector<Sf2Fixture::Zone> (500, {{Sf2Fixture::value (sf2::instrument, 0)}});
        SF2File reader;
        ASSERT_EQ (reader.openMapping (heapMapping (wide.build())), LoadError::ok);
        std::shared_ptr<Instrument> built;
        EXPECT_EQ (reader.buildInstrument (1, built, ceiling), LoadError::corrupted);
    }
}

// Seeded mutations of the fixture, read through a stream and through a
// stand-in mapping: each must answer an error or a playable instrument.
TEST (SF2Robustness, MutatedFixturesNeverCrash)
{
    const auto good = Sf2Fixture::standard().build();
    const auto pdta = bytes::findList (good, "pdta");
    // A fixed seed makes each iteration, and the number in its SCOPED_TRACE, reproducible.
    std::mt19937 random (0x5f2f00du);

    // Boundary values for 8-, 16- and 32-bit fields: zero, small counts, sign boundaries and
    // all-ones.
    const std::uint32_t interesting[] = {0,      1,      2,       0x7f,        0x80,        0xff,        0x7fff,
                                         0x8000, 0xffff, 0x10000, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
    // Returns a uniform value in [from, to - 1]. When to <= from it returns from, so a short file
    // still yields a usable index. pick(0, 4) == 0 holds one time in four.
    auto pick = [&random] (std::int64_t from, std::int64_t to)
    { return std::uniform_int_distribution<std::int64_t> (from, std::max (from, to - 1)) (random); };

    const test::LogCapture quiet; // dropped-region lines, thousands of them
    constexpr int iterations = 20000;
    int opened = 0, built = 0;

    for (int i = 0; i < iterations; ++i)
    {
        auto file = good;
        auto* data = static_cast<std::uint8_t*> (file.getData());
        // Applies one to four mutations per file.
        const int mutations = (int) pick (1, 5);

        for (int m = 0; m < mutations; ++m)
        {
            const auto size = (std::int64_t) file.getSize();
            // Below 4 bytes the 32-bit write has no room, so the remaining mutations are skipped.
            if (size < 4)
                break;
            // Most mutations aim at the tables, where the structure is dense.
            const auto from = pick (0, 4) == 0 || pdta >= size - 4 ? 0 : pdta;
            // pick(0, 5) gives 0 to 4. Value 4 falls to default, which truncates one time in four
            // to a length below the current size.
            switch (pick (0, 5))
            {
                case 0:
                    data[pick (from, size)] ^= (std::uint8_t) (1u << pick (0, 8));
                    break;
                case 1:
                    data[pick (from, size)] = (std::uint8_t) pick (0, 256);
                    break;
                case 2:
                {
                    // Using size - 4 as the bound keeps all 4 written bytes inside the file. For
                    // size 100, at is at most 95.
                    const auto at = pick (from, size - 4);
                    bytes::putU32 (file, at, interesting[pick (0, std::size (interesting))]);
                    break;
                }
                case 3:
                {
                    const auto at = pick (from, size - 2);
                    bytes::putU16 (file, at, (std::uint16_t) interesting[pick (0, std::size (interesting))]);
                    break;
                }
                default:
                    if (pick (0, 4) == 0)
                        file.setSize ((size_t) pick (0, size));
                    break;
            }
            // setSize may move the block, so the pointer is fetched again before the next mutation
            // writes through it.
            data = static_cast<std::uint8_t*> (file.getData());
        }

        SCOPED_TRACE ("iteration " + std::to_string (i));
        // Each mutated file is read both ways, so both counters can reach 2 * iterations.
        for (const auto& outcome : {readThroughStream (file), readThroughMapping (file)})
        {
            opened += outcome.open == LoadError::ok;
            for (const auto b : outcome.builds)
                built += b == LoadError::ok;
        }
        // A fatal failure inside expectPlayable ends the test at the first bad file, instead of
        // running the remaining iterations.
        if (HasFatalFailure())
            return;
    }

    std::cout << "opened " << opened << ", built " << built << " of " << 2 * iterations << " reads\n";
    // The loop must have reached the builder often, not only the header checks.
    EXPECT_GT (opened, iterations / 4);
    EXPECT_GT (built, iterations / 4);
}
