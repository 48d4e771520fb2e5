#include "support/XMouse.h"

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
    int event = 0, error = 0, major = 0, minor = 0;
    connection->display = XOpenDisplay (nullptr);

    if (connection->display != nullptr && !XTestQueryExtension (connection->display, &event, &error, &major, &minor))
    {
        XCloseDisplay (connection->display);
        connection->display = nullptr;
    }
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
    XTestFakeMotionEvent (connection->display, -1, x, y, CurrentTime);
    XSync (connection->display, False);
}

void XMouse::press (int button)
{
    connection->held = (unsigned) button;
    XTestFakeButtonEvent (connection->display, (unsigned) button, True, CurrentTime);
    XSync (connection->display, False);
}

void XMouse::release (int button)
{
    XTestFakeButtonEvent (connection->display, (unsigned) button, False, CurrentTime);
    connection->held = 0;
    XSync (connection->display, False);
}
} // namespace kzr::test
