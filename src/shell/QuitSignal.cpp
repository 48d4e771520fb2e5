/*
 * Installs one handler for SIGTERM, SIGINT and SIGHUP that only raises an atomic flag, and starts
 * a 100 ms message-thread timer that acts on the flag. The destructor stops the timer and puts
 * back the saved handlers.
 */
#include "shell/QuitSignal.h"

#include <atomic>
#include <csignal>

namespace kzr
{
namespace
{
    constexpr int pollIntervalMs = 100;
    // SIGHUP: the terminal the program was started from was closed.
    constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

    std::atomic<int> quitRequested{0};
    static_assert (std::atomic<int>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

    struct sigaction previousActions[std::size (handledSignals)];

    extern "C" void onQuitSignal (int)
    {
        quitRequested.store (1);
    }
} // namespace

QuitSignal::QuitSignal (std::function<void()> callback)
    : onQuit (std::move (callback))
{
    // Drops a flag left by an earlier object, so only signals from now on lead to a quit.
    quitRequested.store (0);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);

    for (size_t i = 0; i < std::size (handledSignals); ++i)
        sigaction (handledSignals[i], &action, &previousActions[i]);

    startTimer (pollIntervalMs);
}

QuitSignal::~QuitSignal()
{
    stopTimer();

    for (size_t i = 0; i < std::size (handledSignals); ++i)
        sigaction (handledSignals[i], &previousActions[i], nullptr);
}

void QuitSignal::timerCallback()
{
    // Reading and clearing in one step means several signals between two ticks give a single call.
    if (quitRequested.exchange (0) != 0 && onQuit)
        onQuit();
}
} // namespace kzr
