#pragma once

#include <functional>

// libjack holds a lock of its whole library through a client's close, and an
// open meanwhile waits for it; so does the clean-up of an ended client, which
// waits for that client's notice thread. These count what would make an open
// wait, for every JACK client of the process: the toolkit's JACK device (as
// our toolkit patch builds it, which defines them; cmake/patches/) and the
// program's own graph client. No client is opened while an open would wait,
// so the message thread never waits on that lock.
namespace juce
{
// A close started by jackCloseAside still runs, or a libjack thread that heard
// its server end still lives.
bool jackOpenWouldWait() noexcept;
// Runs the close on a thread of its own, counted until it returns; nobody
// waits for it.
void jackCloseAside (std::function<void()> close);
// Called on a libjack thread that heard its server end (its cancel held off
// for good): counted until the thread ends.
void jackThreadTellsAfterEnd() noexcept;
// A libjack thread's cancel (asynchronous, at any instruction) held off:
// disabled and deferred, the old state and type given back for the restore.
// A cancel that lands inside either call unwinds on into libjack's thread.
void holdJackThreadCancel (int& oldState, int& oldType);
void restoreJackThreadCancel (int oldState, int oldType);
} // namespace juce
