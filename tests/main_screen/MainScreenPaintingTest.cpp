/*
 * Checks the main screen's painting through a bare component whose paint passes its bounds,
 * word-mark area, footer area and layout mode to mainscreen::paint. Each test snapshots that
 * component and measures ink in chosen regions. A table sets each layout's areas and window size,
 * and expects the mark above the footer, the name at the footer's left and the slogan at its
 * centre to show or stay blank. A second test measures where the mark's ink lands inside its area,
 * and the footer text is checked on its own.
 */
#include "main_screen/MainScreenPainting.h"
#include "controls/Theme.h"
#include "Ink.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// Stands in for the main component: paints what its paint will paint.
struct Canvas : juce::Component
{
    // The fields are read on every paint, so a test must set wordmarkArea, footerArea and mode
    // before taking the snapshot; empty areas are passed on as they are.
    void paint (juce::Graphics& g) override { mainscreen::paint (g, getLocalBounds(), wordmarkArea, footerArea, mode); }

    // Both start as empty rectangles, and the small case relies on that to expect nothing but
    // background.
    juce::Rectangle<int> wordmarkArea, footerArea;
    LayoutMode mode = LayoutMode::Wide;
};

// A wide window 1536 x 1024 with the full keyboard row: row (0, 846, 1536, 150)
// above a 28 px footer; the word mark in the row's brand area.
const juce::Rectangle<int> wideMark{1322, 866, 188, 36};
// Sits directly under the row, 846 + 150 = 996, and reaches the window's bottom, 996 + 28 = 1024.
const juce::Rectangle<int> wideFooter{0, 996, 1536, 28};
} // namespace

TEST (MainScreenPainting, FooterNamesTheProgramAndItsVersion)
{
    // The separator is exactly three spaces, so any change in spacing fails this comparison.
    EXPECT_EQ (mainscreen::footerText(), "KORVALA PLAYER   v1.1.0");
}

TEST (MainScreenPainting, MarkAndFooterFollowTheLayout)
{
    const struct
    {
        const char* name;
        juce::Rectangle<int> mark, footer;
        LayoutMode mode;
        bool markInk, nameInk, sloganInk;
    } cases[] = {
        {"wide with the full keyboard row", wideMark, wideFooter, LayoutMode::Wide, true, true, true},
        {"compact keyboard row", {}, wideFooter, LayoutMode::Wide, false, true, true},
        {"portrait", {}, {0, 1508, 1024, 28}, LayoutMode::Portrait, false, true, false},
        {"small", {}, {}, LayoutMode::Small, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Canvas canvas;
        canvas.wordmarkArea = c.mark;
        canvas.footerArea = c.footer;
        canvas.mode = c.mode;
        // Portrait swaps the window to 1024 x 1536 to match its footer at y 1508 (1508 + 28 =
        // 1536); every other mode keeps 1536 x 1024.
        canvas.setSize (c.mode == LayoutMode::Portrait ? 1024 : 1536, c.mode == LayoutMode::Portrait ? 1536 : 1024);
        const auto image = canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);

        const auto footer = c.footer.isEmpty() ? juce::Rectangle<int>() : c.footer;
        // The slogan is looked for in a 200 px strip centred on the footer; with no footer this
        // strip has no height, so no pixel lies in it.
        const auto centre = footer.withSizeKeepingCentre (200, footer.getHeight());
        // The name is looked for in the footer's leftmost 240 px.
        const juce::Rectangle<int> nameStrip (footer.getX(), footer.getY(), 240, footer.getHeight());
        // Everything above the footer, or the whole canvas when there is none; only the mark may
        // put ink here.
        const auto above =
            canvas.getLocalBounds().withBottom (c.footer.isEmpty() ? canvas.getHeight() : c.footer.getY());

        // 0.2 is the threshold passed to inkIn; the footerless check further down passes 0.05, a
        // stricter test for pure background.
        EXPECT_EQ (test::inkIn (image, above, 0.2f) > 0, c.markInk);
        EXPECT_EQ (test::inkIn (image, nameStrip, 0.2f) > 0, c.nameInk);
        EXPECT_EQ (test::inkIn (image, centre, 0.2f) > 0, c.sloganInk);
        // (5, 5) lies outside every area in the table, so every layout must show the plain theme
        // background there.
        EXPECT_EQ (image.getPixelAt (5, 5), theme::background);
        if (c.footer.isEmpty())
        {
            EXPECT_EQ (test::inkIn (image, canvas.getLocalBounds(), 0.05f), 0) << "nothing but background";
        }
    }
}

TEST (MainScreenPainting, MarkCentredInItsAreaKeepingProportions)
{
    Canvas canvas;
    canvas.setSize (1536, 1024);
    canvas.wordmarkArea = wideMark;
    canvas.footerArea = wideFooter;
    const auto image = canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);

    // 188 x 36 holds a mark of ratio ~3.46 at full height: 124 wide, centred.
    const auto ink = test::inkBounds (image, wideMark.expanded (4));
    // The ink must fill the area's height within 1 px at the top and the bottom.
    EXPECT_LE (std::abs (ink.getY() - wideMark.getY()), 1);
    EXPECT_LE (std::abs (ink.getBottom() - wideMark.getBottom()), 1);
    // The left and right margins must match within 2 px, so the mark is centred rather than
    // stretched to the full 188.
    EXPECT_LE (std::abs ((ink.getX() - wideMark.getX()) - (wideMark.getRight() - ink.getRight())), 2);
    // 36 x 3.455 is about 124.4, the width of the mark once it is scaled to the area's 36 px
    // height.
    EXPECT_NEAR (ink.getWidth(), 36 * 3.455, 3.0);

    EXPECT_TRUE (test::writeScreenshot (canvas, "main-painting-1536x1024"));
}
