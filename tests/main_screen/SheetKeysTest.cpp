#include "controls/Theme.h"
#include "main_screen/MainComponent.h"
#include "main_screen/SheetScreen.h"
#include "panels/PresetSession.h"
#include "support/Display.h"
#include "support/PeerInput.h"
#include "support/Scoped.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <set>

using namespace kzr;

namespace
{
using test::describe;
using test::focused;
using test::ScreenOnDisplay;
using test::SheetCase;
using test::sheetCases;

// Opens the sheet, runs what its opening posted (the save sheet focuses its
// name field a moment later), then presses Tab `tabs` times.
bool openAndTab (const SheetCase& c, MainComponent& main, test::PeerInput& input, size_t tabs)
{
    c.open (main);

    if (!test::drainMessages())
        return false;

    for (size_t i = 0; i < tabs; ++i)
        input.key (juce::KeyPress::tabKey);

    return true;
}

int visibleSheets (MainComponent& main)
{
    int count = 0;
    for (auto* sheet : main.sheets)
        count += sheet->isVisible() ? 1 : 0;
    return count;
}
} // namespace

// While a sheet shows, the keys stay in it: Tab and Shift+Tab, pressed any
// number of times, only ever move the focus among the sheet's own controls
// (before, a few Tabs reached the buttons of the screen behind it, and Return
// then opened the library or loaded the previous preset behind the open
// sheet). Escape closes the sheet from every control Tab reaches, text
// fields included, and the keys go back to the on-screen keyboard.
TEST (MainComponentOnDisplay, TabStaysInsideEverySheetAndEscapeClosesItFromAnyControl)
{
    KZR_NEEDS_DISPLAY();

    ScreenOnDisplay screen (1366, 768);
    auto& main = *screen.main;
    test::PeerInput input{screen.peer()};
    ASSERT_NE (main.devicesSheet, nullptr);

    for (const auto& c : sheetCases())
    {
        SCOPED_TRACE (c.name);
        auto& sheet = c.sheet (main);

        c.open (main);
        ASSERT_TRUE (test::drainMessages()); // the save sheet focuses its name field later
        ASSERT_TRUE (sheet.isVisible());

        std::set<juce::Component*> reached;
        for (const auto& mods : {juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::shiftModifier)})
            for (int i = 0; i < 60; ++i)
            {
                input.key (juce::KeyPress::tabKey, mods);
                auto* now = focused();
                ASSERT_TRUE (now != nullptr && sheet.isParentOf (now))
                    << "Tab " << i + 1 << (mods.isShiftDown() ? " with shift" : "") << " left the sheet for "
                    << describe (now);
                reached.insert (now);
            }
        EXPECT_GE (reached.size(), 2u);
        EXPECT_EQ (visibleSheets (main), 1);

        // Escape after 0, 1, 2... Tabs: from the frame and from every control.
        for (size_t tabs = 0; tabs <= reached.size(); ++tabs)
        {
            SCOPED_TRACE ("Escape after " + std::to_string (tabs) + " Tabs");
            ASSERT_TRUE (openAndTab (c, main, input, tabs));
            ASSERT_TRUE (test::drainMessages()); // as between a person's key presses
            const auto on = describe (focused());
            input.key (juce::KeyPress::escapeKey);
            ASSERT_TRUE (test::drainMessages()); // a text field answers Escape a moment later
            EXPECT_FALSE (sheet.isVisible()) << "Escape on " << on;
            EXPECT_TRUE (main.keyboard.hasKeyboardFocus (false));
            main.closeSheets();
        }
    }
}

// The reported sequences: in the save and the transpose sheet, Return after
// a few Tabs acts inside the sheet, never on the screen behind it (no other
// sheet opens, the preset stays).
TEST (MainComponentOnDisplay, ReturnAfterTabsActsOnlyInsideTheSheet)
{
    KZR_NEEDS_DISPLAY();

    ScreenOnDisplay screen (1366, 768);
    auto& main = *screen.main;
    test::PeerInput input{screen.peer()};
    const auto presetBefore = main.session.getCurrentPresetName();

    for (const auto& c : {sheetCases()[0], sheetCases()[1]})
        for (size_t tabs = 1; tabs <= 12; ++tabs)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + std::to_string (tabs) + " Tabs + Return");
            ASSERT_TRUE (openAndTab (c, main, input, tabs));
            input.key (juce::KeyPress::returnKey);
            ASSERT_TRUE (test::drainMessages());
            for (auto* sheet : main.sheets)
            {
                if (sheet != &c.sheet (main))
                {
                    EXPECT_FALSE (sheet->isVisible()) << sheet->getTitle();
                }
            }
            EXPECT_EQ (main.session.getCurrentPresetName(), presetBefore);
            main.closeSheets();
        }
}

