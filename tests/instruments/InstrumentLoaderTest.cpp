// The loader thread with a fake load step: supersession, cancellation,
// shut-down and the cache, through a real message loop.
#include "instruments/InstrumentLoader.h"
#include "instruments/SoundFontLoader.h"
#include "instruments/SystemMemory.h"

#include "support/LogCapture.h"
#include "support/ProcessStatus.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>

using namespace kzr;

namespace
{
InstrumentPtr makeInstrument (const juce::String& name, int frames)
{
    auto instrument = std::make_shared<Instrument>();
    instrument->name = name;
    SampleData sample;
    sample.allocate (SampleData::Format::int16, 1, frames);
    instrument->samples.push_back (std::move (sample));
    instrument->regions.emplace_back();
    return instrument;
}

// Stands in for the real load: answers an in-memory instrument named after
// the request. Loads of a held name wait until released or told to stop.
class FakeLoads
{
public:
    InstrumentLoader::LoadFunction function()
    {
        return [this] (const LoadRequest& request, const InstrumentLoader::StopCheck& shouldStop)
        { return run (request, shouldStop); };
    }

    void hold (const juce::String& name)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        held.insert (name);
    }

    void release (const juce::String& name)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        held.erase (name);
        changed.notify_all();
    }

    bool waitForStart (const juce::String& name)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (10), [&] { return started.contains (name); });
    }

    bool waitForStop (const juce::String& name)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (10), [&] { return stopped.contains (name); });
    }

    int timesStarted (const juce::String& name) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return countOf (started, name);
    }

    bool wasStopped (const juce::String& name) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return stopped.contains (name);
    }

private:
    static int countOf (const juce::StringArray& names, const juce::String& name)
    {
        int n = 0;
        for (const auto& s : names)
            n += s == name ? 1 : 0;
        return n;
    }

    LoadResult run (const LoadRequest& request, const InstrumentLoader::StopCheck& shouldStop)
    {
        auto result = LoadResult::forRequest (request);
        std::unique_lock<std::mutex> lock (mutex);
        started.add (request.name);
        changed.notify_all();

        while (held.count (request.name) > 0)
        {
            if (shouldStop())
            {
                stopped.add (request.name);
                changed.notify_all();
                result.error = LoadError::cancelled;
                return result;
            }

            changed.wait_for (lock, std::chrono::milliseconds (1));
        }

        if (request.name.startsWith ("broken"))
        {
            result.error = LoadError::corrupted;
            return result;
        }

        result.instrument = makeInstrument (request.name, 1000);
        return result;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::set<juce::String> held;
    juce::StringArray started, stopped;
};

// Every answer the loader gave, in order.
struct Answers
{
    struct Answer
    {
        juce::String name;
        LoadError error;
        InstrumentPtr instrument;
    };

    InstrumentLoader::Callback callback()
    {
        return [this] (const LoadResult& r) { list.push_back ({r.name, r.error, r.instrument}); };
    }

    int count (const juce::String& name) const
    {
        return static_cast<int> (
            std::count_if (list.begin(), list.end(), [&] (const Answer& a) { return a.name == name; }));
    }

    const Answer* find (const juce::String& name) const
    {
        for (const auto& a : list)
            if (a.name == name)
                return &a;
        return nullptr;
    }

    bool has (const juce::String& name) const { return find (name) != nullptr; }

    std::vector<Answer> list;
};

LoadRequest request (const juce::String& name, int layer, int preset = 0)
{
    LoadRequest r;
    r.layer = layer;
    r.name = name;
    r.presetIndex = preset;
    r.reference.path = "/nowhere/" + name + ".sf2";
    r.reference.fileName = name + ".sf2";
    return r;
}

LoadRequest requestFor (const juce::File& file, const juce::String& name, int layer, int preset = 0)
{
    auto r = request (name, layer, preset);
    r.reference = FileReference::forFile (file);
    return r;
}

struct LoaderFixture : ::testing::Test
{
    LoaderFixture() { loader->start(); }

    // Loads on layer 9 and waits for the answer: every answer of a load
    // that ran earlier has been delivered (or dropped) by then.
    void settle()
    {
        const auto name = "sentinel" + juce::String (++sentinels);
        loader->load (request (name, 9), answers.callback());
        ASSERT_TRUE (test::waitUntil ([&] { return answers.has (name); }));
    }

