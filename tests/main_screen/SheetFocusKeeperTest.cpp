#include "main_screen/OverlayPanel.h"
#include "support/Display.h"
#include "support/WaitUntil.h"
#include "support/XNotices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kzr;

namespace
{
// A sheet on the display whose content holds, left to right, the buttons A,
// then B and C inside a group, then D.
struct SheetOnDisplay
{
    SheetOnDisplay()
        : frame ("PADS", content)
    {
        a.setButtonText ("A");
        b.setButtonText ("B");
        c.setButtonText ("C");
        d.setButtonText ("D");
        content.addAndMakeVisible (a);
        content.addAndMakeVisible (group);
        group.addAndMakeVisible (b);
        group.addAndMakeVisible (c);
        content.addAndMakeVisible (d);

        window.setSize (800, 600);
        window.addChildComponent (frame);
        frame.setBounds (window.getLocalBounds());
        content.setBounds (0, 0, 700, 100);
        a.setBounds (0, 0, 100, 30);
        group.setBounds (150, 0, 300, 30);
        b.setBounds (0, 0, 100, 30);
        c.setBounds (150, 0, 100, 30);
        d.setBounds (500, 0, 100, 30);
        window.addToDesktop (0);
        window.setVisible (true);
        frame.setVisible (true);
    }

    ~SheetOnDisplay() { window.removeFromDesktop(); }

    juce::Component window;
    juce::Component content;
    juce::Component group;
    juce::TextButton a, b, c, d;
    OverlayPanel frame;
};
} // namespace

// A sheet's focused control that is disabled or hidden (itself or its group)
// hands the focus to the next control of the sheet that can take it, from the
// last back to the first, or to the frame when none is left; Escape keeps
// reaching the frame. Before, a disabled control dropped the focus to
// nothing and a hidden one gave it to the first control of its group. The
// focus stays where it is when another control took it first, or when it
// only left for a moment (an alert answered, another program). The same
// holds when the control took the focus and went before the toolkit's
// notice of the focus came (its notices come later, merged): before, a
// control disabled that way left the focus with nothing, and one hidden
// that way gave it to the first control of its group.
TEST (SheetFocusKeeperOnDisplay, AFocusedControlThatGoesHandsTheFocusToTheNext)
{
    KZR_NEEDS_DISPLAY();

    using S = SheetOnDisplay;
    using Pick = juce::Component* (*) (S&);
    struct Case
    {
        const char* what;
        Pick focused;
        void (*act) (S&);
        Pick expected;
        void (*before) (S&) = nullptr; // before the sheet hears of the focus
    };
    const Pick close = [] (S& s) -> juce::Component* { return &s.frame.closeButton; };
    const Pick b = [] (S& s) -> juce::Component* { return &s.b; };
    const Pick c = [] (S& s) -> juce::Component* { return &s.c; };
    const Pick d = [] (S& s) -> juce::Component* { return &s.d; };
    const Pick frame = [] (S& s) -> juce::Component* { return &s.frame; };
    const Pick nothing = [] (S&) -> juce::Component* { return nullptr; };

    const Case cases[] = {
        {"B disabled", b, [] (S& s) { s.b.setEnabled (false); }, c},
        {"B hidden", b, [] (S& s) { s.b.setVisible (false); }, c},
        {"C hidden", c, [] (S& s) { s.c.setVisible (false); }, d},
        {"B's group disabled", b, [] (S& s) { s.group.setEnabled (false); }, d},
        {"B's group hidden", b, [] (S& s) { s.group.setVisible (false); }, d},
        {"D, the last, disabled", d, [] (S& s) { s.d.setEnabled (false); }, close}, // the sheet's first
        {"every control disabled", b, [] (S& s) { s.content.setEnabled (false); }, frame},
        {"C took the focus before B was hidden", b,
         [] (S& s)
         {
             s.c.grabKeyboardFocus();
             s.b.setVisible (false);
         },
         c},
        {"the focus dropped while B can still take it", b, [] (S&) { juce::Component::unfocusAllComponents(); },
         nothing},
        {"C took the focus and was disabled before the sheet heard of it", b,
         [] (S& s)
         {
             s.c.grabKeyboardFocus();
             s.c.setEnabled (false);
         },
         d},
        {"C, disabled when the sheet last heard, enabled, focused and hidden before it heard again", b,
         [] (S& s)
         {
             s.c.setEnabled (true);
             s.c.grabKeyboardFocus();
             s.c.setVisible (false);
         },
         d, [] (S& s) { s.c.setEnabled (false); }},
    };

    for (const auto& one : cases)
    {
        SCOPED_TRACE (one.what);
        SheetOnDisplay s;
        if (one.before != nullptr)
            one.before (s);
        auto* first = one.focused (s);
        first->grabKeyboardFocus();
        ASSERT_TRUE (first->hasKeyboardFocus (false));
        // The window hears from the server that it has the system's focus
        // (heard later, with nothing focused, it would focus the frame), and
        // the sheet where the focus is.
        ASSERT_TRUE (test::handleXNotices());
        ASSERT_TRUE (test::drainMessages());

        one.act (s); // with no message handled in between
        ASSERT_TRUE (test::drainMessages());
        ASSERT_TRUE (test::handleXNotices()); // all the server said of it
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), one.expected (s));
    }
}
