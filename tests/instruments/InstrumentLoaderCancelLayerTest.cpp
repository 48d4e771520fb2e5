// Cancelling one layer's loads: waiting, running and already answered ones,
// while other layers carry on.
#include "instruments/InstrumentLoader.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace kzr;

namespace
{
// Loads named "hold" run until told to stop or released; every load reports
// when it has finished on the loader thread.
struct BlockingLoads
{
    InstrumentLoader::LoadFunction function()
    {
        return [this] (const LoadRequest& request, const InstrumentLoader::StopCheck& shouldStop)
        {
            auto result = LoadResult::forRequest (request);

            if (request.name.startsWith ("hold"))
            {
                started.signal();
                while (!release.wait (1))
                {
                    if (shouldStop())
                    {
                        result.error = LoadError::cancelled;
                        finished.signal();
                        return result;
                    }
                }
            }

            auto instrument = std::make_shared<Instrument>();
            instrument->name = request.name;
            result.instrument = instrument;
            finished.signal();
            return result;
        };
    }

    juce::WaitableEvent started, release{true}, finished;
};

struct Answers
{
    InstrumentLoader::Callback record (const juce::String& name)
    {
        return [this, name] (const LoadResult& result)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            byName[name] = result.error;
        };
    }

    bool has (const juce::String& name) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return byName.count (name) > 0;
    }

    LoadError of (const juce::String& name) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return byName.at (name);
    }

    mutable std::mutex mutex;
    std::map<juce::String, LoadError> byName;
};

LoadRequest requestFor (int layer, const juce::String& name)
{
    LoadRequest request;
    request.layer = layer;
    request.name = name;
    request.reference.path = "/nowhere/" + name + ".sf2";
    request.reference.fileName = name + ".sf2";
    return request;
}
} // namespace

class InstrumentLoaderCancelLayer : public ::testing::Test
{
protected:
    void SetUp() override { loader.start(); }

    BlockingLoads loads;
    Answers answers;
    InstrumentLoader loader{loads.function()};
};

TEST_F (InstrumentLoaderCancelLayer, WaitingAndRunningLoadsOfTheLayerAreCancelledOthersContinue)
{

    loader.load (requestFor (5, "hold-other"), answers.record ("hold-other"));
    ASSERT_TRUE (loads.started.wait (10000));
    loader.load (requestFor (0, "waiting"), answers.record ("waiting"));
    loader.load (requestFor (1, "neighbour"), answers.record ("neighbour"));

    // The waiting one answers at once, on this thread.
    loader.cancelLayer (0);
    ASSERT_TRUE (answers.has ("waiting"));
    EXPECT_EQ (answers.of ("waiting"), LoadError::cancelled);

    loads.release.signal();
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("hold-other") && answers.has ("neighbour"); }));
    EXPECT_EQ (answers.of ("hold-other"), LoadError::ok);
    EXPECT_EQ (answers.of ("neighbour"), LoadError::ok);
    loads.release.reset();

    // A running load is told to stop and never answers; the layer loads
    // normally afterwards.
    loader.load (requestFor (2, "hold-running"), answers.record ("hold-running"));
    ASSERT_TRUE (loads.started.wait (10000));
    loader.cancelLayer (2);
    loader.load (requestFor (2, "after"), answers.record ("after"));
    ASSERT_TRUE (test::waitUntil ([&] { return answers.has ("after"); }));
    EXPECT_TRUE (test::drainMessages());
    EXPECT_FALSE (answers.has ("hold-running"));
    EXPECT_EQ (answers.of ("after"), LoadError::ok);
}

TEST_F (InstrumentLoaderCancelLayer, AnAnswerAlreadyOnItsWayIsDropped)
{

    loader.load (requestFor (3, "posted"), answers.record ("posted"));
    // Finished on the loader thread; its answer now waits in the message queue.
    ASSERT_TRUE (loads.finished.wait (10000));
    loader.cancelLayer (3);

    EXPECT_TRUE (test::drainMessages());
    EXPECT_FALSE (answers.has ("posted"));

    // Nothing was cached from the dropped answer.
    EXPECT_TRUE (loader.getCache().getEntries().empty());
}
