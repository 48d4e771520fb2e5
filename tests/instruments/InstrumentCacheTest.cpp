#include "instruments/InstrumentCache.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kzr;

namespace
{
constexpr std::int64_t MiB = 1 << 20;

InstrumentPtr owning (int bytes)
{
    auto instrument = std::make_shared<Instrument>();
    SampleData sample;
    sample.allocate (SampleData::Format::int16, 1, bytes / 2);
    instrument->samples.push_back (std::move (sample));
    return instrument;
}

FileReference refFor (const juce::String& path)
{
    FileReference ref;
    ref.path = path;
    return ref;
}

juce::String keyFor (const juce::String& path, int preset = 0)
{
    return InstrumentCache::makeKey (refFor (path), preset);
}
} // namespace

TEST (InstrumentCache, BudgetFollowsPhysicalMemory)
{
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {1536 * MiB, 512 * MiB},   {2047 * MiB, 512 * MiB},   {2048 * MiB, 512 * MiB}, {3072 * MiB, 768 * MiB},
        {16384 * MiB, 4096 * MiB}, {65536 * MiB, 8192 * MiB}, {0, 512 * MiB},          {2048 * MiB + 1, 512 * MiB},
    };

    for (const auto& [physical, budget] : cases)
        EXPECT_EQ (InstrumentCache::budgetForPhysicalBytes (physical), budget) << physical;
}

TEST (InstrumentCache, KeyJoinsBookmarkPathAndPreset)
{
    FileReference ref;
    ref.bookmark = "file:///a/b.sf2";
    ref.path = "/a/b.sf2";
    ref.fileName = "ignored";
    EXPECT_EQ (InstrumentCache::makeKey (ref, 3), "file:///a/b.sf2|/a/b.sf2|3");
    EXPECT_EQ (InstrumentCache::makeKey (refFor ("/x"), -1), "|/x|-1");
}

TEST (InstrumentCache, CostRules)
{
    InstrumentCache cache (100 * MiB);

    // Owned samples are charged exactly.
    EXPECT_TRUE (cache.insert (refFor ("/owned"), 0, owning (4000)));
    EXPECT_EQ (cache.getTotalBytes(), 4000);

    // All samples mapped: a flat 8 MiB.
    static const std::int16_t frames[64]{};
    auto mappedOnly = std::make_shared<Instrument>();
    mappedOnly->mapping = std::make_shared<MappedFile>();
    SampleData sample;
    sample.format = SampleData::Format::int16;
    sample.frames = 64;
    sample.mapped = frames;
    mappedOnly->samples.push_back (sample);
    EXPECT_TRUE (cache.insert (refFor ("/mapped"), 0, mappedOnly));
    EXPECT_EQ (cache.getTotalBytes(), 4000 + 8 * MiB);

    // Nothing owned and nothing mapped, or more than the whole budget: not cached.
    EXPECT_FALSE (cache.insert (refFor ("/empty"), 0, std::make_shared<Instrument>()));
    EXPECT_FALSE (cache.insert (refFor ("/huge"), 0, owning (static_cast<int> (100 * MiB + 2))));
    EXPECT_EQ (cache.getEntries().size(), 2u);
    EXPECT_EQ (cache.lookUp (keyFor ("/huge")), nullptr);
}

TEST (InstrumentCache, EvictsLeastRecentlyUsedWithinTheBudget)
{
    InstrumentCache cache (100);
    const auto a = owning (40), b = owning (40), c = owning (40), d = owning (40);
    cache.insert (refFor ("/a"), 0, a);
    cache.insert (refFor ("/b"), 0, b);
    cache.insert (refFor ("/c"), 0, c); // a goes
    EXPECT_EQ (cache.lookUp (keyFor ("/a")), nullptr);

    EXPECT_EQ (cache.lookUp (keyFor ("/b")), b); // b becomes the most recent
    cache.insert (refFor ("/d"), 0, d);          // so c goes
    EXPECT_EQ (cache.lookUp (keyFor ("/c")), nullptr);
    EXPECT_EQ (cache.getTotalBytes(), 80);
    ASSERT_EQ (cache.getEntries().size(), 2u);
    EXPECT_EQ (cache.getEntries()[0].instrument, d);

    // Replacing an entry of the same key does not count it twice.
    cache.insert (refFor ("/d"), 0, owning (60));
    EXPECT_EQ (cache.getTotalBytes(), 100);
    EXPECT_EQ (cache.lookUp (keyFor ("/b")), b);

    // An entry larger than what remains evicts everything else, never itself.
    const auto big = owning (100);
    cache.insert (refFor ("/big"), 0, big);
    ASSERT_EQ (cache.getEntries().size(), 1u);
    EXPECT_EQ (cache.lookUp (keyFor ("/big")), big);
    EXPECT_EQ (cache.getTotalBytes(), 100);
}

