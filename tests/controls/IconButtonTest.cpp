/*
 * Renders IconButton off screen and checks single pixels and pixel counts. The checks cover the
 * plate behind the icon for each toggle and flat state, the icon's colour taken from the idle
 * colour or the accent, that disabling leaves every pixel as it was, and where the caption sits
 * beside the icon. Snapshots are taken at scale 1.0, so pixel coordinates are the component's own
 * coordinates.
 */
#include "controls/IconButton.h"
#include "controls/Theme.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Alpha is compared within the tolerance. Red, green and blue are compared only for a visible
// expected colour, and within a looser margin: tolerance + 8, which is 11 by default.
void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << actual.toDisplayString (true);
    // A fully transparent expected colour has no meaningful channels, so only its alpha is
    // checked; this is how the flat cases expect "no plate".
    if (expected.getAlpha() == 0)
        return;
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance + 8) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance + 8) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance + 8) << actual.toDisplayString (true);
}
// An anti-aliased stroke: the colour's own red, green and blue, mostly opaque.
void expectInkOf (juce::Colour actual, juce::Colour expected)
{
    // An alpha above 200 makes sure the pixel lies in the body of the stroke rather than on its
    // faded edge. Alpha is then forced to 255, so only the colour channels are compared.
    EXPECT_GT (actual.getAlpha(), 200) << actual.toDisplayString (true);
    expectColourNear (actual.withAlpha ((juce::uint8) 255), expected);
}
} // namespace

TEST (IconButton, PlateFollowsToggleStateAndFlatDrawsNone)
{
    // Only an unflat button that is on gets the translucent green plate (alpha 0x2e, 46 of 255).
    // Flat buttons leave the background transparent whether on or off.
    const struct
    {
        bool on;
        bool flat;
        juce::Colour plate;
    } cases[] = {
        {true, false, theme::ledGreen.withAlpha ((juce::uint8) 0x2e)},
        {false, false, theme::panelRaised},
        {true, true, juce::Colours::transparentBlack},
        {false, true, juce::Colours::transparentBlack},
    };
    for (const auto& c : cases)
    {
        IconButton button (icons::Kind::power, theme::ledGreen);
        button.setSize (40, 40);
        button.setFlat (c.flat);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = snapshot (button);
        SCOPED_TRACE (testing::Message() << "on " << c.on << " flat " << c.flat);
        // Inside the plate, outside the icon (icon square is 20 px centred).
        expectColourNear (image.getPixelAt (4, 20), c.plate);
        // The icon square is 20 px centred in 40, covering 10..30, so both (4, 20) and (35, 35)
        // fall on the plate alone.
        expectColourNear (image.getPixelAt (35, 35), c.plate);
    }
}

TEST (IconButton, ContentColourIsAccentWhenOnElseIdleColour)
{
    // The minus line crosses the centre, so (20, 20) samples the icon's ink.
    auto contentAt = [] (IconButton& b) { return snapshot (b).getPixelAt (20, 20); }; // the minus line

    IconButton button (icons::Kind::minus, theme::accentBlue);
    button.setFlat (true);
    button.setSize (40, 40);
    // While the button is off, the ink is textPrimary even though accentBlue was passed in, so the
    // accent shows only when toggled on.
    expectInkOf (contentAt (button), theme::textPrimary);

    button.idleColour = theme::textMuted;
    expectInkOf (contentAt (button), theme::textMuted);

    button.setToggleState (true, juce::dontSendNotification);
    expectInkOf (contentAt (button), theme::accentBlue);

    button.setAccent (theme::accentOrange);
    expectInkOf (contentAt (button), theme::accentOrange);

    // Disabled changes nothing.
    const auto enabledImage = snapshot (button);
    // ASSERT stops at the first differing pixel instead of reporting up to 1600 failures.
    button.setEnabled (false);
    const auto disabledImage = snapshot (button);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (enabledImage.getPixelAt (x, y), disabledImage.getPixelAt (x, y));
}

TEST (IconButton, CaptionSitsRightOfTheIcon)
{
    IconButton button (icons::Kind::folder, theme::ledGreen);
    button.setFlat (true);
    button.setSize (160, 36);
    button.setButtonText ("BIBLIOTECA");
    const auto image = snapshot (button);

    // Icon slot: availH = 24, s = 20, slot 26 -> icon in x 9..29; caption from x 32.
    auto columnInk = [&] (int from, int to)
    {
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 36; ++y)
                ink += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
        return ink;
    };
    // The range 9..30 spans the icon's columns 9..29. A column counts as ink when its alpha is
    // above 100.
    EXPECT_GT (columnInk (9, 30), 20);   // icon
    EXPECT_GT (columnInk (33, 120), 50); // caption text
    EXPECT_EQ (columnInk (0, 6), 0);     // margin
}
