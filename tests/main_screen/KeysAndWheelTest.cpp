#include "engine/PlayerProcessor.h"
#include "main_screen/MainComponent.h"
#include "session/SessionController.h"
#include "shell/KeyRepeat.h"
#include "shell/MainWindow.h"
#include "support/Display.h"
#include "support/MainScreenRig.h"
#include "support/WaitUntil.h"
#include "support/XKeyboard.h"
#include "support/XMouse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kzr;

namespace
{
using Events = std::vector<std::string>;

// The notes the main screen sent since the last look: "on 60" or "off 60".
Events notesSent (MainComponent& main)
{
    auto& events = main.processor.engine.events;
    Events out;
    const auto count = events.collectEvents ({});

    for (int i = 0; i < count; ++i)
    {
        const auto& e = events.blockEvents[(size_t) i].event;

        if (e.isNoteStart() || e.isNoteEnd())
            out.push_back ((e.isNoteStart() ? "on " : "off ") + std::to_string ((int) e.data1));
    }

    return out;
}

// The main screen in the program's own window, which starts at the screen's
// size (the window fits it to the display) and takes the focus as it appears.
struct ScreenWindow
{
    ScreenWindow (test::MainScreenRig& rig, int w, int h)
        : main (*rig.main)
    {
        main.setSize (w, h);
        window = std::make_unique<MainWindow> ("Korvala Player", rig.main.release());
    }

    void resize (int w, int h) { window->setSize (w, h); }

    juce::ComponentPeer& peer() { return *window->getPeer(); }

    MainComponent& main;
    std::unique_ptr<MainWindow> window;
};

// Counts the presses of one key that reach a component (auto-repeat included).
struct PressCounter : juce::KeyListener
{
    explicit PressCounter (int keyCode)
        : code (keyCode)
    {
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        presses += key.getKeyCode() == code ? 1 : 0;
        return false;
    }

    int code;
    int presses = 0;
};

// One real key stroke of "a": true when its note started and stopped.
bool keyAPlays (MainComponent& main, test::XKeyboard& keys)
{
    notesSent (main);
    keys.press ('a');
    const auto started = test::waitUntil ([&] { return !main.keyboard.keyNotes.empty(); }, 3000);
    keys.release ('a');
    const auto stopped = test::waitUntil ([&] { return main.keyboard.keyNotes.empty(); }, 3000);
    return started && stopped && notesSent (main) == Events{"on 60", "off 60"};
}
} // namespace

// A computer key held with the X server's auto-repeat on (as on every desktop)
// plays one note: one note-on at the press, one note-off at the real release,
// however many repeats come between. Before, the toolkit took some repeats'
// releases for real ones and the note started again and again.
TEST (MainComponentOnDisplay, AHeldComputerKeyPlaysOneNoteWhileTheServerRepeatsIt)
{
    KZR_NEEDS_DISPLAY();
    test::XKeyboard keys;
    ASSERT_TRUE (keys.isOpen()) << "no X test extension";

    test::MainScreenRig r;
    ScreenWindow screen (r, 700, 1000);
    auto& main = screen.main;
    ASSERT_TRUE (main.keyboard.isShowing());
    main.keyboard.grabKeyboardFocus();
    ASSERT_TRUE (test::waitUntil ([&] { return main.keyboard.hasKeyboardFocus (false); }));
    ASSERT_EQ (keyrepeat::makeDetectable(), keyrepeat::Outcome::detectable);

    // Fast repeats: without the mend about one repeat in a thousand came
    // through as a release and a new press.
    ASSERT_TRUE (keys.repeatEvery (20, 1));
    PressCounter counter ('a');
    main.keyboard.addKeyListener (&counter);
    notesSent (main);

    keys.press ('a');
    const auto repeated = test::waitUntil ([&] { return counter.presses > 5000; }, 60000);
    keys.release ('a');
    ASSERT_TRUE (test::waitUntil ([&] { return main.keyboard.keyNotes.empty(); }));
    ASSERT_TRUE (test::drainMessages());
    main.keyboard.removeKeyListener (&counter);

    EXPECT_TRUE (repeated) << "the server repeated the key only " << counter.presses << " times";
    EXPECT_EQ (notesSent (main), (Events{"on 60", "off 60"}));
}

