#pragma once

#include <memory>

namespace kzr::test
{
// A real mouse through the X server (its test extension): the server sends
// the moves and presses to the window under the pointer, and the toolkit reads
// them from its own connection. Opens a connection of its own to $DISPLAY.
// Each call returns once the server has handled it.
class XMouse
{
public:
    XMouse();
    // Lets go of a button still down.
    ~XMouse();

    bool isOpen() const;

    // Screen coordinates.
    void moveTo (int x, int y);
    void press (int button = 1);
    void release (int button = 1);
    // Press and release sent together: the toolkit reads both at once.
    void click (int button = 1);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace kzr::test