TEST (InstrumentCache, StalenessBySizeAndTimeOfTheLocalFile)
{
    test::TempFolder folder;
    const auto file = folder.child ("Strings.sf2");
    const auto path = file.getFullPathName();
    InstrumentCache cache (MiB);

    auto cacheFresh = [&]
    {
        ASSERT_TRUE (file.replaceWithText ("strings"));
        ASSERT_TRUE (cache.insert (refFor (path), 0, owning (10)));
        ASSERT_NE (cache.lookUp (keyFor (path)), nullptr);
    };

    // Changed size, changed time: stale, removed.
    cacheFresh();
    ASSERT_TRUE (file.appendText ("more"));
    EXPECT_EQ (cache.lookUp (keyFor (path)), nullptr);
    EXPECT_EQ (cache.getTotalBytes(), 0);

    cacheFresh();
    ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() - juce::RelativeTime::seconds (3)));
    EXPECT_EQ (cache.lookUp (keyFor (path)), nullptr);

    // A file that went missing, or became a folder, is served from the cache.
    cacheFresh();
    ASSERT_TRUE (file.deleteFile());
    EXPECT_NE (cache.lookUp (keyFor (path)), nullptr);
    ASSERT_TRUE (file.createDirectory());
    EXPECT_NE (cache.lookUp (keyFor (path)), nullptr);
    ASSERT_TRUE (file.deleteRecursively());

    // A reference with a bookmark is never checked.
    ASSERT_TRUE (file.replaceWithText ("strings"));
    auto withBookmark = refFor (path);
    withBookmark.bookmark = "file://" + path;
    ASSERT_TRUE (cache.insert (withBookmark, 0, owning (10)));
    EXPECT_EQ (cache.getEntries().front().fileSize, -1);
    ASSERT_TRUE (file.appendText ("more"));
    EXPECT_NE (cache.lookUp (InstrumentCache::makeKey (withBookmark, 0)), nullptr);
}

// Replaced instruments that wait to be freed still take memory: the budget
// holds them and the cache together.
TEST (InstrumentCache, InstrumentsKeptOutsideCountAgainstTheBudget)
{
    InstrumentCache cache (100);
    std::int64_t outside = 0;
    cache.setOutsideBytes ([&outside] { return outside; });

    const auto a = owning (40), b = owning (40);
    cache.insert (refFor ("/a"), 0, a);
    cache.insert (refFor ("/b"), 0, b);
    ASSERT_EQ (cache.getEntries().size(), 2u);

    outside = 30;
    cache.insert (refFor ("/c"), 0, owning (20)); // 100 in the cache, 30 outside: a goes
    EXPECT_EQ (cache.lookUp (keyFor ("/a")), nullptr);
    EXPECT_EQ (cache.getTotalBytes(), 60);

    // However much waits outside, the newest entry stays.
    outside = 1000;
    const auto d = owning (10);
    cache.insert (refFor ("/d"), 0, d);
    ASSERT_EQ (cache.getEntries().size(), 1u);
    EXPECT_EQ (cache.getEntries()[0].instrument, d);
}

