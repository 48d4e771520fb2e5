// The toolkit's X declarations (its window system and display) come only with
// the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "shell/WindowState.h"

namespace kzr::windowstate
{
namespace
{
    // On Linux this asks the X server for the window's WM_STATE property directly; on other
    // platforms it takes the peer's own answer. It answers false whenever no display is open, the
    // atom doesn't exist or the property can't be read, so doubt counts as visible.
    bool isMinimised (juce::ComponentPeer& peer)
    {
#if JUCE_LINUX
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return false;

        // The toolkit's X lock is held around every Xlib call below, since the display connection
        // is the same one the toolkit itself uses.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Made by the first window manager that ran; none yet: nothing is minimised.
        const auto state = XInternAtom (display, "WM_STATE", True);

        if (state == None)
            return false;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle()));
        // Requests at most two 32-bit items of WM_STATE, typed as WM_STATE itself, without
        // deleting the property; the first item is the window's state.
        const bool read = XGetWindowProperty (display, window, state, 0, 2, False, state, &type, &format, &count,
                                              &remaining, &data) == Success;
        // Each condition must hold: a failed read, an empty reply, another type or format, or a
        // state other than IconicState all count as not minimised.
        const bool iconic = read && data != nullptr && type == state && format == 32 && count >= 1 &&
                            reinterpret_cast<const long*> (data)[0] == IconicState;

        // Whatever Xlib returned is freed on every path, including replies that didn't count as
        // iconic.
        if (data != nullptr)
            XFree (data);

        return iconic;
#else
        return peer.isMinimised();
#endif
    }
} // namespace

bool canBeSeen (const juce::Component& c)
{
    if (!c.isShowing())
        return false;

    auto* peer = c.getPeer();
    // A showing component with no peer counts as visible; one with a peer is visible unless its
    // window is minimised.
    return peer == nullptr || !isMinimised (*peer);
}
} // namespace kzr::windowstate