    test::LogCapture log; // outlives the loader thread
    FakeLoads fake;
    Answers answers;
    std::unique_ptr<InstrumentLoader> loader = std::make_unique<InstrumentLoader> (fake.function());
    int sentinels = 0;
};

using InstrumentLoaderThread = LoaderFixture;
using InstrumentLoaderCache = LoaderFixture;
} // namespace

TEST_F (InstrumentLoaderThread, OnlyTheLastOfThreeRequestsForALayerIsAnswered)
{
    // Another layer keeps the thread busy, so A waits in the queue.
    fake.hold ("busy");
    loader->load (request ("busy", 5), answers.callback());
    ASSERT_TRUE (fake.waitForStart ("busy"));

    loader->load (request ("A", 0), answers.callback());
    loader->load (request ("X", 1), answers.callback());
    loader->load (request ("audition", 10), answers.callback());
    EXPECT_TRUE (answers.list.empty());

    // The waiting A is answered inside the call that supersedes it.
    fake.hold ("B");
    loader->load (request ("B", 0), answers.callback());
    ASSERT_EQ (answers.list.size(), 1u);
    EXPECT_EQ (answers.list[0].name, "A");
    EXPECT_EQ (answers.list[0].error, LoadError::cancelled);
    EXPECT_EQ (answers.list[0].instrument, nullptr);

    // The running B is told to stop when C arrives, and its answer is dropped.
    fake.release ("busy");
    ASSERT_TRUE (fake.waitForStart ("B"));
    loader->load (request ("C", 0), answers.callback());
    EXPECT_TRUE (fake.waitForStop ("B"));
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("C"); }));
    settle();

    EXPECT_EQ (answers.count ("A"), 1);
    EXPECT_EQ (answers.count ("B"), 0);
    for (const auto* name : {"busy", "C", "X", "audition"})
    {
        ASSERT_EQ (answers.count (name), 1) << name;
        EXPECT_EQ (answers.find (name)->error, LoadError::ok) << name;
        ASSERT_NE (answers.find (name)->instrument, nullptr) << name;
        EXPECT_EQ (answers.find (name)->instrument->name, name);
    }

    EXPECT_TRUE (log.contains ("KZR load: layer=1 \"B.sf2\" preset=0 "));
    EXPECT_TRUE (log.contains ("KZR load: layer=11 \"audition.sf2\" preset=0 "));
    EXPECT_TRUE (log.contains (" ms copiado 0.0 MB"));
}

TEST_F (InstrumentLoaderThread, EachLoadLineSaysHowTheLoadEnded)
{
    // A newer request replaces a running load; a cancel only cancels it; a
    // load that ran to its end failed or gave an instrument.
    struct Case
    {
        const char* what;
        const char* name;
        std::function<void()> interrupt; // nullptr: the load runs to its end
        const char* ending;
    };
    const Case cases[] = {
        {"overtaken by a newer request", "B", [&] { loader->load (request ("B2", 0), answers.callback()); },
         " (substituido)"},
        {"the layer emptied", "C", [&] { loader->cancelLayer (0); }, " (cancelado)"},
        {"every load cancelled", "D", [&] { loader->cancelAll(); }, " (cancelado)"},
        {"overtaken, then the layer emptied", "E",
         [&]
         {
             loader->load (request ("E2", 0), answers.callback());
             loader->cancelLayer (0);
         },
         " (substituido)"},
        {"a file that cannot be read", "broken", nullptr, " (falhou)"},
        {"a file that loads", "fine", nullptr, " copiado 0.0 MB"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.interrupt != nullptr)
        {
            fake.hold (c.name);
            loader->load (request (c.name, 0), answers.callback());
            ASSERT_TRUE (fake.waitForStart (c.name));
            c.interrupt();
            ASSERT_TRUE (fake.waitForStop (c.name));
        }
        else
        {
            loader->load (request (c.name, 0), answers.callback());
        }

        settle();
        const auto start = "KZR load: layer=1 \"" + juce::String (c.name) + ".sf2\" preset=0 ";
        juce::StringArray found;

        for (const auto& line : log.lines())
            if (line.startsWith (start))
                found.add (line);

        ASSERT_EQ (found.size(), 1) << found.joinIntoString ("\n");
        EXPECT_TRUE (found[0].endsWith (juce::String (" ms") + c.ending)) << found[0];
    }
}

