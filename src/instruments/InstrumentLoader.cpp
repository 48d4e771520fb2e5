#include "instruments/InstrumentLoader.h"

#include "instruments/MappedSampleWarmUp.h"
#include "instruments/SoundFontLoader.h"
#include "instruments/SystemMemory.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace kzr
{
namespace
{
    bool holdsMappedSamples (const Instrument& instrument)
    {
        return std::any_of (instrument.samples.begin(), instrument.samples.end(),
                            [] (const SampleData& s) { return s.mapped != nullptr; });
    }

    juce::String layerLabel (const LoadRequest& request, const FileReference& ref)
    {
        return "KZR load: layer=" + juce::String (request.layer + 1) + " \"" + ref.fileName + "\"";
    }
} // namespace

InstrumentLoader::InstrumentLoader()
    : InstrumentLoader (&SoundFontLoader::load)
{
}

InstrumentLoader::InstrumentLoader (LoadFunction function)
    : juce::Thread ("KZR Instrument Loader")
    , loadFunction (std::move (function))
    , cache (InstrumentCache::budgetForPhysicalBytes (systemmemory::physicalBytes()))
    , alive (std::make_shared<std::atomic<bool>> (true))
{
}

InstrumentLoader::~InstrumentLoader()
{
    alive->store (false);
    // Moves every generation on, so a running load sees it should stop.
    cancelAll();
    signalThreadShouldExit();
    notify();
    stopThread (limits::loaderStopTimeoutMs);
}

void InstrumentLoader::start()
{
    startThread (juce::Thread::Priority::normal);
}

size_t InstrumentLoader::slotFor (int layer)
{
    return static_cast<size_t> (juce::jlimit (0, limits::loaderGenerationSlots - 1, layer));
}

std::uint64_t InstrumentLoader::issueGeneration (int layer)
{
    const auto value = sequence.fetch_add (1) + 1;
    generation[slotFor (layer)].store (value);
    return value;
}

std::uint64_t InstrumentLoader::issueRequestGeneration (int layer)
{
    const auto value = issueGeneration (layer);
    lastRequest[slotFor (layer)].store (value);
    return value;
}

bool InstrumentLoader::isCurrent (int layer, std::uint64_t jobGeneration) const
{
    return generation[slotFor (layer)].load() == jobGeneration;
}

void InstrumentLoader::answerCancelled (const Job& job)
{
    if (!job.callback)
        return;

    auto result = LoadResult::forRequest (job.request);
    result.error = LoadError::cancelled;
    job.callback (result);
}

void InstrumentLoader::load (const LoadRequest& request, Callback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto ref = request.getReference();

    if (auto hit = cache.lookUp (InstrumentCache::makeKey (ref, request.presetIndex)))
    {
        Job job{request, std::move (callback), issueRequestGeneration (request.layer)};
        juce::Logger::writeToLog (layerLabel (request, ref) + " do cache");

        auto result = LoadResult::forRequest (request);
        result.instrument = std::move (hit);
        deliver (job, std::move (result), false);
        // Older requests of this layer still waiting run later; the
        // generation test drops them.
        return;
    }

    Job job{request, std::move (callback), issueRequestGeneration (request.layer)};

    {
        const juce::ScopedLock sl (queueLock);

        for (auto it = queue.begin(); it != queue.end();)
        {
            if (it->request.layer == request.layer)
            {
                answerCancelled (*it);
                it = queue.erase (it);
            }
            else
            {
                ++it;
            }
        }

        queue.push_back (std::move (job));
    }

    notify();
}

void InstrumentLoader::cancelAll()
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::deque<Job> taken;

    {
        const juce::ScopedLock sl (queueLock);
        taken.swap (queue);

        for (auto& slot : generation)
            slot.store (sequence.fetch_add (1) + 1);
    }

    for (const auto& job : taken)
        answerCancelled (job);
}

