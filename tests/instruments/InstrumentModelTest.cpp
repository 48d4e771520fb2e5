/*
 * Tests how Instrument::sanitise clamps or drops regions against the frame counts of the samples
 * they point at, how SampleData::allocate sizes and clears its storage, and how MappedFile ties an
 * open descriptor to the life of its mapping. The two helpers build regions and instruments made
 * of mono int16 samples of given lengths. Each sanitise case starts from a fresh instrument, so
 * one row's clamp or drop cannot affect the next. Expected values are spelled out per row, so any
 * change to the clamping rules shows up as a named failing case.
 */
#include "instruments/Instrument.h"

#include <fcntl.h>
#include <gtest/gtest.h>

using namespace kzr;

namespace
{
using Loop = Region::LoopMode;

// Sets only the sample index, the play bounds and the loop fields; every other Region field keeps
// its default value.
Region region (std::int32_t sample, std::int64_t start, std::int64_t end, Loop mode = Loop::none,
               std::int64_t loopStart = 0, std::int64_t loopEnd = 0)
{
    Region r;
    r.sampleIndex = sample;
    r.start = start;
    r.end = end;
    r.loopMode = mode;
    r.loopStart = loopStart;
    r.loopEnd = loopEnd;
    return r;
}

// Adds one mono int16 sample per entry with that many frames, in order, so a region's sampleIndex
// of i refers to the i-th entry.
Instrument instrumentWithSamples (std::initializer_list<std::int32_t> frames)
{
    Instrument inst;

    for (auto f : frames)
    {
        SampleData s;
        s.allocate (SampleData::Format::int16, 1, f);
        inst.samples.push_back (std::move (s));
    }

    return inst;
}
} // namespace

TEST (InstrumentSanitise, ClampsAndDrops)
{
    // Sample 0 has 1000 frames, sample 1 only one frame.
    struct Case
    {
        const char* name;
        Region in;
        bool kept;
        std::int64_t start, end, loopStart, loopEnd;
        Loop mode;
    };

    // Worked rows: a start of 5000 in a 1000-frame sample becomes 999, the last frame, with end
    // 1000, so one frame is left. An end of 20 before a start of 50 becomes 51, one frame past the
    // start. The reversed loop 500..300 becomes 500..501 and the loop is switched off, as is the
    // one-frame loop 899..900. A region with no loop keeps even out-of-range loop points.
    const Case cases[] = {
        {"negative sample index", region (-1, 0, 10), false, 0, 0, 0, 0, Loop::none},
        {"index equal to the count", region (2, 0, 10), false, 0, 0, 0, 0, Loop::none},
        {"one-frame sample", region (1, 0, 1), false, 0, 0, 0, 0, Loop::none},
        {"negative start", region (0, -5, 100), true, 0, 100, 0, 0, Loop::none},
        {"start beyond the sample", region (0, 5000, 6000), true, 999, 1000, 0, 0, Loop::none},
        {"end 0 is the sample end", region (0, 10, 0), true, 10, 1000, 0, 0, Loop::none},
        {"end before start", region (0, 50, 20), true, 50, 51, 0, 0, Loop::none},
        {"end past the sample", region (0, 0, 4000), true, 0, 1000, 0, 0, Loop::none},
        {"loop below start", region (0, 100, 900, Loop::continuous, 50, 400), true, 100, 900, 100, 400,
         Loop::continuous},
        {"loop end past end", region (0, 0, 900, Loop::untilRelease, 10, 950), true, 0, 900, 10, 900,
         Loop::untilRelease},
        {"reversed loop", region (0, 0, 900, Loop::continuous, 500, 300), true, 0, 900, 500, 501, Loop::none},
        {"loop of length 1", region (0, 0, 900, Loop::continuous, 899, 2000), true, 0, 900, 899, 900, Loop::none},
        {"no loop keeps its points", region (0, 0, 900, Loop::none, -40, 5000), true, 0, 900, -40, 5000, Loop::none},
    };

    for (const auto& c : cases)
    {
        auto inst = instrumentWithSamples ({1000, 1});
        inst.regions.push_back (c.in);
        inst.sanitise();

        // ASSERT returns from the whole test on a mismatch, so front() below is never read on an
        // empty list.
        ASSERT_EQ (inst.regions.size(), c.kept ? 1u : 0u) << c.name;

        if (!c.kept)
            continue;

        const auto& r = inst.regions.front();
        EXPECT_EQ (r.start, c.start) << c.name;
        EXPECT_EQ (r.end, c.end) << c.name;
        EXPECT_EQ (r.loopStart, c.loopStart) << c.name;
        EXPECT_EQ (r.loopEnd, c.loopEnd) << c.name;
        EXPECT_EQ (r.loopMode, c.mode) << c.name;
    }
}