TEST_F (InstrumentLoaderThread, AnswerOvertakenOnItsWayIsNotDelivered)
{
    // A finishes and its answer is posted; the sentinel starting proves it.
    fake.hold ("S");
    loader->load (request ("A", 0), answers.callback());
    loader->load (request ("S", 8), answers.callback());
    ASSERT_TRUE (fake.waitForStart ("S"));

    loader->load (request ("B", 0), answers.callback());
    fake.release ("S");
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("B"); }));

    EXPECT_EQ (answers.count ("A"), 0);
    EXPECT_EQ (loader->getCache().getEntries().size(), 2u); // S and B, never A
}

TEST_F (InstrumentLoaderThread, CancelAllAnswersTheWaitingAndStopsTheRunningLoad)
{
    // Nothing waiting: no answer, but the running load stops.
    fake.hold ("A");
    loader->load (request ("A", 0), answers.callback());
    ASSERT_TRUE (fake.waitForStart ("A"));
    loader->cancelAll();
    EXPECT_TRUE (answers.list.empty());
    EXPECT_TRUE (fake.waitForStop ("A"));

    fake.hold ("A2");
    loader->load (request ("A2", 0), answers.callback());
    ASSERT_TRUE (fake.waitForStart ("A2"));
    loader->load (request ("B", 1), answers.callback());
    loader->load (request ("C", 10), answers.callback());
    loader->load (request ("D", 2), {}); // an empty callback is never called
    loader->cancelAll();

    ASSERT_EQ (answers.list.size(), 2u);
    EXPECT_EQ (answers.list[0].name, "B");
    EXPECT_EQ (answers.list[1].name, "C");
    for (const auto& a : answers.list)
        EXPECT_EQ (a.error, LoadError::cancelled);
    EXPECT_TRUE (fake.waitForStop ("A2"));

    // The loader goes on working afterwards.
    settle();
    EXPECT_EQ (answers.count ("A"), 0);
    EXPECT_EQ (answers.count ("A2"), 0);
    EXPECT_EQ (fake.timesStarted ("D"), 0);
}

TEST_F (InstrumentLoaderThread, ShutDownStopsALongLoadAndDeliversNothingMore)
{
    // A finished load whose answer still waits in the message queue.
    loader->load (request ("done", 3), answers.callback());
    fake.hold ("long");
    loader->load (request ("long", 0), answers.callback());
    ASSERT_TRUE (fake.waitForStart ("long"));
    loader->load (request ("waiting", 1), answers.callback());

    loader.reset();

    // The long load ended by its own check, not by the thread being killed.
    EXPECT_TRUE (fake.wasStopped ("long"));
    ASSERT_EQ (answers.list.size(), 1u);
    EXPECT_EQ (answers.list[0].name, "waiting");
    EXPECT_EQ (answers.list[0].error, LoadError::cancelled);

    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (answers.list.size(), 1u);
    EXPECT_TRUE (log.contains ("KZR load: layer=1 \"long.sf2\" preset=0 ")) << log.lines().joinIntoString ("\n");
    for (const auto& line : log.lines())
    {
        if (line.startsWith ("KZR load: layer=1 \"long.sf2\""))
        {
            EXPECT_TRUE (line.endsWith (" ms (cancelado)")) << line;
        }
    }
}

TEST_F (InstrumentLoaderCache, HitSharesTheSameInstrument)
{
    test::TempFolder folder;
    const auto file = folder.child ("Piano.sf2");
    ASSERT_TRUE (file.replaceWithText ("piano"));

    loader->load (requestFor (file, "first", 0), answers.callback());
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("first"); }));
    loader->load (requestFor (file, "second", 1), answers.callback());
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("second"); }));

    EXPECT_EQ (fake.timesStarted ("second"), 0);
    ASSERT_NE (answers.find ("first")->instrument, nullptr);
    EXPECT_EQ (answers.find ("second")->instrument, answers.find ("first")->instrument);
    EXPECT_EQ (answers.find ("second")->error, LoadError::ok);
    EXPECT_TRUE (log.contains ("KZR load: layer=2 \"Piano.sf2\" do cache"));

    // Another preset of the same file is another entry.
    loader->load (requestFor (file, "third", 1, 5), answers.callback());
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("third"); }));
    EXPECT_EQ (fake.timesStarted ("third"), 1);
    EXPECT_EQ (loader->getCache().getEntries().size(), 2u);

    // A plain-file request (no reference) finds the same entry.
    LoadRequest plain;
    plain.name = "plain";
    plain.file = file;
    loader->load (plain, answers.callback());
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("plain"); }));
    EXPECT_EQ (fake.timesStarted ("plain"), 0);
    EXPECT_EQ (answers.find ("plain")->instrument, answers.find ("first")->instrument);
}

