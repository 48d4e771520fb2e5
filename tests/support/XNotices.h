#pragma once

namespace kzr::test
{
// Runs the message loop until the toolkit has handled every event the X
// server sent it up to this call. The toolkit reads its X events only when its
// connection has new bytes, and each question it asks the server takes in the
// events that came before the answer, which then wait unseen until something
// else arrives: a window's notice that it has the system's focus, read as the
// focus was given, could come after the next action, and give the focus to
// the window's first control if nothing had it by then. True once they were
// handled (at once without a display); false when the timeout, only a guard
// against a hang, passed first.
bool handleXNotices (int timeoutMs = 20000);

// Returns once the X server has handled every request the toolkit sent it
// (at once without a display); handles none of the events that come back.
void syncToolkitRequests();
} // namespace kzr::test
