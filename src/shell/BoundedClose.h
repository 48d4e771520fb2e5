#pragma once

#include <functional>

namespace kzr::boundedclose
{
// Runs a close on a thread of its own and waits for it at most waitMs: true
// when it ended in time. One that did not (a sound server that stopped
// answering never lets its client's close return) is left running on its
// thread, with whatever its function holds, so a quit goes on without it.
bool run (std::function<void()> close, int waitMs);
} // namespace kzr::boundedclose