// rootKey serves only as a tag here: the two survivors must keep their original relative order
// once the region with sample index 5 is removed between them.
TEST (InstrumentSanitise, SwapsReversedRangesAndKeepsOrder)
{
    auto inst = instrumentWithSamples ({100});
    auto a = region (0, 0, 0);
    a.loKey = 72;
    a.hiKey = 60;
    a.loVel = 100;
    a.hiVel = 1;
    a.rootKey = 1;
    auto dropped = region (5, 0, 0);
    auto b = region (0, 0, 0);
    b.rootKey = 2;
    inst.regions = {a, dropped, b};

    inst.sanitise();

    ASSERT_EQ (inst.regions.size(), 2u);
    EXPECT_EQ (inst.regions[0].rootKey, 1);
    EXPECT_EQ (inst.regions[1].rootKey, 2);
    EXPECT_EQ (inst.regions[0].loKey, 60);
    EXPECT_EQ (inst.regions[0].hiKey, 72);
    EXPECT_EQ (inst.regions[0].loVel, 1);
    EXPECT_EQ (inst.regions[0].hiVel, 100);
    // Dropping regions leaves the sample list untouched, including a sample that no kept region
    // uses.
    EXPECT_EQ (inst.samples.size(), 1u);
}

TEST (InstrumentSanitise, AllDroppedMeansEmpty)
{
    auto inst = instrumentWithSamples ({1});
    // Both regions are invalid: the first points at a one-frame sample and the second at an index
    // past the only sample, yet isEmpty still reports true while that sample remains.
    inst.regions = {region (0, 0, 0), region (3, 0, 0)};
    inst.sanitise();
    EXPECT_TRUE (inst.regions.empty());
    EXPECT_TRUE (inst.isEmpty());
}

TEST (SampleData, AllocateZeroesOneVector)
{
    SampleData s;
    s.floatData.assign (10, 1.0f);
    // allocate sizes only the vector for the chosen format, clears the other one and resets
    // mapped. Two channels of 1000 frames give 2000 zeroed int16 values, 4000 bytes, with channels
    // stored one after another, so channel 1 starts 1000 values in.
    s.allocate (SampleData::Format::int16, 2, 1000);

    EXPECT_EQ (s.int16Data.size(), 2000u);
    EXPECT_TRUE (std::all_of (s.int16Data.begin(), s.int16Data.end(), [] (auto v) { return v == 0; }));
    EXPECT_TRUE (s.floatData.empty());
    EXPECT_EQ (s.mapped, nullptr);
    EXPECT_EQ (s.memoryCost(), 4000);
    EXPECT_EQ (s.int16Channel (1), s.int16Data.data() + 1000);

    s.allocate (SampleData::Format::float32, 1, 10);
    // Switching to float32 with one channel of 10 frames costs 10 × 4 = 40 bytes.
    EXPECT_EQ (s.memoryCost(), 40);
}

TEST (MappedFile, KeepsItsDescriptorExactlyAsLongAsTheMapping)
{
    auto file = juce::File::createTempFile ("map");
    ASSERT_TRUE (file.replaceWithText ("RIFF-data"));

    int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    // While the mapping lives the descriptor stays open and is exposed as descriptor; resetting
    // the mapping closes it, which fcntl F_GETFD returning -1 shows.
    auto mapping = MappedFile::mapWholeFile (fd, file.getSize());
    ASSERT_NE (mapping, nullptr);
    EXPECT_EQ (mapping->size, 9);
    EXPECT_EQ (std::memcmp (mapping->data, "RIFF-data", 9), 0);
    EXPECT_EQ (mapping->descriptor, fd);
    EXPECT_NE (::fcntl (fd, F_GETFD), -1); // asked later whether the file was rewritten
    mapping.reset();
    EXPECT_EQ (::fcntl (fd, F_GETFD), -1);

    // A mapping that fails closes the descriptor at once.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    // A zero size makes the mapping fail, and the descriptor passed in is closed even so.
    EXPECT_EQ (MappedFile::mapWholeFile (fd, 0), nullptr);
    EXPECT_EQ (::fcntl (fd, F_GETFD), -1);

    EXPECT_EQ (MappedFile::mapWholeFile (-1, 9), nullptr);
    file.deleteFile();
}
