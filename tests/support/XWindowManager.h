#pragma once

namespace kzr::test
{
// What a window manager does to a top-level window when the user minimises
// it and brings it back, done from a connection of its own to $DISPLAY (a
// bare Xvfb has no window manager): the window is unmapped or mapped and its
// WM_STATE property says IconicState or NormalState. `window` is the X window
// id (`ComponentPeer::getNativeHandle`). False when the display cannot be
// reached.
bool setMinimised (unsigned long window, bool minimised);
} // namespace kzr::test
