// Where the computer keys go when a question over a sheet closes, and when a
// sheet's focused control goes away: they stay with the program's window, in
// the sheet, so that typing goes on and Escape closes the sheet.
#include "ScreenWindow.h"
#include "SheetScreen.h"
#include "support/AudioFileWriter.h"
#include "support/Display.h"
#include "support/PointerClicks.h"
#include "support/Scoped.h"
#include "support/XMouse.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

using namespace kzr;

namespace
{
juce::Button* alertButton (juce::AlertWindow& alert, const juce::String& caption)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == caption)
            return button;

    return nullptr;
}

// The main screen in portrait (its keyboard row shows) in a window that has
// the system's focus, over two presets: "Split" is the session's, "rhodes"
// the one a save asks before it replaces.
struct SheetScreen
{
    SheetScreen()
    {
        rig.writePreset ("Split");
        rig.writePreset ("rhodes");
        rig.presets.scan();
        EXPECT_TRUE (rig.controller->loadPreset (rig.presets.folder.getChildFile ("Split.kzrpreset")));
        screen = std::make_unique<test::ScreenWindow> (rig, 700, 1000);
    }

    // The window has the focus and a key played: none of the window's own
    // focus events is left to come.
    bool ready()
    {
        return test::waitUntil ([&] { return screen->peer().isFocused(); }, 3000) && test::keyAPlays (main(), keys);
    }

    MainComponent& main() { return screen->main; }

    test::MainScreenRig rig;
    std::unique_ptr<test::ScreenWindow> screen;
    test::XKeyboard keys;
    test::XMouse mouse;
};
} // namespace

