#pragma once

// What the JACK layer's thread, its client's callbacks and the message
// thread share; for JackLayer.cpp and JackLayerThread.cpp only.
#include "shell/JackLayer.h"
#include "shell/JackLibrary.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kzr
{
namespace jacklayer
{
    // The longest block a cycle renders; longer ones play silence.
    inline constexpr int scratchFrames = 8192;

    inline std::uint32_t nowMs()
    {
        return juce::Time::getMillisecondCounter();
    }

    // The program's clients open in the process now.
    std::atomic<int>& openClients();

    // The layer's thread: owns the client until the layer asks it to quit.
    void run (std::shared_ptr<JackLayer::Core> core);
} // namespace jacklayer

// What the layer's thread, the client's callbacks and the message thread
// share. Held by the layer and by its thread: a thread left inside a call
// that never returns keeps it.
struct JackLayer::Core
{
    explicit Core (const Options& optionsToUse)
        : options (optionsToUse)
        , lib (jack::library())
    {
    }

    const Options options;
    const jack::Library& lib;

    // Posted by the message thread and the callbacks; taken by the layer's thread.
    std::mutex lock;
    std::condition_variable wake;
    Wanted wanted;
    std::uint64_t requests = 0; // each change of what is wanted
    std::uint64_t asks = 0;     // each request, changed or not
    bool wantedChanged = false;
    bool reopenAsked = false;
    bool quit = false;
    bool noticed = false;
    std::map<juce::String, int> clientChanges, portChanges;

    // Published by the layer's thread.
    mutable std::mutex publishLock;
    Graph published;
    std::vector<juce::String> lines; // log lines for the message thread

    // The call the layer's thread waits in, and since when.
    std::atomic<const char*> waitingIn{nullptr};
    std::atomic<std::uint32_t> waitingSince{0};
    std::atomic<bool> finished{false};
    juce::WaitableEvent firstTry{true};
    std::atomic<int> reorderCount{0};

    // The audio path: read by the process callback without a lock.
    std::atomic<Renderer*> renderer{nullptr};
    std::atomic<int> inside{0};
    std::atomic<jack_port_t*> ports[maxPorts] = {};
    std::atomic<std::uint64_t> fed{0};
    std::atomic<std::uint64_t> cycleCount{0};
    std::atomic<int> xrunCount{0};
    float scratch[jacklayer::scratchFrames] = {};

    juce::AsyncUpdater* waker = nullptr; // under publishLock; null once the layer goes

    void notify()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            noticed = true;
        }
        wake.notify_all();
    }

    void post()
    {
        const std::lock_guard<std::mutex> hold (publishLock);

        if (waker != nullptr)
            waker->triggerAsyncUpdate();
    }

    void say (const juce::String& line)
    {
        {
            const std::lock_guard<std::mutex> hold (publishLock);
            lines.push_back (line);
        }
        post();
    }

    // Waits until no cycle is inside the renderer or the ports (a cycle's length).
    void waitOutsideCycle() const
    {
        for (int i = 0; i < 2000 && inside.load() != 0; ++i)
            std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    template <typename Call>
    auto timed (const char* name, Call&& call)
    {
        if (options.beforeCall)
            options.beforeCall (name);

        waitingSince = jacklayer::nowMs();
        waitingIn = name;
        auto result = call();
        waitingIn = nullptr;
        return result;
    }
};

} // namespace kzr
