#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kzr
{
// Turns SIGTERM, SIGINT and SIGHUP (a session logging out, a service manager,
// Ctrl-C in a terminal, the terminal closed) into the application's quit
// request, so that the program stops in its normal order and writes its
// library. The handler only sets a flag; a message-thread timer acts on it.
// One object per process.
class QuitSignal : private juce::Timer
{
public:
    // Message thread. onQuit runs on the message thread after a signal.
    explicit QuitSignal (std::function<void()> onQuit);
    // Message thread. Puts the previous handlers back.
    ~QuitSignal() override;

private:
    void timerCallback() override;

    std::function<void()> onQuit;

    JUCE_DECLARE_NON_COPYABLE (QuitSignal)
};
} // namespace kzr