// However a question over a sheet is answered (Escape, a click on
// "Cancelar"), the program's window takes the system's focus back and the keys
// land where they were: the name field after "Substituir preset" (the typed
// name kept, the next letter typed into it), the list after "Apagar preset";
// Escape then closes the sheet. An answer that closes the sheet, or a question
// over the main screen, leaves them with the on-screen keyboard. Before,
// without a window manager the focus fell to the screen's root window: typing
// did nothing and Escape no longer closed the sheet.
TEST (MainComponentOnDisplay, AfterAQuestionTheKeysComeBackToTheWindow)
{
    KZR_NEEDS_DISPLAY();

    enum class Ask
    {
        replace, // the save sheet, a name another preset has
        remove,  // the presets sheet, "Apagar" on a preset
        newSet,  // "Novo" over the main screen
    };
    enum class Answer
    {
        escape,
        cancelButton,
        returnKey, // the first button: "Substituir", "Apagar", "Sim"
    };
    struct Case
    {
        const char* what;
        Ask ask;
        Answer answer;
        bool sheetStays;
    };
    const Case cases[] = {
        {"Substituir? answered by Escape", Ask::replace, Answer::escape, true},
        {"Substituir? answered by a click on Cancelar", Ask::replace, Answer::cancelButton, true},
        {"Substituir? answered by Return (replaces)", Ask::replace, Answer::returnKey, false},
        {"Apagar? answered by Escape", Ask::remove, Answer::escape, true},
        {"Apagar? answered by a click on Cancelar", Ask::remove, Answer::cancelButton, true},
        {"Novo? answered by Escape", Ask::newSet, Answer::escape, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SheetScreen s;
        auto& main = s.main();
        ASSERT_TRUE (s.keys.isOpen() && s.mouse.isOpen()) << "no X test extension";
        ASSERT_TRUE (s.ready()) << "the window never took the focus";

        OverlayPanel* sheet = nullptr;
        juce::Component* keysThere = &main.keyboard;

        switch (c.ask)
        {
            case Ask::replace:
                sheet = &main.saveSheet;
                keysThere = &main.savePreset.nameEditor;
                main.saveDialog();
                ASSERT_TRUE (test::waitUntil ([&] { return main.savePreset.nameEditor.hasKeyboardFocus (false); }));
                for (const auto letter : std::string ("rhodes"))
                {
                    s.keys.press (letter);
                    s.keys.release (letter);
                }
                ASSERT_TRUE (test::waitUntil ([&] { return main.savePreset.nameEditor.getText() == "rhodes"; }));
                s.keys.tap ("Return"); // to the description, a moment later
                ASSERT_TRUE (
                    test::waitUntil ([&] { return main.savePreset.descriptionEditor.hasKeyboardFocus (false); }));
                s.keys.tap ("Return"); // saves, and asks first
                break;
            case Ask::remove:
                sheet = &main.presetsSheet;
                keysThere = &main.presetList.list;
                main.openPresets();
                main.presetList.list.selectRow (1);
                ASSERT_TRUE (main.presetList.list.hasKeyboardFocus (false));
                main.presetList.remove();
                break;
            case Ask::newSet:
                main.confirmNewTimbre();
                break;
        }

        ASSERT_TRUE (test::waitUntil ([] { return test::frontAlertWindow() != nullptr; }));
        auto& question = *test::frontAlertWindow();
        ASSERT_TRUE (test::waitUntil ([&] { return question.hasKeyboardFocus (true); }));

        switch (c.answer)
        {
            case Answer::escape:
                s.keys.tap ("Escape");
                break;
            case Answer::returnKey:
                s.keys.tap ("Return");
                break;
            case Answer::cancelButton:
                auto* cancel = alertButton (question, "Cancelar");
                ASSERT_NE (cancel, nullptr);
                ASSERT_TRUE (test::clickOn (s.mouse, *cancel));
                break;
        }

        ASSERT_TRUE (test::waitUntil ([] { return test::frontAlertWindow() == nullptr; }));
        if (!c.sheetStays)
            keysThere = &main.keyboard;

        EXPECT_TRUE (test::waitUntil ([&] { return keysThere->hasKeyboardFocus (false); }, 3000))
            << "the keys never came back";
        EXPECT_TRUE (s.screen->peer().isFocused()) << "the window has not the system's focus";
        EXPECT_EQ (sheet != nullptr && sheet->isVisible(), c.sheetStays);

        if (c.ask == Ask::replace && c.sheetStays)
        {
            EXPECT_EQ (main.savePreset.nameEditor.getText(), "rhodes");
            s.keys.press ('x');
            s.keys.release ('x');
            EXPECT_TRUE (
                test::waitUntil ([&] { return main.savePreset.nameEditor.getText().containsChar ('x'); }, 3000))
                << "typing did not reach the name field";
        }

        if (c.sheetStays)
        {
            s.keys.tap ("Escape");
            EXPECT_TRUE (test::waitUntil ([&] { return !sheet->isVisible(); }, 3000)) << "Escape left the sheet open";
        }

        EXPECT_TRUE (test::waitUntil ([&] { return main.keyboard.hasKeyboardFocus (false); }, 3000));
        EXPECT_TRUE (test::keyAPlays (main, s.keys));
    }
}

// The pads sheet, 50 times over, at three window sizes: a key chosen and
// playing, then PARAR, which the sheet disables within its own click, while
// it has the focus. Every other try lets the toolkit's notice of the focus on
// PARAR come before the release; the others press and release at once, and
// the click (with the engine's block and the sheet's tick after it) runs
// before that notice. Each time the focus lands on the same control of the
// sheet, and Escape closes it. Before, the second order left the focus with
// nothing, and Escape did nothing.
TEST (MainComponentOnDisplay, EscapeClosesThePadsSheetAfterPararStoppedThePad)
{
    KZR_NEEDS_DISPLAY();

    SheetScreen s;
    auto& main = s.main();
    ASSERT_TRUE (s.keys.isOpen() && s.mouse.isOpen()) << "no X test extension";
    const auto padFolder = s.rig.folder.child ("Pads");
    ASSERT_TRUE (padFolder.createDirectory());
    for (const auto* key : {"C", "D"})
    {
        ASSERT_TRUE (test::writeAudioFile (padFolder.getChildFile (juce::String (key) + ".wav"), 44100.0, 1, 4410, 16,
                                           [] (int, int frame) { return (frame % 100) / 200.0f; }));
    }
    s.rig.controller->getPadLibrary().setFolder (padFolder);
    ASSERT_TRUE (s.ready()) << "the window never took the focus";

    // The engine plays as the audio device would make it.
    auto& processor = main.processor;
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto render = [&]
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    };
    const auto renderUntil = [&] (const std::function<bool()>& done)
    {
        return test::waitUntil (
            [&]
            {
                render();
                return done();
            });
    };
    auto& pads = main.pads;
    auto& playing = processor.engine.padPlayer.currentKey;

    // Heard after PARAR's own release: the engine's block and the sheet's tick.
    struct OnRelease : juce::MouseListener
    {
        void mouseUp (const juce::MouseEvent&) override
        {
            if (auto act = std::exchange (then, nullptr))
                act();
        }
        std::function<void()> then;
    } onRelease;
    const test::ScopedMouseListener releaseHeard (pads.stopButton, onRelease);

    // The last focus the toolkit's notices told of.
    struct Heard : juce::FocusChangeListener
    {
        void globalFocusChanged (juce::Component* c) override { last = c; }
        juce::Component* last = nullptr;
    } heard;
    const test::ScopedFocusListener focusHeard (heard);

    // PARAR is held down here for as long as the focus notice takes to come,
    // on a busy machine longer than a long press: the press then opened the
    // MIDI-learn menu and stopped nothing. For PARAR's detector no time
    // passes, so every press here is a click.
    pads.stopLongPress.clock = [] { return 0.0; };

    const std::pair<int, int> sizes[] = {{700, 1000}, {1366, 768}, {1536, 1000}};
    constexpr int tries = 50;
    int disabledUnheard = 0;
    std::map<std::pair<int, int>, juce::Component*> landedAt;

    for (int i = 0; i < tries; ++i)
    {
        const auto size = sizes[(i / 2) % 3];
        const bool tickFirst = i % 2 == 1;
        SCOPED_TRACE ("try " + std::to_string (i) + " at " + std::to_string (size.first) + "x" +
                      std::to_string (size.second) + (tickFirst ? ", the tick before the notice" : ""));
        s.screen->resize (size.first, size.second);
        main.openPads();
        ASSERT_TRUE (test::drainMessages());
        ASSERT_TRUE (test::clickOn (s.mouse, *pads.toneButtons[0]));
        ASSERT_TRUE (renderUntil ([&] { return playing.load() == 0 && pads.stopButton.isEnabled(); }));

        if (tickFirst)
        {
            onRelease.then = [&]
            {
                disabledUnheard += heard.last != &pads.stopButton ? 1 : 0;
                render();
                pads.lastKey = s.rig.controller->getChosenPadKey(); // what the sheet's tick does
                pads.refresh();
            };
            ASSERT_TRUE (test::moveOnto (s.mouse, pads.stopButton, pads.stopButton.getScreenBounds().getCentre()));
            s.mouse.click();
            ASSERT_TRUE (test::waitUntil ([&] { return onRelease.then == nullptr; }, 5000));
        }
        else
        {
            // The press, the notice of the focus on PARAR, then the release.
            ASSERT_TRUE (test::moveOnto (s.mouse, pads.stopButton, pads.stopButton.getScreenBounds().getCentre()));
            s.mouse.press();
            ASSERT_TRUE (test::waitUntil ([&] { return heard.last == &pads.stopButton; }, 5000));
            s.mouse.release();
            ASSERT_TRUE (
                test::waitUntil ([] { return !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }, 5000));
            ASSERT_TRUE (renderUntil ([&] { return playing.load() < 0 && !pads.stopButton.isEnabled(); }));
        }

        ASSERT_FALSE (pads.stopButton.isEnabled());
        ASSERT_TRUE (test::drainMessages());
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused != nullptr && (main.padsSheet.isParentOf (focused) || focused == &main.padsSheet))
            << "the focus is on " << test::describe (focused);
        auto& landed = landedAt[size];
        if (landed == nullptr)
            landed = focused;
        EXPECT_EQ (focused, landed) << "the focus is on " << test::describe (focused) << ", before on "
                                    << test::describe (landed);

        s.keys.tap ("Escape");
        ASSERT_TRUE (test::waitUntil ([&] { return !main.padsSheet.isVisible(); }, 3000))
            << "Escape left the sheet open";
        if (main.keyboard.isShowing()) // in portrait
        {
            EXPECT_TRUE (test::waitUntil ([&] { return main.keyboard.hasKeyboardFocus (false); }, 3000));
        }
    }

    processor.releaseResources();
    RecordProperty ("disabledBeforeTheNotice", disabledUnheard);
    // The second order is what the tries stand for: PARAR disabled before the
    // sheet could hear of its focus.
    EXPECT_GT (disabledUnheard, 0);
}