// The wheel over the portrait strips always scrolls them: a fader or a knob
// that comes under the pointer passes the wheel on to the view (before, the
// view scrolled until layer 1's fader reached the pointer, and then the fader
// fell by several dB). Where the strips do not scroll up and down (the wide and
// small layouts) a fader and a knob keep their wheel steps.
TEST (MainComponentOnDisplay, TheWheelScrollsThePortraitStripsAndStepsControlsElsewhere)
{
    KZR_NEEDS_DISPLAY();

    struct Case
    {
        const char* what;
        int w, h;
        std::function<juce::Slider&(MainComponent&)> control;
        bool viewScrolls; // else the control steps
    };
    const Case cases[] = {
        {"portrait, layer 1's fader", 700, 1000,
         [] (MainComponent& m) -> juce::Slider& { return m.layerStrips[0]->fader.slider; }, true},
        {"wide, layer 1's fader", 1366, 768,
         [] (MainComponent& m) -> juce::Slider& { return m.layerStrips[0]->fader.slider; }, false},
        {"small, layer 1's mixer fader", 1000, 700,
         [] (MainComponent& m) -> juce::Slider& { return m.mixerStrips[0]->fader.slider; }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::MainScreenRig r;
        ScreenWindow screen (r, c.w, c.h);
        auto& main = screen.main;
        auto& control = c.control (main);
        ASSERT_TRUE (control.isShowing());
        const auto valueBefore = control.getValue();
        auto& view = main.layerViewport;

        // Portrait: the point where a musician met the fault, (350, 240), which the
        // fader reaches as the strips scroll. Elsewhere: the control's centre.
        const auto at = c.viewScrolls ? juce::Point<float> (350.0f, 240.0f)
                                      : main.getLocalArea (&control, control.getLocalBounds()).getCentre().toFloat();
        juce::MouseWheelDetails notch{}; // one notch down, as the X code reports it
        notch.deltaY = -50.0f / 256.0f;
        bool passedOverControl = false;

        for (int i = 0; i < 20; ++i)
        {
            juce::Desktop::setMousePosition (screen.peer().localToGlobal (at).roundToInt());
            screen.peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at,
                                            juce::Time::currentTimeMillis() + i, notch);
            passedOverControl = passedOverControl || main.getComponentAt (at.roundToInt()) == &control;

            if (c.viewScrolls)
            {
                ASSERT_EQ (control.getValue(), valueBefore) << "after notch " << i + 1;
            }
        }

        if (c.viewScrolls)
        {
            EXPECT_TRUE (passedOverControl) << "the control never came under the pointer";
            EXPECT_GT (view.getViewPositionY(), 0);
        }
        else
        {
            EXPECT_LT (control.getValue(), valueBefore);
        }
    }
}

// The computer keys play whenever the keyboard row shows and no text field
// has the focus: at start in portrait, and after the row was hidden and shown
// again, by the keyboard button or by a change of layout (before, they were
// silent until the keyboard was clicked, and silent for good after the row
// was hidden once).
TEST (MainComponentOnDisplay, TheComputerKeysPlayWheneverTheKeyboardRowShows)
{
    KZR_NEEDS_DISPLAY();
    test::XKeyboard keys;
    ASSERT_TRUE (keys.isOpen()) << "no X test extension";

    struct Case
    {
        const char* what;
        int w, h;
        std::function<void (MainComponent&, ScreenWindow&)> act;
    };
    const auto toggle = [] (MainComponent& m, bool on)
    {
        m.actionBar.keyboardButton.setToggleState (on, juce::dontSendNotification);
        m.actionBar.onKeyboardToggled (on);
    };
    const Case cases[] = {
        {"start in portrait", 700, 1000, [] (MainComponent&, ScreenWindow&) {}},
        {"the row shown by its button", 1366, 768, [&] (MainComponent& m, ScreenWindow&) { toggle (m, true); }},
        {"the row hidden and shown again", 1366, 768,
         [&] (MainComponent& m, ScreenWindow&)
         {
             toggle (m, true);
             m.keyboard.grabKeyboardFocus();
             toggle (m, false);
             toggle (m, true);
         }},
        {"portrait left for the wide layout and back", 700, 1000,
         [] (MainComponent& m, ScreenWindow& s)
         {
             m.keyboard.grabKeyboardFocus();
             s.resize (1366, 768);
             s.resize (700, 1000);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::MainScreenRig r;
        ScreenWindow screen (r, c.w, c.h);
        auto& main = screen.main;
        ASSERT_TRUE (test::waitUntil ([&] { return screen.peer().isFocused(); }, 3000))
            << "the window never took the focus";
        c.act (main, screen);
        ASSERT_TRUE (main.keyboard.isShowing());
        ASSERT_TRUE (test::drainMessages());
        EXPECT_TRUE (keyAPlays (main, keys));
    }
}

// A first click is never lost. The toolkit reads X events only when its
// connection has new bytes, and each question it asks the server on the
// message thread (here the pointer's position, which it asks ten times a
// second while the tooltip window listens to the mouse) also reads the events
// that came before the answer. A click read that way waited until the next
// event: the pads button did nothing after the pads sheet was closed with
// Escape, and the second click brought both. The program's window wakes the
// toolkit whenever events wait, so the first click opens the sheet.
TEST (MainComponentOnDisplay, AFirstClickAfterEscapeClosedASheetIsNeverLost)
{
    KZR_NEEDS_DISPLAY();
    test::XMouse mouse;
    test::XKeyboard keys;
    ASSERT_TRUE (mouse.isOpen() && keys.isOpen()) << "no X test extension";

    test::MainScreenRig r;
    ScreenWindow screen (r, 1366, 768);
    auto& main = screen.main;
    auto& button = main.actionBar.padsButton;
    ASSERT_TRUE (button.isShowing());
    // Its tip would show after a rest and, being painted, bring the click late.
    button.setTooltip ({});
    const auto at = button.getScreenBounds().getCentre();
    ASSERT_TRUE (test::waitUntil (
        [&]
        {
            mouse.moveTo (at.x, at.y);
            test::dispatchPending();
            return button.isMouseOver();
        },
        5000));

    mouse.press();
    mouse.release();
    ASSERT_TRUE (test::waitUntil ([&] { return main.padsSheet.isVisible(); }));
    keys.tap ("Escape");
    ASSERT_TRUE (test::waitUntil ([&] { return !main.padsSheet.isVisible(); }));

    // The window finishes its paints: nothing else comes from the server.
    const auto until = juce::Time::getMillisecondCounter() + 300;
    test::waitUntil ([until] { return juce::Time::getMillisecondCounter() > until; });

    mouse.press();
    mouse.release();
    juce::Desktop::getMousePosition();

    EXPECT_TRUE (test::waitUntil ([&] { return main.padsSheet.isVisible(); }, 2000)) << "the click still waits";
}
