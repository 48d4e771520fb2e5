/*
 * Opens $DISPLAY and keeps the connection only when the server answers the test-extension query;
 * otherwise it is closed and null returned.
 */
#include "support/XTestDisplay.h"

#include <X11/extensions/XTest.h>

namespace kzr::test
{
Display* openTestExtensionDisplay()
{
    int event = 0, error = 0, major = 0, minor = 0;
    auto* display = XOpenDisplay (nullptr);

    if (display != nullptr && !XTestQueryExtension (display, &event, &error, &major, &minor))
    {
        XCloseDisplay (display);
        return nullptr;
    }

    return display;
}
} // namespace kzr::test
