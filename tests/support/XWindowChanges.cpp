/*
 * Records what the X server does to the root window's children, as a window manager hears it. The
 * constructor opens its own connection and selects substructure notices on the root. taken()
 * syncs, then drains every queued event and keeps the create, map, unmap and destroy ones in the
 * order they arrived. A failed open leaves the object closed, and taken() then returns nothing.
 */
#include "support/XWindowChanges.h"

#include <X11/Xlib.h>

namespace kzr::test
{
struct XWindowChanges::Connection
{
    Display* display = nullptr;
};

XWindowChanges::XWindowChanges()
    : connection (std::make_unique<Connection>())
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    // Heard from here on: the selection is in force once the server answers.
    XSync (display, False);
    // Set only after the sync, so isOpen() is never true before the selection is in force.
    connection->display = display;
}

XWindowChanges::~XWindowChanges()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool XWindowChanges::isOpen() const
{
    return connection->display != nullptr;
}

std::vector<XWindowChanges::Change> XWindowChanges::taken()
{
    std::vector<Change> changes;
    auto* display = connection->display;

    if (display == nullptr)
        return changes;

    // The answer comes after every event of the requests handled before it.
    XSync (display, False);

    // XPending reads in what the sync brought; the loop ends once the queue is empty.
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);

        switch (event.type)
        {
            case CreateNotify:
                changes.push_back ({"create", event.xcreatewindow.window});
                break;
            case MapNotify:
                changes.push_back ({"map", event.xmap.window});
                break;
            case UnmapNotify:
                changes.push_back ({"unmap", event.xunmap.window});
                break;
            case DestroyNotify:
                changes.push_back ({"destroy", event.xdestroywindow.window});
                break;
            // Other notices on the root's children, such as configure or reparent ones, are
            // dropped.
            default:
                break;
        }
    }

    return changes;
}

} // namespace kzr::test