// Evicting an instrument that the engine still keeps (replaced, waiting to be
// freed) frees nothing: from then on it counts outside the cache, and the
// eviction goes on until the memory really fits the budget.
TEST (InstrumentCache, EvictingAnInstrumentTheEngineStillKeepsFreesNothing)
{
    InstrumentCache cache (100);
    std::vector<InstrumentPtr> kept; // what the engine holds besides the cache
    // Counted as the session counts it: kept and not cached.
    const auto outside = [&]
    {
        std::int64_t bytes = 0;
        for (const auto& instrument : kept)
        {
            const auto& entries = cache.getEntries();
            if (std::none_of (entries.begin(), entries.end(),
                              [&] (const InstrumentCache::Entry& e) { return e.instrument == instrument; }))
                bytes += InstrumentCache::costOf (*instrument);
        }
        return bytes;
    };
    cache.setOutsideBytes (outside);

    const auto a = owning (40), b = owning (40), c = owning (40);
    cache.insert (refFor ("/a"), 0, a);
    cache.insert (refFor ("/b"), 0, b);
    kept.push_back (a);
    ASSERT_EQ (outside(), 0); // cached: not counted twice

    // 120 in the cache: a goes first but stays in memory, so b must go too.
    cache.insert (refFor ("/c"), 0, c);
    EXPECT_EQ (outside(), 40);
    EXPECT_EQ (cache.lookUp (keyFor ("/b")), nullptr);
    ASSERT_EQ (cache.getEntries().size(), 1u);
    EXPECT_EQ (cache.getEntries()[0].instrument, c);
    EXPECT_LE (cache.getTotalBytes() + outside(), cache.getBudgetBytes());
}

// The presets of one mapped file share its mapping: cached together they take
// its memory once, and evicting one of them frees nothing while another
// stays. Eviction still goes from the least recently used.
TEST (InstrumentCache, AMappingSharedByCachedPresetsCountsOnce)
{
    static const std::int16_t frames[64]{};
    const auto presetOf = [] (const std::shared_ptr<const MappedFile>& mapping)
    {
        auto instrument = std::make_shared<Instrument>();
        instrument->mapping = mapping;
        SampleData sample;
        sample.format = SampleData::Format::int16;
        sample.frames = 64;
        sample.mapped = frames;
        instrument->samples.push_back (sample);
        return InstrumentPtr (instrument);
    };

    const auto general = std::make_shared<MappedFile>(), drums = std::make_shared<MappedFile>(),
               strings = std::make_shared<MappedFile>();
    InstrumentCache cache (20 * MiB);

    for (int preset = 0; preset < 3; ++preset)
        ASSERT_TRUE (cache.insert (refFor ("/general"), preset, presetOf (general)));
    EXPECT_EQ (cache.getTotalBytes(), 8 * MiB);

    // The same preset cached again replaces its entry, charged no more.
    ASSERT_TRUE (cache.insert (refFor ("/general"), 1, presetOf (general)));
    EXPECT_EQ (cache.getTotalBytes(), 8 * MiB);

    // A copied preset of the same file pays for its own samples.
    ASSERT_TRUE (cache.insert (refFor ("/general"), 7, owning (1000)));
    EXPECT_EQ (cache.getTotalBytes(), 8 * MiB + 1000);

    ASSERT_TRUE (cache.insert (refFor ("/drums"), 0, presetOf (drums)));
    EXPECT_EQ (cache.getTotalBytes(), 16 * MiB + 1000);

    // Preset 2 of the general file is used again; a third file goes past the
    // budget. The least recent go first: general 0 and 1 free nothing
    // (preset 2 still holds the mapping), the copied preset 7 frees its
    // samples, and the drums free their mapping.
    ASSERT_NE (cache.lookUp (keyFor ("/general", 2)), nullptr);
    ASSERT_TRUE (cache.insert (refFor ("/strings"), 0, presetOf (strings)));

    juce::StringArray kept;
    for (const auto& entry : cache.getEntries())
        kept.add (entry.key);
    EXPECT_EQ (kept.joinIntoString (" "), "|/strings|0 |/general|2");
    EXPECT_EQ (cache.getTotalBytes(), 16 * MiB);

    // The mapping stops counting with the last entry that shares it.
    ASSERT_TRUE (cache.insert (refFor ("/large"), 0, owning (static_cast<int> (12 * MiB))));
    ASSERT_EQ (cache.getEntries().size(), 2u);
    EXPECT_EQ (cache.getEntries()[1].key, "|/strings|0");
    EXPECT_EQ (cache.getTotalBytes(), 20 * MiB);
}