TEST_F (InstrumentLoaderCache, ChangedFileIsReloaded)
{
    test::TempFolder folder;
    const auto file = folder.child ("Organ.sf2");
    ASSERT_TRUE (file.replaceWithText ("organ"));

    const std::pair<const char*, std::function<void()>> changes[] = {
        {"size", [&] { ASSERT_TRUE (file.appendText ("!")); }},
        {"time",
         [&] {
             ASSERT_TRUE (
                 file.setLastModificationTime (file.getLastModificationTime() - juce::RelativeTime::seconds (5)));
         }},
    };

    loader->load (requestFor (file, "cold", 0), answers.callback());
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("cold"); }));

    for (const auto& [what, change] : changes)
    {
        change();
        const auto name = juce::String ("after ") + what;
        loader->load (requestFor (file, name, 0), answers.callback());
        ASSERT_TRUE (test::waitUntil ([&] { return answers.has (name); }));
        EXPECT_EQ (fake.timesStarted (name), 1) << what;
        EXPECT_NE (answers.find (name)->instrument, answers.find ("cold")->instrument) << what;
    }

    EXPECT_EQ (loader->getCache().getEntries().size(), 1u);
}

TEST_F (InstrumentLoaderCache, HitOvertakesAnOlderQueuedRequest)
{
    loader->load (request ("cached", 0), answers.callback());
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("cached"); }));

    fake.hold ("busy");
    loader->load (request ("busy", 5), answers.callback());
    ASSERT_TRUE (fake.waitForStart ("busy"));
    loader->load (request ("older", 0), answers.callback());

    auto again = request ("cached", 0);
    again.name = "again";
    again.reference = request ("cached", 0).reference;
    loader->load (again, answers.callback());
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("again"); }));
    EXPECT_EQ (answers.find ("again")->instrument, answers.find ("cached")->instrument);
    EXPECT_FALSE (answers.has ("busy"));

    // The older request still runs, and its answer is dropped.
    fake.release ("busy");
    settle();
    EXPECT_EQ (answers.count ("busy"), 1);
    EXPECT_EQ (fake.timesStarted ("older"), 1);
    EXPECT_EQ (answers.count ("older"), 0);
}

TEST (InstrumentLoaderReal, LoadsThroughTheSoundFontLoader)
{
    test::TempFolder folder;
    const auto sfz = test::writeSfzFixture (folder.child ("sfz"));
    const juce::File timgm ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    Answers answers;
    InstrumentLoader loader;
    loader.start();

    loader.load (requestFor (sfz.main, "sfz", 10), answers.callback());
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("sfz"); }));
    ASSERT_EQ (answers.find ("sfz")->error, LoadError::ok);
    const auto owned = answers.find ("sfz")->instrument->ownedSampleBytes();
    EXPECT_GT (owned, 0);
    EXPECT_EQ (loader.getCache().getTotalBytes(), owned);

    if (!timgm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";

    // Every sample lies in the mapping: charged a flat 8 MiB.
    loader.load (requestFor (timgm, "timgm", 0), answers.callback());
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("timgm"); }));
    ASSERT_EQ (answers.find ("timgm")->error, LoadError::ok);
    EXPECT_NE (answers.find ("timgm")->instrument->mapping, nullptr);
    EXPECT_EQ (loader.getCache().getTotalBytes(), owned + (8 << 20));
}

