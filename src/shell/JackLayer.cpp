/*
 * The message-thread side of the layer. Requests go into the shared Core under its lock and wake
 * the worker thread, and reads copy what that thread published under publishLock. The worker's
 * posts reach handleAsyncUpdate, which flushes queued log lines and tells listeners. A 250 ms
 * timer drops ports nobody asked for again and reports a stall's start and end. The Core is shared
 * with the detached thread, so a close that never returns still has what it uses.
 */
#include "shell/JackLayer.h"

#include "shell/JackLayerCore.h"

#include <chrono>
#include <thread>

namespace kzr
{
JackLayer::JackLayer (Options optionsToUse)
    : options (std::move (optionsToUse))
    , core (std::make_shared<Core> (options))
{
    // Set before the thread starts, so its first publish can already reach this updater.
    core->waker = this;
    std::thread ([c = core] { jacklayer::run (c); }).detach();
    startTimer (250);
}

JackLayer::~JackLayer()
{
    stopTimer();
    // Detaches the renderer and waits out a running cycle, so no process callback renders into a
    // device that is about to go.
    setRenderer (nullptr);

    {
        const std::lock_guard<std::mutex> hold (core->publishLock);
        // Cleared under publishLock, the lock post() holds, so once this returns the thread can no
        // longer trigger this updater.
        core->waker = nullptr;
    }

    cancelPendingUpdate();

    {
        const std::lock_guard<std::mutex> hold (core->lock);
        core->quit = true;
    }

    core->wake.notify_all();

    // The thread closes the client; a close that does not return within the
    // bound goes on alone, holding the shared part.
    const auto deadline = jacklayer::nowMs() + static_cast<std::uint32_t> (options.boundMs);

    // A signed difference keeps the wait right across the 32-bit millisecond counter's wrap. For
    // example, now 0xFFFFFFFE plus a bound of 3000 gives a deadline of 2998, and deadline minus
    // now is still 3000 > 0.
    while (!core->finished.load() && juce::int32 (deadline - jacklayer::nowMs()) > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

void JackLayer::want (const Wanted& wanted)
{
    {
        const std::lock_guard<std::mutex> hold (core->lock);
        // Every call is counted, even an unchanged one, so the timer can tell that a device asked
        // again after wantNothingUnlessAsked.
        ++core->asks;

        // An unchanged request neither wakes the thread nor bumps requests, so followsRequests
        // keeps its answer.
        if (core->wanted == wanted)
            return;

        core->wanted = wanted;
        core->wantedChanged = true;
        ++core->requests;
    }

    core->wake.notify_all();
}

void JackLayer::wantNothingUnlessAsked()
{
    const std::lock_guard<std::mutex> hold (core->lock);
    nothingAfter = core->asks;
}

void JackLayer::reopen()
{
    {
        const std::lock_guard<std::mutex> hold (core->lock);
        core->reopenAsked = true;
    }

    core->wake.notify_all();
}

JackLayer::Graph JackLayer::graph() const
{
    const std::lock_guard<std::mutex> hold (core->publishLock);
    return core->published;
}

bool JackLayer::waitForFirstTry (int timeoutMs) const
{
    return core->firstTry.wait (timeoutMs);
}

bool JackLayer::followsRequests() const
{
    std::uint64_t requests = 0;

    {
        const std::lock_guard<std::mutex> hold (core->lock);
        requests = core->requests;
    }

    // applied is the requests count the thread took before its last step. It equals this only once
    // that pass has applied the latest request and published.
    return graph().applied == requests;
}

std::uint64_t JackLayer::cycles() const
{
    return core->cycleCount.load();
}

void JackLayer::setRenderer (Renderer* renderer)
{
    core->renderer = renderer;
    // Waits at most about one second, 2000 sleeps of 0.5 ms, for a cycle inside to leave.
    core->waitOutsideCycle();
}

int JackLayer::xruns() const
{
    return core->xrunCount.load();
}

int JackLayer::clientsOpen()
{
    return jacklayer::openClients().load();
}

void JackLayer::handleAsyncUpdate()
{
    std::vector<juce::String> lines;

    {
        const std::lock_guard<std::mutex> hold (core->publishLock);
        // Swapped out under the lock so the logging runs without holding it.
        lines.swap (core->lines);
    }

    for (const auto& line : lines)
        juce::Logger::writeToLog (line);

    sendSynchronousChangeMessage();
}

void JackLayer::timerCallback()
{
    // A device went and none asked for ports since: they go too.
    if (nothingAfter.has_value())
    {
        std::uint64_t asks = 0;

        {
            const std::lock_guard<std::mutex> hold (core->lock);
            asks = core->asks;
        }

        // Equal counts mean no want() came since the device went, so all ports go. Any ask in
        // between keeps what it asked. The mark is reset either way, so each going is judged once.
        if (asks == *nothingAfter)
            want ({});

        nothingAfter.reset();
    }

    const char* call = core->waitingIn.load();
    // Unsigned subtraction gives the elapsed time right across the counter's wrap. A stall is a
    // call still inside after more than boundMs.
    const bool waits = call != nullptr &&
                       jacklayer::nowMs() - core->waitingSince.load() > static_cast<std::uint32_t> (options.boundMs);

    // Only a change between stalled and not is logged and broadcast.
    if (waits == stallSaid)
        return;

    stallSaid = waits;

    if (waits)
        juce::Logger::writeToLog ("KZR audio: o JACK nao responde: " + juce::String (call) + " aguarda ha mais de " +
                                  juce::String (options.boundMs / 1000) + " s; saida parada");

    sendSynchronousChangeMessage();
}
} // namespace kzr
