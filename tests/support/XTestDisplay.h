#pragma once

#include <X11/Xlib.h>

namespace kzr::test
{
// A connection of its own to $DISPLAY whose server has the test extension
// (fake keys and pointer), or null.
Display* openTestExtensionDisplay();
} // namespace kzr::test
