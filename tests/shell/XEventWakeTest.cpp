#include "shell/XEventWake.h"
#include "support/Display.h"
#include "support/WaitUntil.h"
#include "support/XMouse.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// A window of its own with one button, the pointer resting on it.
struct ClickWindow : juce::Component
{
    ClickWindow()
    {
        addAndMakeVisible (button);
        button.onClick = [this] { ++clicks; };
        setOpaque (true);
        setBounds (100, 100, 300, 200);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void resized() override { button.setBounds (getLocalBounds().reduced (50)); }

    bool pointOnButton (test::XMouse& mouse)
    {
        const auto at = button.getScreenBounds().getCentre();
        return test::waitUntil (
            [&]
            {
                mouse.moveTo (at.x, at.y);
                test::dispatchPending();
                return button.isMouseOver();
            },
            5000);
    }

    juce::TextButton button{"OK"};
    int clicks = 0;
};

// Lets the window finish its paints, so that nothing else arrives from the
// server afterwards.
void settle()
{
    const auto until = juce::Time::getMillisecondCounter() + 300;
    test::waitUntil ([until] { return juce::Time::getMillisecondCounter() > until; });
}
} // namespace

// A click that the server delivered while the message thread was asking it
// something (here the pointer's position, as the toolkit does ten times a
// second while a tooltip window listens to the mouse) was read with the answer
// and then waited in the queue until the next event arrived: the first click
// did nothing and the second brought both. The wake-up has it handled at once.
TEST (XEventWakeOnDisplay, AClickReadWithAnAnswerIsHandledWithoutAnotherEvent)
{
    KZR_NEEDS_DISPLAY();
    test::XMouse mouse;
    ASSERT_TRUE (mouse.isOpen()) << "no X test extension";

    ClickWindow window;
    XEventWake wake;
    ASSERT_TRUE (wake.isWatching());
    ASSERT_TRUE (window.pointOnButton (mouse));
    settle();

    mouse.press();
    mouse.release();
    juce::Desktop::getMousePosition();

    EXPECT_TRUE (test::waitUntil ([&] { return window.clicks == 1; }, 2000)) << "the click still waits";
}
