/*
 * Mimics a window manager's minimise and restore from a throwaway connection. It writes WM_STATE
 * with the state and no icon window, then unmaps or maps the window. It syncs so the server has
 * handled both before the connection closes.
 */
#include "support/XWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kzr::test
{
bool setMinimised (unsigned long window, bool minimised)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto state = XInternAtom (display, "WM_STATE", False);
    const long value[2] = {minimised ? IconicState : NormalState, None};
    XChangeProperty (display, window, state, state, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (value),
                     2);

    if (minimised)
        XUnmapWindow (display, window);
    else
        XMapWindow (display, window);

    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace kzr::test
