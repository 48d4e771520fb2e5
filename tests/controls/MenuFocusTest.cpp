#include "controls/MenuFocus.h"
#include "controls/KzrLookAndFeel.h"
#include "support/Display.h"
#include "support/WaitUntil.h"
#include "support/XNotices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kzr;

// On Linux a press on a menu's own window takes the system's focus, and the
// window below drops its focused component: the component that had the focus
// gets it back once the menu is gone, unless something else has taken it.
// Focus needs a window on a display (CTest runs this suite under Xvfb).
TEST (MenuFocusOnDisplay, TheFocusGoesBackOnlyWhereNothingElseTookIt)
{
    KZR_NEEDS_DISPLAY();

    KzrLookAndFeel look;
    juce::Component window;
    window.setLookAndFeel (&look);
    juce::Component keys, other;
    for (auto* c : {&keys, &other})
    {
        c->setWantsKeyboardFocus (true);
        window.addAndMakeVisible (c);
    }
    window.setSize (400, 300);
    keys.setBounds (0, 0, 200, 300);
    other.setBounds (200, 0, 200, 300);
    window.addToDesktop (0);
    window.setVisible (true);

    struct Case
    {
        const char* what;
        bool realMenu; // a popup menu drawn by the look, else a bare window
        std::function<void()> whileOpen;
        bool keysGetItBack;
    };
    juce::Component blocker;
    window.addChildComponent (blocker);
    const Case cases[] = {
        {"the list's window took the focus", false, [] {}, true},
        {"a real menu whose window took the focus", true, [] {}, true},
        {"another component took the focus", false, [&] { other.grabKeyboardFocus(); }, false},
        {"something else is still modal", false, [&] { blocker.enterModalState (false); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        keys.grabKeyboardFocus();
        ASSERT_TRUE (keys.hasKeyboardFocus (false));
        // The window hears from the server that it has the system's focus:
        // heard later, with nothing focused, the notice would itself give
        // the keys the focus.
        ASSERT_TRUE (test::handleXNotices());
        ASSERT_TRUE (juce::Process::isForegroundProcess());

        std::unique_ptr<juce::Component> bare;
        if (c.realMenu)
        {
            juce::PopupMenu menu;
            menu.addItem (1, "Todos");
            menu.setLookAndFeel (&look);
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&keys));
            ASSERT_TRUE (test::waitUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
        }
        else
        {
            bare = std::make_unique<juce::Component>();
            menufocus::giveBackWhenClosed (*bare);
        }

        // What a press on the list does to the window below.
        juce::Component::unfocusAllComponents();
        c.whileOpen();

        if (c.realMenu)
            juce::PopupMenu::dismissAllActiveMenus();
        bare.reset();
        ASSERT_TRUE (test::waitUntil (
            [&]
            {
                auto* modal = juce::Component::getCurrentlyModalComponent();
                return modal == nullptr || modal == &blocker;
            }));
        ASSERT_TRUE (test::drainMessages());
        ASSERT_TRUE (test::handleXNotices()); // all the server said of the menu's window
        EXPECT_EQ (keys.hasKeyboardFocus (false), c.keysGetItBack);
        if (blocker.isCurrentlyModal())
            blocker.exitModalState (0);
        ASSERT_TRUE (test::drainMessages());
    }

    // Nothing had the focus as the menu opened: nothing to give back.
    juce::Component::unfocusAllComponents();
    auto bare = std::make_unique<juce::Component>();
    menufocus::giveBackWhenClosed (*bare);
    bare.reset();
    ASSERT_TRUE (test::drainMessages());
    ASSERT_TRUE (test::handleXNotices());
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}