void InstrumentLoader::cancelLayer (int layer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::deque<Job> taken;

    {
        const juce::ScopedLock sl (queueLock);
        issueGeneration (layer);

        for (auto it = queue.begin(); it != queue.end();)
        {
            if (it->request.layer == layer)
            {
                taken.push_back (std::move (*it));
                it = queue.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    for (const auto& job : taken)
        answerCancelled (job);
}

void InstrumentLoader::run()
{
    while (!threadShouldExit())
    {
        std::unique_ptr<Job> job;

        {
            const juce::ScopedLock sl (queueLock);

            if (!queue.empty())
            {
                job = std::make_unique<Job> (std::move (queue.front()));
                queue.pop_front();
            }
        }

        if (job == nullptr)
        {
            wait (-1);
            continue;
        }

        process (std::move (*job));

        bool nothingWaits = false;

        {
            const juce::ScopedLock sl (queueLock);
            nothingWaits = queue.empty();
        }

        // What the loads built and no longer need (their parses, or all of
        // them when replaced or refused) is freed by now: give the pages
        // back, once no load waits, so that it never delays the next layer
        // of a preset switch.
        if (nothingWaits)
            systemmemory::releaseFreePages();
    }
}

void InstrumentLoader::process (Job job)
{
    const auto layer = job.request.layer;
    const auto jobGeneration = job.generation;

    // Shut-down and supersession both reach the running load, so that it
    // never has to be killed when the thread is stopped.
    const StopCheck shouldStop = [this, layer, jobGeneration]
    { return threadShouldExit() || !isCurrent (layer, jobGeneration); };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto result = loadFunction (job.request, shouldStop);
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

    // A superseded answer is no longer wanted: it is dropped here and its
    // instrument released on this thread, never on the audio thread.
    if (!isCurrent (layer, jobGeneration))
    {
        logLoad (job.request, elapsedMs, result,
                 lastRequest[slotFor (layer)].load() != jobGeneration ? Outcome::replaced : Outcome::cancelled);
        return;
    }

    logLoad (job.request, elapsedMs, result,
             result.error == LoadError::cancelled ? Outcome::cancelled : Outcome::answered);

    // The thread keeps its own reference while it reads ahead, after the
    // answer is on its way, so the read-ahead never delays it.
    const auto instrument = result.instrument;
    deliver (job, std::move (result), true);

    if (instrument != nullptr && instrument->mapping != nullptr)
        warmUp (*instrument);
}

void InstrumentLoader::warmUp (const Instrument& instrument)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    mappedsamples::warmUp (instrument, limits::mappedReadAheadSeconds);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    if (elapsed >= 1.0)
        juce::Logger::writeToLog ("KZR aquecimento: " + juce::String (elapsed, 1) + " ms, depois de entregar");
}

void InstrumentLoader::deliver (const Job& job, LoadResult result, bool cacheIt)
{
    juce::MessageManager::callAsync (
        [this, flag = alive, job, result = std::move (result), cacheIt]
        {
            // The loader may be gone, or a newer request for the layer may
            // have overtaken this answer on its way here.
            if (!flag->load() || !isCurrent (job.request.layer, job.generation))
                return;

            // Keyed like the lookup in load(), so plain-file requests hit too.
            if (cacheIt && result.error == LoadError::ok && result.instrument != nullptr)
                cache.insert (job.request.getReference(), job.request.presetIndex, result.instrument);

            if (job.callback)
                job.callback (result);
        });
}

void InstrumentLoader::logLoad (const LoadRequest& request, double elapsedMs, const LoadResult& result,
                                Outcome outcome) const
{
    auto line = layerLabel (request, request.getReference()) + " preset=" + juce::String (request.presetIndex) + " " +
                juce::String (elapsedMs, 1) + " ms";

    if (outcome == Outcome::replaced)
    {
        line << " (substituido)";
    }
    else if (outcome == Outcome::cancelled)
    {
        line << " (cancelado)";
    }
    else if (result.instrument == nullptr)
    {
        line << " (falhou)";
    }
    else
    {
        line << (holdsMappedSamples (*result.instrument) ? " mapeado " : " copiado ")
             << juce::String (static_cast<double> (result.instrument->ownedSampleBytes()) / 1048576.0, 1) << " MB";
    }

    juce::Logger::writeToLog (line);
}
} // namespace kzr