TEST (InstrumentLoaderReal, ANewerRequestStopsALongParseAtOnce)
{
    // The older load is held at its parse's first stop check until the newer
    // request for the layer is in; the parse must stop there rather than
    // read the rest of a text whose every line gives a warning.
    test::TempFolder folder;
    test::TestTone tone;
    tone.frames = 1000;
    test::writeTestTone (folder.child ("s.wav"), tone);
    folder.child ("newer.sfz").replaceWithText ("<region> sample=s.wav");
    juce::MemoryOutputStream text;
    text << "<region> sample=s.wav\n";
    for (int i = 0; i < 200000; ++i)
        text << "<unknown>\n";
    folder.child ("older.sfz").replaceWithText (text.toString());

    std::mutex mutex;
    std::condition_variable changed;
    bool olderStarted = false, newerIssued = false, olderDone = false;
    LoadError olderError = LoadError::ok;
    int olderWarnings = -1;

    InstrumentLoader loader (
        [&] (const LoadRequest& r, const InstrumentLoader::StopCheck& shouldStop)
        {
            if (r.name != "older")
                return SoundFontLoader::load (r, shouldStop);

            const InstrumentLoader::StopCheck held = [&]
            {
                std::unique_lock<std::mutex> lock (mutex);
                if (!olderStarted)
                {
                    olderStarted = true;
                    changed.notify_all();
                    changed.wait (lock, [&] { return newerIssued; });
                }
                return shouldStop();
            };

            auto result = SoundFontLoader::load (r, held);
            const std::lock_guard<std::mutex> lock (mutex);
            olderError = result.error;
            olderWarnings = result.warnings.size();
            olderDone = true;
            changed.notify_all();
            return result;
        });
    loader.start();
    Answers answers;

    loader.load (requestFor (folder.child ("older.sfz"), "older", 3), answers.callback());
    {
        std::unique_lock<std::mutex> lock (mutex);
        ASSERT_TRUE (changed.wait_for (lock, std::chrono::seconds (20), [&] { return olderStarted; }));
    }

    loader.load (requestFor (folder.child ("newer.sfz"), "newer", 3), answers.callback());
    {
        const std::lock_guard<std::mutex> lock (mutex);
        newerIssued = true;
        changed.notify_all();
    }

    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("newer"); }));
    EXPECT_EQ (answers.find ("newer")->error, LoadError::ok);
    EXPECT_FALSE (answers.has ("older"));

    std::unique_lock<std::mutex> lock (mutex);
    ASSERT_TRUE (olderDone); // one load at a time: the older one ended first
    EXPECT_EQ (olderError, LoadError::cancelled);
    EXPECT_LT (olderWarnings, 10) << "the parse read on after it was told to stop";
}

namespace
{
// The process's anonymous memory, in bytes; -1 when it cannot be read.
std::int64_t anonymousBytes()
{
    const auto kib = test::statusKiB ("RssAnon");
    return kib < 0 ? -1 : kib * 1024;
}
} // namespace

// A load builds and drops many small blocks (a parse); once it is answered,
// failed, refused or replaced, their pages go back to the system instead of
// staying with the loader thread's allocator.
TEST (InstrumentLoaderMemory, WhatALoadFreedGoesBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory on purpose";
#endif
    constexpr std::size_t blocks = 2000000, blockBytes = 64; // 128 MB, as a parse leaves it

    InstrumentLoader loader (
        [] (const LoadRequest& r, const InstrumentLoader::StopCheck&)
        {
            auto result = LoadResult::forRequest (r);

            if (r.name == "parse")
            {
                std::vector<std::unique_ptr<char[]>> kept (blocks);

                for (auto& block : kept)
                {
                    block.reset (new char[blockBytes]);
                    std::memset (block.get(), 1, blockBytes);
                }

                result.error = LoadError::corrupted;
            }

            return result;
        });
    loader.start();
    Answers answers;

    systemmemory::releaseFreePages();
    const auto before = anonymousBytes();
    const auto releases = systemmemory::freePageReleases();
    ASSERT_GT (before, 0);

    // The pages go back once the thread has nothing more to load.
    loader.load (request ("parse", 0), answers.callback());
    loader.load (request ("next", 1), answers.callback());
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("parse") && answers.has ("next"); }));
    ASSERT_TRUE (test::waitUntil ([&] { return systemmemory::freePageReleases() > releases; }));

    EXPECT_LT (anonymousBytes() - before, std::int64_t (32) << 20);
}

// Giving pages back takes milliseconds: loads that wait behind one another
// (the layers of a preset switch) are not delayed by it, and it runs once
// the last of them is answered.
TEST_F (InstrumentLoaderThread, FreePagesGoBackWhenNoLoadWaits)
{
    fake.hold ("first");
    loader->load (request ("first", 0), answers.callback());
    ASSERT_TRUE (fake.waitForStart ("first"));

    const auto releases = systemmemory::freePageReleases();
    loader->load (request ("second", 1), answers.callback());
    loader->load (request ("third", 2), answers.callback());
    fake.release ("first");

    // The first two loads ran while others waited: any release of theirs
    // came before the third's answer.
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("third"); }));
    ASSERT_TRUE (test::waitUntil ([&] { return systemmemory::freePageReleases() > releases; }));
    EXPECT_TRUE (answers.has ("first") && answers.has ("second"));
    EXPECT_EQ (systemmemory::freePageReleases() - releases, 1);
}
