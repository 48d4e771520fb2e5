#include "controls/LongPressDetector.h"
#include "controls/IconButton.h"
#include "controls/Theme.h"
#include "MouseEvents.h"
#include "support/Scoped.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kzr;

namespace
{
// The detector's time, moved by the test; its timer is fired by hand, so a
// hold lasts exactly as long as the test says, whatever the machine's speed.
struct HoldClock
{
    explicit HoldClock (LongPressDetector& d)
        : detector (d)
    {
        detector.clock = [this] { return now; };
    }

    // Moves the time on, then fires a pending press's timer as the toolkit would.
    void advance (double ms)
    {
        now += ms;
        if (detector.isPressPending())
            detector.timerCallback();
    }

    LongPressDetector& detector;
    double now = 1000.0;
};

// A component with a detector that records what it reports.
struct PressRig
{
    PressRig()
    {
        target.setBounds (100, 50, 80, 40); // screen position = bounds origin (no parent)
        target.addMouseListener (&detector, false);
    }
    ~PressRig() { target.removeMouseListener (&detector); }

    // Long enough for any pending long press to fire.
    void holdPastTheHoldTime() { clock.advance (800.0); }

    juce::Component target;
    std::vector<juce::Point<int>> fired;
    LongPressDetector detector{[this] (juce::Point<int> p) { fired.push_back (p); }};
    HoldClock clock{detector};
    test::MouseDriver mouse{target, detector};
};
} // namespace

TEST (LongPressDetector, HoldingFiresOnceWithTheDownPosition)
{
    PressRig rig;
    rig.mouse.down ({10, 12}, test::leftButton);
    EXPECT_TRUE (rig.fired.empty());
    EXPECT_TRUE (rig.detector.isPressPending());

    // A timer that fires early (the toolkit counts from its last tick) waits
    // out the rest of the hold.
    rig.clock.advance (599.0);
    EXPECT_TRUE (rig.fired.empty());
    EXPECT_TRUE (rig.detector.isPressPending());

    rig.clock.advance (1.0);
    ASSERT_EQ (rig.fired.size(), 1u);
    EXPECT_EQ (rig.fired.front(), juce::Point<int> (110, 62));
    EXPECT_FALSE (rig.detector.isPressPending());

    rig.holdPastTheHoldTime(); // still held: no second call
    rig.mouse.up ({10, 12});
    EXPECT_EQ (rig.fired.size(), 1u);
}

TEST (LongPressDetector, ReleaseOrALongDragCancelsThePress)
{
    const struct
    {
        const char* name;
        std::vector<float> dragsX; // drag positions along x, from a press at x = 10
        bool release;
        bool fires;
    } cases[] = {
        {"released before the hold time", {}, true, false},
        {"drag of 8.9 px counts as holding still", {18.9f}, false, true},
        {"drag of 9 px cancels", {19.0f}, false, false},
        {"moving back does not restart", {19.0f, 10.0f}, false, false},
    };
    for (const auto& c : cases)
    {
        PressRig rig;
        rig.mouse.down ({10, 10}, test::leftButton);
        for (auto x : c.dragsX)
            rig.mouse.drag ({x, 10}, test::leftButton);
        if (c.release)
            rig.mouse.up ({10, 10});
        rig.holdPastTheHoldTime();
        EXPECT_EQ (rig.fired.size(), c.fires ? 1u : 0u) << c.name;
    }
}

TEST (LongPressDetector, PopupClicksFireAtOnce)
{
    for (auto mods : {test::rightButton, test::ctrlLeftButton})
    {
        PressRig rig;
        rig.mouse.down ({5, 6}, mods);
        ASSERT_EQ (rig.fired.size(), 1u);
        EXPECT_EQ (rig.fired.front(), juce::Point<int> (105, 56));
        EXPECT_FALSE (rig.detector.isPressPending());
        rig.mouse.up ({5, 6});
        rig.holdPastTheHoldTime();
        EXPECT_EQ (rig.fired.size(), 1u);
    }

    EXPECT_TRUE (isPopupClick (test::rightButton));
    EXPECT_TRUE (isPopupClick (test::ctrlLeftButton));
    EXPECT_FALSE (isPopupClick (test::leftButton));
    EXPECT_FALSE (
        isPopupClick (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
}

TEST (LongPressDetector, WithoutAFunctionItStillTimesThePress)
{
    juce::Component target;
    LongPressDetector detector ({});
    HoldClock clock (detector);
    test::MouseDriver mouse{target, detector};
    mouse.down ({1, 1}, test::leftButton);
    EXPECT_TRUE (detector.isPressPending());
    clock.advance (600.0);
    EXPECT_FALSE (detector.isPressPending());
    mouse.down ({1, 1}, test::rightButton); // nothing to call, nothing breaks
    EXPECT_FALSE (detector.isPressPending());
}

// A right click or a long press that maps a button to a pedal must not also
// press it: the previous/next preset buttons would load a preset, the strip
// switches toggle.
TEST (LongPressDetector, AWatchedButtonIgnoresTheClickOfAPressThatOpensTheMenu)
{
    const struct
    {
        const char* name;
        juce::ModifierKeys mods;
        bool dragFirst;
        bool hold;
        bool dragAfterFiring;
        int clicks;
        size_t fired;
    } cases[] = {
        {"plain click", test::leftButton, false, false, false, 1, 0},
        {"right click", test::rightButton, false, false, false, 0, 1},
        {"ctrl click", test::ctrlLeftButton, false, false, false, 0, 1},
        {"right press dragged inside", test::rightButton, true, false, false, 0, 1},
        {"long press", test::leftButton, false, true, false, 0, 1},
        {"long press moved a little afterwards", test::leftButton, false, true, true, 0, 1},
    };

    for (const auto& c : cases)
    {
        IconButton iconButton (icons::Kind::chevronRight, theme::ledGreen);
        juce::TextButton textButton ("M");
        for (juce::Button* button :
             {static_cast<juce::Button*> (&iconButton), static_cast<juce::Button*> (&textButton)})
        {
            button->setBounds (0, 0, 40, 40);
            button->setVisible (true);
            button->setClickingTogglesState (true);
            int clicks = 0;
            button->onClick = [&] { ++clicks; };

            std::vector<juce::Point<int>> fired;
            LongPressDetector detector ([&] (juce::Point<int> p) { fired.push_back (p); });
            HoldClock clock (detector);
            const test::ScopedMouseListener listening (*button, detector);
            test::MouseDriver mouse{*button, detector};

            mouse.down ({20, 20}, c.mods);
            if (c.dragFirst)
                mouse.drag ({22, 21}, c.mods);
            if (c.hold)
            {
                clock.advance (600.0);
                ASSERT_FALSE (fired.empty());
            }
            if (c.dragAfterFiring)
                mouse.drag ({21, 20}, c.mods);
            mouse.up ({22, 21});

            EXPECT_EQ (clicks, c.clicks) << c.name;
            EXPECT_EQ (button->getToggleState(), c.clicks == 1) << c.name;
            EXPECT_EQ (fired.size(), c.fired) << c.name;
        }
    }
}
