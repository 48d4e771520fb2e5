/*
 * Fakes key events for tests through the X server's test extension, on a display connection of its
 * own. XSync follows the events of each call, so they have reached the server before it returns.
 * The Connection remembers the last pressed key and the auto-repeat settings read on the first
 * repeatEvery call. The destructor uses them to let go of that key and put those settings back
 * before it closes the display.
 */
#include "support/XKeyboard.h"

#include "support/XTestDisplay.h"

#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace kzr::test
{
struct XKeyboard::Connection
{
    Display* display = nullptr;
    unsigned int delay = 0, interval = 0;
    // repeatSaved is set only when the original rate could be read; without it the destructor
    // leaves auto-repeat as it is.
    bool repeatSaved = false;
    bool repeatWasOn = false;
    // Only one held key is remembered: a later press replaces it.
    KeyCode held = 0;
};

namespace
{
    // A printable ASCII character is its own keysym (";" is "semicolon").
    KeyCode codeOf (Display* display, char key)
    {
        // Going through unsigned char keeps characters above 127 from turning into negative
        // keysyms.
        return XKeysymToKeycode (display, static_cast<KeySym> (static_cast<unsigned char> (key)));
    }
} // namespace

XKeyboard::XKeyboard()
    : connection (std::make_unique<Connection>())
{
    connection->display = openTestExtensionDisplay();
}

XKeyboard::~XKeyboard()
{
    auto* display = connection->display;

    // Without a display (isOpen false) there is no connection to send events on, so the destructor
    // does nothing.
    if (display == nullptr)
        return;

    if (connection->held != 0)
        XTestFakeKeyEvent (display, connection->held, False, CurrentTime);

    if (connection->repeatSaved)
    {
        XkbSetAutoRepeatRate (display, XkbUseCoreKbd, connection->delay, connection->interval);

        // Auto-repeat is switched off again only if it was off when the settings were saved.
        if (!connection->repeatWasOn)
            XAutoRepeatOff (display);
    }

    XSync (display, False);
    XCloseDisplay (display);
}

bool XKeyboard::isOpen() const
{
    return connection->display != nullptr;
}

void XKeyboard::press (char key)
{
    connection->held = codeOf (connection->display, key);
    XTestFakeKeyEvent (connection->display, connection->held, True, CurrentTime);
    XSync (connection->display, False);
}

void XKeyboard::release (char key)
{
    XTestFakeKeyEvent (connection->display, codeOf (connection->display, key), False, CurrentTime);
    connection->held = 0;
    XSync (connection->display, False);
}

void XKeyboard::tap (const char* keyName)
{
    const auto code = XKeysymToKeycode (connection->display, XStringToKeysym (keyName));
    XTestFakeKeyEvent (connection->display, code, True, CurrentTime);
    XTestFakeKeyEvent (connection->display, code, False, CurrentTime);
    XSync (connection->display, False);
}

void XKeyboard::tapWith (const char* modifierName, const char* keyName)
{
    const auto modifier = XKeysymToKeycode (connection->display, XStringToKeysym (modifierName));
    XTestFakeKeyEvent (connection->display, modifier, True, CurrentTime);
    tap (keyName);
    XTestFakeKeyEvent (connection->display, modifier, False, CurrentTime);
    XSync (connection->display, False);
}

bool XKeyboard::repeatEvery (int delayMs, int intervalMs)
{
    auto* display = connection->display;

    // The original settings are read only until a read succeeds, so later calls do not overwrite
    // what the destructor restores.
    if (!connection->repeatSaved)
    {
        XKeyboardState state{};
        XGetKeyboardControl (display, &state);
        connection->repeatWasOn = state.global_auto_repeat == AutoRepeatModeOn;
        connection->repeatSaved =
            XkbGetAutoRepeatRate (display, XkbUseCoreKbd, &connection->delay, &connection->interval) == True;
    }

    XAutoRepeatOn (display);
    const auto set = XkbSetAutoRepeatRate (display, XkbUseCoreKbd, (unsigned) delayMs, (unsigned) intervalMs);
    XSync (display, False);
    return set == True;
}
} // namespace kzr::test
