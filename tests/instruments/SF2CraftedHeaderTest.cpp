// SoundFont headers crafted to make the RIFF walk endless: huge sparse files
// whose lists hold nothing but empty sub-chunks. Each must be answered as a
// damaged file after a few reads, wherever it is read.
#include "instruments/SF2File.h"
#include "instruments/SoundFontLoader.h"
#include "support/CraftedInstruments.h"
#include "support/ResourceLimits.h"
#include "support/Sf2FixtureWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace kzr;

namespace
{
constexpr std::int64_t sparseFileBytes = std::int64_t (50) << 30;

// A file stream that counts its reads and, past a bound, reads nothing: an
// unbounded walk then ends at once with a short read instead of running for
// minutes, and the count shows it.
class CountingStream : public juce::InputStream
{
public:
    CountingStream (const juce::File& file, int& readsToCount)
        : in (file)
        , reads (readsToCount)
    {
    }

    static constexpr int cutOffReads = 200000;

    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return in.isExhausted(); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 position) override { return in.setPosition (position); }

    int read (void* dest, int bytes) override
    {
        if (++reads > cutOffReads)
            return 0;
        return in.read (dest, bytes);
    }

private:
    juce::FileInputStream in;
    int& reads;
};

struct CraftedHeader
{
    const char* name;
    juce::uint32 riffSize;
    const char* listType; // null: no list, zeros follow the form type
};

// A sparse file of 50 GB (nothing but its header takes room on the disk).
juce::File writeSparse (const juce::File& folder, const CraftedHeader& crafted)
{
    const auto file = folder.getChildFile (juce::String (crafted.name).replaceCharacter (' ', '-') + ".sf2");
    {
        juce::FileOutputStream out (file);
        out.write ("RIFF", 4);
        out.writeInt ((int) crafted.riffSize);
        out.write ("sfbk", 4);
        if (crafted.listType != nullptr)
        {
            out.write ("LIST", 4);
            out.writeInt (0x7fffffe8);
            out.write (crafted.listType, 4);
        }
        out.flush();
        EXPECT_TRUE (out.getStatus().wasOk());
    }
    juce::FileOutputStream grow (file);
    EXPECT_TRUE (grow.openedOk());
    grow.setPosition (sparseFileBytes - 1);
    grow.writeByte (0);
    return file;
}

const std::vector<CraftedHeader> craftedHeaders = {
    {"an INFO list of 2 GB", 0xfffffff0u, "INFO"},
    {"an sdta list of 2 GB", 0xfffffff0u, "sdta"},
    {"a list of an unknown type then zeros", 0xfffffff0u, "\0\0\0\0"},
    {"zeros right after the form type", 0xfffffff0u, nullptr},
};
} // namespace

// The walk gives up on its own, after a few reads: a bounded number of chunk
// headers per file, an INFO list no larger than a few texts.
TEST (SF2CraftedHeader, EmptySubChunksByTheMillionAreADamagedFile)
{
    const test::TempFolder temporary ("kzr-sf2-crafted");

    for (const auto& crafted : craftedHeaders)
    {
        SCOPED_TRACE (crafted.name);
        const auto file = writeSparse (temporary.get(), crafted);
        ASSERT_EQ (file.getSize(), sparseFileBytes);

        int reads = 0;
        SF2File reader;
        EXPECT_EQ (reader.openStream (std::make_unique<CountingStream> (file, reads)), LoadError::corrupted);
        EXPECT_LT (reads, 20000) << "the walk read chunk headers until the stream ran dry";
        file.deleteFile();
    }
}

// The way a file handed to the program goes: mapped, listed for its presets.
// The child's processor time and memory are bounded, so a walk of millions of
// sub-chunks ends the child rather than the test run.
TEST (SF2CraftedHeader, ListingTheCraftedFileAnswersDamaged)
{
    const test::TempFolder temporary ("kzr-sf2-crafted-list");
    const auto file = writeSparse (temporary.get(), craftedHeaders.front());

    const auto outcome = test::runWithLimits (std::int64_t (64) << 20, 20,
                                              [&]
                                              {
                                                  SF2Info info;
                                                  const auto error = SoundFontLoader::listPresets (file, info);
                                                  if (error == LoadError::corrupted && info.presets.empty())
                                                      return 0;
                                                  std::cerr << "answer " << errorName (error) << std::endl;
                                                  return 1;
                                              });
    EXPECT_TRUE (outcome.exited && outcome.code == 0) << outcome.describe();
}

