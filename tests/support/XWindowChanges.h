#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kzr::test
{
// What the X server did to the screen's top-level windows from this object's
// start on, as a window manager hears it: each made, mapped, unmapped and
// destroyed. Opens a connection of its own to $DISPLAY.
class XWindowChanges
{
public:
    struct Change
    {
        std::string what; // "create", "map", "unmap" or "destroy"
        unsigned long window = 0;

        bool operator== (const Change& other) const { return what == other.what && window == other.window; }
    };

    XWindowChanges();
    ~XWindowChanges();

    bool isOpen() const;

    // Every change the server made before this call (the requests of other
    // connections it had handled by then), since the last call.
    std::vector<Change> taken();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

inline void PrintTo (const XWindowChanges::Change& change, std::ostream* out)
{
    *out << change.what << " 0x" << std::hex << change.window << std::dec;
}
} // namespace kzr::test
