#include "engine/PlayerProcessor.h"
#include "main_screen/MainComponent.h"
#include "ScreenWindow.h"
#include "session/SessionController.h"
#include "shell/KeyRepeat.h"
#include "shell/MainWindow.h"
#include "support/Display.h"
#include "support/MainScreenRig.h"
#include "support/Scoped.h"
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
using test::Events;
using test::keyAPlays;
using test::notesSent;
using test::ScreenWindow;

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

// Real key strokes named as X names them; "shift+Tab" holds the shift key.
void strike (test::XKeyboard& keys, const std::vector<const char*>& strokes)
{
    for (const auto* stroke : strokes)
    {
        if (juce::String (stroke).startsWith ("shift+"))
            keys.tapWith ("Shift_L", stroke + 6);
        else
            keys.tap (stroke);
    }
}

juce::String joined (const std::vector<const char*>& strokes)
{
    juce::StringArray names;
    for (const auto* stroke : strokes)
        names.add (stroke);
    return names.joinIntoString (" ");
}

int visibleSheets (MainComponent& main)
{
    int count = 0;
    for (auto* sheet : main.sheets)
        count += sheet->isVisible() ? 1 : 0;
    return count;
}

// The main screen at a size, its keyboard row shown, in a window that has the
// system's focus.
struct PlayingScreen
{
    PlayingScreen (int w, int h)
        : screen (rig, w, h)
        , main (screen.main)
    {
        main.actionBar.keyboardButton.setToggleState (true, juce::dontSendNotification);
        main.actionBar.onKeyboardToggled (true);
    }

    bool ready()
    {
        return test::waitUntil ([&] { return screen.peer().isFocused(); }, 3000) && main.keyboard.isShowing() &&
               test::drainMessages();
    }

    test::MainScreenRig rig;
    ScreenWindow screen;
    MainComponent& main;
};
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
    const test::ScopedKeyListener counting (main.keyboard, counter);
    notesSent (main);

    keys.press ('a');
    const auto repeated = test::waitUntil ([&] { return counter.presses > 5000; }, 60000);
    keys.release ('a');
    ASSERT_TRUE (test::waitUntil ([&] { return main.keyboard.keyNotes.empty(); }));
    ASSERT_TRUE (test::drainMessages());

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

// With no sheet open, Tab, Shift+Tab, Return and Space never take the computer
// keys from the on-screen keyboard: "a" plays the same C4 after them, the
// shown range stays, nothing opens and no preset loads. Before, Tab once or
// twice reached the keyboard's "<" and ">" (no ring showed) and Return or Space
// then shifted the octave; Tab three times or one Shift+Tab made "a" silent;
// Tab three times then Return opened the library.
TEST (MainComponentOnDisplay, TabReturnAndSpaceLeaveTheComputerKeysPlayingAtTheirOctave)
{
    KZR_NEEDS_DISPLAY();
    test::XKeyboard keys;
    ASSERT_TRUE (keys.isOpen()) << "no X test extension";

    const std::vector<std::vector<const char*>> sequences = {
        {"Tab"},
        {"Tab", "Tab"},
        {"Tab", "Tab", "Tab"},
        {"shift+Tab"},
        {"Tab", "Return"},
        {"Tab", "Tab", "Return"},
        {"Tab", "Tab", "Tab", "Return"},
        {"shift+Tab", "Return"},
        {"Tab", "space"},
        {"Tab", "Tab", "space"},
        {"shift+Tab", "shift+Tab", "space"},
        {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return", "space"},
    };

    for (const auto& [w, h] : {std::pair (1366, 768), std::pair (700, 1000), std::pair (1536, 1024)})
    {
        for (const auto& strokes : sequences)
        {
            SCOPED_TRACE (juce::String (w) + "x" + juce::String (h) + ": " + joined (strokes));
            PlayingScreen s (w, h);
            auto& main = s.main;
            ASSERT_TRUE (s.ready()) << "the window never took the focus";
            ASSERT_TRUE (keyAPlays (main, keys));
            const auto preset = main.session.getCurrentPresetName();

            strike (keys, strokes);
            ASSERT_TRUE (test::drainMessages());

            EXPECT_TRUE (main.keyboard.hasKeyboardFocus (false));
            EXPECT_TRUE (keyAPlays (main, keys));
            EXPECT_EQ (main.keyboard.keyBaseNote, 60);
            EXPECT_EQ (main.keyboard.lowestNote, 36);
            EXPECT_EQ (visibleSheets (main), 0);
            EXPECT_EQ (main.session.getCurrentPresetName(), preset);
        }
    }
}