namespace
{
// A stream over bytes in memory that counts the bytes read from it.
class ByteCountingStream : public juce::MemoryInputStream
{
public:
    ByteCountingStream (const juce::MemoryBlock& bytes, std::int64_t& counted)
        : juce::MemoryInputStream (bytes, false)
        , total (counted)
    {
    }

    int read (void* dest, int bytes) override
    {
        const auto got = juce::MemoryInputStream::read (dest, bytes);
        total += got;
        return got;
    }

private:
    std::int64_t& total;
};
} // namespace

// The tables of a SoundFont point into each other with 16-bit indices: a
// table of more than 65,536 records is damaged, and found out from its
// sub-chunk header, before its records are read. 65,536 records still open.
TEST (SF2CraftedHeader, TablesBeyondTheReachOfTheirIndicesAreDamaged)
{
    for (const auto* id : {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"})
    {
        SCOPED_TRACE (id);
        const auto widest = test::crafted::soundFontWithRecords (id, 65536);
        const auto tooWide = test::crafted::soundFontWithRecords (id, 65537);

        std::int64_t bytes = 0;
        SF2File fits;
        EXPECT_EQ (fits.openStream (std::make_unique<ByteCountingStream> (widest, bytes)), LoadError::ok);

        bytes = 0;
        SF2File refused;
        EXPECT_EQ (refused.openStream (std::make_unique<ByteCountingStream> (tooWide, bytes)), LoadError::corrupted);
        EXPECT_LT (bytes, 65537) << "the records were read";

        // As a file the library lists.
        const test::TemporarySf2 onDisk (tooWide);
        SF2Info info;
        EXPECT_EQ (SoundFontLoader::listPresets (onDisk.file(), info), LoadError::corrupted);
        EXPECT_TRUE (info.presets.empty());
    }
}

// A listing runs on the message thread: a "pdta" list made nearly all of an
// unknown sub-chunk is opened without reading that sub-chunk.
TEST (SF2CraftedHeader, UnknownSubChunksOfThePresetListAreSkippedUnread)
{
    const auto padded = test::crafted::soundFontWithPdtaFiller (std::int64_t (16) << 20);

    std::int64_t bytes = 0;
    SF2File reader;
    ASSERT_EQ (reader.openStream (std::make_unique<ByteCountingStream> (padded, bytes)), LoadError::ok);
    EXPECT_EQ (reader.presets.size(), 3u);
    EXPECT_LT (bytes, 1 << 20);
}

// A "pdta" list that gives a table more than once: the last one stands, as
// ever, and the earlier ones are skipped unread, however many and large; a
// badly sized one still makes the file damaged.
TEST (SF2CraftedHeader, RepeatedTablesAreReadOnce)
{
    const auto standard = test::Sf2Fixture::standard().build();
    const auto widest = test::crafted::subChunkOf (test::crafted::soundFontWithRecords ("phdr", 65535), "phdr");
    juce::MemoryBlock copies;

    for (int i = 0; i < 8; ++i)
        copies.append (widest.getData(), widest.getSize());

    const auto repeated = test::crafted::withSubChunksBefore (standard, "phdr", copies);
    std::int64_t bytes = 0;
    SF2File reader;
    ASSERT_EQ (reader.openStream (std::make_unique<ByteCountingStream> (repeated, bytes)), LoadError::ok);
    ASSERT_EQ (reader.presets.size(), 3u);
    EXPECT_EQ (reader.presets[0].name, "Pad");
    EXPECT_LT (bytes, 1 << 20) << "the earlier tables were read";

    // One record and two bytes: not a whole number of records.
    juce::MemoryBlock uneven ("phdr\x28\0\0\0", 8);
    uneven.append (widest.begin() + 8, 40);
    copies.append (uneven.getData(), uneven.getSize());
    const auto damaged = test::crafted::withSubChunksBefore (standard, "phdr", copies);

    SF2File refused;
    EXPECT_EQ (refused.openStream (std::make_unique<ByteCountingStream> (damaged, bytes)), LoadError::corrupted);
}
