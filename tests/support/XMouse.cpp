/*
 * Fakes pointer motion and button events through the X test extension on a display connection of
 * its own, syncing after each call so the server has the events on return. A button left down by
 * press is let go by the destructor before the connection closes.
 */
#include "support/XMouse.h"

#include "support/XTestDisplay.h"

#include <X11/extensions/XTest.h>
#include <X11/Xlib.h>

namespace kzr::test
{
struct XMouse::Connection
{
    Display* display = nullptr;
    unsigned int held = 0;
};

XMouse::XMouse()
    : connection (std::make_unique<Connection>())
{
    connection->display = openTestExtensionDisplay();
}

XMouse::~XMouse()
{
    if (auto* display = connection->display)
    {
        if (connection->held != 0)
            XTestFakeButtonEvent (display, connection->held, False, CurrentTime);

        XSync (display, False);
        XCloseDisplay (display);
    }
}

bool XMouse::isOpen() const
{
    return connection->display != nullptr;
}

void XMouse::moveTo (int x, int y)
{
    // Screen -1 moves the pointer on the screen it is currently on.
    XTestFakeMotionEvent (connection->display, -1, x, y, CurrentTime);
    XSync (connection->display, False);
}

void XMouse::press (int button)
{
    connection->held = (unsigned) button;
    XTestFakeButtonEvent (connection->display, (unsigned) button, True, CurrentTime);
    XSync (connection->display, False);
}

// A click leaves held as it is, since its button is up again before the call returns.
void XMouse::click (int button)
{
    XTestFakeButtonEvent (connection->display, (unsigned) button, True, CurrentTime);
    XTestFakeButtonEvent (connection->display, (unsigned) button, False, CurrentTime);
    XSync (connection->display, False);
}

void XMouse::release (int button)
{
    XTestFakeButtonEvent (connection->display, (unsigned) button, False, CurrentTime);
    connection->held = 0;
    XSync (connection->display, False);
}
} // namespace kzr::test
