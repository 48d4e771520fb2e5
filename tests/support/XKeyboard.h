#pragma once

#include <memory>

namespace kzr::test
{
// Real keys through the X server (its test extension), as a keyboard makes
// them: the server's auto-repeat acts on them, and the toolkit reads them from
// its own connection. Opens a connection of its own to $DISPLAY.
class XKeyboard
{
public:
    XKeyboard();
    // Lets go of a key still down and puts the auto-repeat settings back.
    ~XKeyboard();

    bool isOpen() const;

    // The key of a printable ASCII character ('a', ';'), pressed or let go.
    void press (char key);
    void release (char key);
    // A key named as X names it ("Escape", "Tab"), pressed and let go.
    void tap (const char* keyName);
    // The same while a modifier named as X names it ("Shift_L") is held.
    void tapWith (const char* modifierName, const char* keyName);

    // Auto-repeat on, a held key repeating after delayMs every intervalMs.
    bool repeatEvery (int delayMs, int intervalMs);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace kzr::test