// The control Tab reaches wears a ring in the accent colour, just outside
// its bounds, drawn by the look.
TEST (MainComponentOnDisplay, TheFocusedControlOfASheetWearsTheAccentRing)
{
    KZR_NEEDS_DISPLAY();

    ScreenOnDisplay screen (1366, 768);
    auto& main = *screen.main;
    test::PeerInput input{screen.peer()};

    main.actionBar.onOpenTranspose();
    input.key (juce::KeyPress::tabKey);
    auto* control = focused();
    ASSERT_TRUE (control != nullptr && main.transposeSheet.isParentOf (control)) << describe (control);
    ASSERT_TRUE (test::drainMessages()); // the toolkit places the ring after the focus change

    const auto image = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
    const auto box = main.getLocalArea (control, control->getLocalBounds());
    const juce::Point<int> beside[] = {{box.getX() - 2, box.getCentreY()},
                                       {box.getRight() + 1, box.getCentreY()},
                                       {box.getCentreX(), box.getY() - 2},
                                       {box.getCentreX(), box.getBottom() + 1}};
    for (const auto& at : beside)
        EXPECT_EQ (image.getPixelAt (at.x, at.y), theme::accentBlue) << at.toString();

    // The ring follows the focus and goes with the sheet.
    main.closeSheets();
    ASSERT_TRUE (test::drainMessages());
    const auto after = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
    EXPECT_NE (after.getPixelAt (beside[0].x, beside[0].y), theme::accentBlue);
}

// The library's search field keeps Escape from its parents: it closes the
// sheet itself (before, two Escapes left the sheet open).
TEST (MainComponentOnDisplay, EscapeInTheLibrarySearchFieldClosesTheSheet)
{
    KZR_NEEDS_DISPLAY();

    ScreenOnDisplay screen (1366, 768);
    auto& main = *screen.main;
    test::PeerInput input{screen.peer()};
    auto& search = main.browser.getLibraryPanel().searchBox;

    main.openLibraryFor (0);
    input.click (search);
    ASSERT_TRUE (search.hasKeyboardFocus (false));
    input.key (juce::KeyPress::escapeKey);
    ASSERT_TRUE (test::drainMessages()); // the field answers Escape a moment later
    EXPECT_FALSE (main.librarySheet.isVisible());
    EXPECT_TRUE (main.keyboard.hasKeyboardFocus (false));

    // Not with a modifier held, as the frame.
    main.openLibraryFor (0);
    input.click (search);
    {
        const test::ScopedModifiers shift (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
        input.key (juce::KeyPress::escapeKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
        ASSERT_TRUE (test::drainMessages());
    }
    EXPECT_TRUE (main.librarySheet.isVisible());
    main.closeSheets();
}

// The preset list answers a list's keys from the moment its sheet opens:
// Down and Up move the selection and keep it in view, Return loads the
// selected preset as a double click does (the sheet closes), Escape closes
// the sheet.
TEST (MainComponentOnDisplay, PresetListAnswersUpDownReturnAndEscape)
{
    KZR_NEEDS_DISPLAY();

    ScreenOnDisplay screen (1366, 768);
    auto& main = *screen.main;
    test::PeerInput input{screen.peer()};
    const auto folder = main.session.getPresetManager().folder;
    for (int i = 1; i <= 40; ++i)
    {
        Preset preset;
        preset.name = "Preset " + juce::String (i).paddedLeft ('0', 3);
        ASSERT_TRUE (jsonfile::write (folder.getChildFile (preset.name + ".kzrpreset"), preset.toVar()));
    }

    auto& list = main.presetList.list;
    main.openPresets();
    ASSERT_EQ (main.presetList.getNumRows(), 40);
    list.selectRow (0);

    for (int i = 0; i < 30; ++i)
        input.key (juce::KeyPress::downKey);
    EXPECT_EQ (list.getSelectedRow(), 30);
    EXPECT_GT (list.getViewport()->getViewPositionY(), 0);
    EXPECT_TRUE (list.getViewport()->getBounds().contains (list.getRowPosition (30, true)))
        << "the selected row is scrolled into view";
    input.key (juce::KeyPress::upKey);
    input.key (juce::KeyPress::upKey);
    EXPECT_EQ (list.getSelectedRow(), 28);

    input.key (juce::KeyPress::returnKey);
    EXPECT_EQ (main.session.getCurrentPresetName(), "Preset 029");
    EXPECT_FALSE (main.presetsSheet.isVisible());

    main.openPresets();
    EXPECT_TRUE (list.hasKeyboardFocus (true));
    input.key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (main.presetsSheet.isVisible());
}
