#pragma once

#include "instruments/InstrumentCache.h"
#include "instruments/Limits.h"
#include "instruments/LoadTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace kzr
{
// Loads instruments on its own thread ("KZR Instrument Loader"), one at a
// time in arrival order, and keeps recently loaded ones in a cache. A newer
// request for a layer supersedes older ones: waiting ones are answered
// `cancelled` at once, a running one is told to stop and its result is
// dropped on the loader thread. Answers arrive on the message thread.
class InstrumentLoader : private juce::Thread
{
public:
    using Callback = std::function<void (const LoadResult&)>;
    using StopCheck = std::function<bool()>;
    // One complete load; asks `shouldStop` in its long loops and gives up
    // with `cancelled` when it says yes.
    using LoadFunction = std::function<LoadResult (const LoadRequest&, const StopCheck& shouldStop)>;

    // Loads through SoundFontLoader::load; the cache budget follows the
    // physical memory. The thread does not run until start().
    InstrumentLoader();

    // The same with another load step (tests, benchmarks).
    explicit InstrumentLoader (LoadFunction loadFunction);

    // Tells a running load to stop, answers every waiting request
    // `cancelled` and waits for the thread. Answers still on their way to the
    // message thread are never delivered. Message thread.
    ~InstrumentLoader() override;

    // Starts the thread at normal priority. Message thread, once.
    void start();

    // Answers from the cache or queues a load. The callback is called once on
    // the message thread, or synchronously with `cancelled` inside a later
    // load() or cancelAll() while the request still waits. A request that was
    // superseded or cancelled after its load started is never answered.
    // Message thread.
    void load (const LoadRequest& request, Callback callback);

    // Answers every waiting request `cancelled` and makes a running load stop
    // without answering. Message thread.
    void cancelAll();

    // Supersedes every request of one layer: waiting ones are answered
    // `cancelled` at once, a running one stops without answering, and an
    // answer already on its way is dropped. Message thread.
    void cancelLayer (int layer);

    // Message thread.
    const InstrumentCache& getCache() const { return cache; }
    // Message thread: see InstrumentCache::setOutsideBytes.
    void setOutsideBytes (std::function<std::int64_t()> source) { cache.setOutsideBytes (std::move (source)); }

private:
    struct Job
    {
        LoadRequest request;
        Callback callback;
        std::uint64_t generation = 0;
    };

    void run() override;
    void process (Job job);
    // Posts the answer; on arrival it is dropped when the loader is gone or
    // the request was overtaken. Fresh loads are cached then.
    void deliver (const Job& job, LoadResult result, bool cacheIt);
    // Reads ahead the start of every mapped sample. Loader thread.
    static void warmUp (const Instrument& instrument);
    // How a load ended, for its log line: its answer goes out, or it was
    // overtaken by a newer request for its layer, or cancelled otherwise
    // (cancelLayer, cancelAll, shut-down).
    enum class Outcome
    {
        answered,
        replaced,
        cancelled
    };
    void logLoad (const LoadRequest& request, double elapsedMs, const LoadResult& result, Outcome outcome) const;

    std::uint64_t issueGeneration (int layer);
    // The same for a request of its own, which marks every older one replaced.
    std::uint64_t issueRequestGeneration (int layer);
    bool isCurrent (int layer, std::uint64_t jobGeneration) const;
    static size_t slotFor (int layer);
    static void answerCancelled (const Job& job);

    const LoadFunction loadFunction;
    InstrumentCache cache;
    juce::CriticalSection queueLock;
    std::deque<Job> queue;
    std::array<std::atomic<std::uint64_t>, limits::loaderGenerationSlots> generation{};
    // Per layer, the generation of its latest request (not of a cancel).
    std::array<std::atomic<std::uint64_t>, limits::loaderGenerationSlots> lastRequest{};
    std::atomic<std::uint64_t> sequence{0};
    std::shared_ptr<std::atomic<bool>> alive;

    JUCE_DECLARE_NON_COPYABLE (InstrumentLoader)
};
} // namespace kzr
