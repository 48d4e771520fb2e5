#include "main_screen/SheetFocusRing.h"
#include "controls/Theme.h"
#include "main_screen/MainComponent.h"
#include "main_screen/SheetScreen.h"
#include "panels/PanelHelpers.h"
#include "support/Display.h"
#include "support/PixelChecks.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"
#include "support/XKeyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kzr;

namespace
{
// The part of `c` that no parent up to `top` cuts off, in `top`'s coordinates.
juce::Rectangle<int> uncut (const juce::Component& c, const juce::Component& top)
{
    auto area = c.getLocalBounds();
    const juce::Component* child = &c;

    for (auto* parent = c.getParentComponent(); child != &top && parent != nullptr;
         child = parent, parent = parent->getParentComponent())
        area = (area + child->getPosition()).getIntersection (parent->getLocalBounds());

    return area;
}

// Pixels of the ring's four straight sides (two pixels thick, 3 px outside the
// control's bounds, the rounded corners left out) that are not the accent.
std::string ringGaps (const juce::Image& image, juce::Rectangle<int> ring)
{
    constexpr int cornerRoom = 10;
    const auto off = [&] (int x, int y)
    { return test::nearColour (image.getPixelAt (x, y), theme::accentBlue, 8) ? 0 : 1; };

    int top = 0, bottom = 0, left = 0, right = 0;
    for (int x = ring.getX() + cornerRoom; x < ring.getRight() - cornerRoom; ++x)
        for (int d = 0; d < 2; ++d)
        {
            top += off (x, ring.getY() + d);
            bottom += off (x, ring.getBottom() - 1 - d);
        }
    for (int y = ring.getY() + cornerRoom; y < ring.getBottom() - cornerRoom; ++y)
        for (int d = 0; d < 2; ++d)
        {
            left += off (ring.getX() + d, y);
            right += off (ring.getRight() - 1 - d, y);
        }

    if (top + bottom + left + right == 0)
        return {};
    return "pixels missing top " + std::to_string (top) + ", bottom " + std::to_string (bottom) + ", left " +
           std::to_string (left) + ", right " + std::to_string (right);
}
} // namespace

// The ring around a control that fills the height of a view that scrolls
// sideways: the toolkit's own outline, a sibling of the control, was cut off
// by the view. The frame's ring is whole, follows the control as the view
// scrolls, is drawn only around the part that can be seen, and goes with the
// control.
TEST (SheetFocusRing, IsWholeAroundAControlThatFillsItsViewAndFollowsIt)
{
    juce::Component frame;
    frame.setSize (300, 200);
    juce::Viewport view;
    juce::Component row;
    juce::TextButton control;
    row.setSize (300, 40);
    row.addAndMakeVisible (control);
    control.setBounds (0, 0, 100, 40);
    view.setViewedComponent (&row, false);
    view.setScrollBarsShown (false, false, false, true);
    frame.addAndMakeVisible (view);
    view.setBounds (50, 50, 100, 40);
    SheetFocusRing ring;
    frame.addChildComponent (ring);

    const auto gaps = [&] (juce::Rectangle<int> area)
    { return ringGaps (frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f), area); };

    ring.follow (&control);
    EXPECT_EQ (gaps ({47, 47, 106, 46}), "");

    // Half of it scrolled out at the left: the ring's right side stays, its
    // left side is gone with the hidden half.
    view.setViewPosition (50, 0);
    const auto image = frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (test::pixelsNear (image, {100, 60, 3, 20}, theme::accentBlue, 8), 40) << "right side";
    EXPECT_EQ (test::pixelsNear (image, {0, 40, 50, 60}, theme::accentBlue, 8), 0) << "left of the view";

    control.setVisible (false);
    ring.follow (&control);
    EXPECT_FALSE (ring.isVisible());
    control.setVisible (true);
    ring.follow (nullptr);
    EXPECT_FALSE (ring.isVisible());
}

// Real Tab presses, with the keyboard's auto-repeat on, walk through every
// stop of every sheet at the three window sizes the program is played at.
// Each stop is wholly in sight (a view around it scrolls to it) and wears the
// accent ring on all four sides. Before, the LAYER sheet's octave buttons
// stayed on a fader page out of sight (now their page turns); a control that fills its parent or
// its view (the fader groups of the LAYER and MASTER sheets, the settings
// page, the target layers of the library, a button at the card's edge) showed
// a piece of the ring or none; and in a narrow library the last target layers
// lay beyond the row's edge while Tab reached them.
TEST (SheetFocusOnDisplay, EveryTabStopOfEverySheetIsInSightAndWearsTheWholeRing)
{
    KZR_NEEDS_DISPLAY();
    test::XKeyboard keys;
    ASSERT_TRUE (keys.isOpen()) << "no X test extension";
    ASSERT_TRUE (keys.repeatEvery (500, 33));

    const std::pair<int, int> sizes[] = {{1366, 768}, {700, 1000}, {1536, 1024}};
    for (const auto& [w, h] : sizes)
    {
        const auto size = std::to_string (w) + "x" + std::to_string (h);
        SCOPED_TRACE (size);
        test::ScreenOnDisplay screen (w, h);
        auto& main = *screen.main;
        // Folder chips, more than a narrow row holds, and files to choose.
        for (const auto* folder : {"Pianos de cauda", "Cordas", "Sopros", "Vozes e coros", "Sintetizadores"})
            screen.library.entries.push_back (test::makeEntry (juce::String (folder) + " A", folder));

        for (const auto& c : test::sheetCases())
        {
            SCOPED_TRACE (c.name);
            auto& sheet = c.sheet (main);
            c.open (main);
            ASSERT_TRUE (test::drainMessages()); // the save sheet focuses its name field later
            ASSERT_TRUE (test::waitUntil ([&] { return screen.peer().isFocused(); }, 3000))
                << "the window never took the keys";

            std::vector<juce::Component*> stops;
            for (int tab = 1; tab <= 60; ++tab)
            {
                auto* before = test::focused();
                keys.tap ("Tab");
                ASSERT_TRUE (test::waitUntil ([&] { return test::focused() != before; }, 3000))
                    << "Tab " << tab << " moved nothing from " << test::describe (before);
                ASSERT_TRUE (test::drainMessages()); // the view scrolls and the ring follows a moment later

                auto* stop = test::focused();
                ASSERT_TRUE (stop != nullptr && sheet.isParentOf (stop)) << test::describe (stop);
                if (!stops.empty() && stop == stops.front())
                    break;
                stops.push_back (stop);

                const auto what = "stop " + std::to_string (stops.size()) + ": " + test::describe (stop);
                const auto bounds = main.getLocalArea (stop, stop->getLocalBounds());
                EXPECT_EQ (uncut (*stop, main), bounds) << what << " is not wholly in sight";

                // A paged fader bank turns whole pages, never shows two halves.
                for (auto* bank : {&main.layerDetail.faderBank, &main.masterSheetContent.faderBank})
                {
                    if (bank->pageWidth > 0)
                    {
                        EXPECT_EQ (bank->viewport.getViewPositionX() % bank->pageWidth, 0) << what;
                    }
                }

                const auto ring = bounds.expanded (3);
                const auto image = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
                EXPECT_EQ (ringGaps (image, ring), "") << what;

                EXPECT_TRUE (test::writeScreenshot (main, juce::String ("sheet-focus-") + size + "-" + c.name + "-" +
                                                              juce::String (stops.size())));
            }
            EXPECT_GE (stops.size(), 2u);
            main.closeSheets();
            ASSERT_TRUE (test::drainMessages());
        }
    }
}
