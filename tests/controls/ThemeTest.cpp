/*
 * Tests the theme's colour and font helpers against fixed expectations. layerColour clamps its
 * index into 0..9. groupTint picks the first listed keyword found, ignoring case, and falls back
 * to theme::ledYellow when nothing matches, the empty name included. theme::font enlarges text
 * when the global scale drops below 1, by (1/scale)^0.65 capped at 1.35, and leaves it unchanged
 * at or above 1. fonts::display returns one shared embedded bold typeface, distinct from the
 * sans-serif one. Both font helpers keep heights at least 1 px.
 */
#include "controls/Theme.h"
#include "controls/Fonts.h"
#include "support/Scoped.h"

#include <gtest/gtest.h>

using namespace kzr;

TEST (Theme, LayerColoursClampTheIndex)
{
    EXPECT_EQ (theme::layerColour (0).getARGB(), 0xffe8412eu);
    EXPECT_EQ (theme::layerColour (4).getARGB(), 0xffff8a1fu);
    EXPECT_EQ (theme::layerColour (9).getARGB(), 0xffa878ffu);
    // Index −3 clamps to 0 and index 12 clamps to 9.
    EXPECT_EQ (theme::layerColour (-3), theme::layerColour (0));
    EXPECT_EQ (theme::layerColour (12), theme::layerColour (9));
}

TEST (Theme, GroupTintTakesTheFirstMatchingWordIgnoringCase)
{
    const struct
    {
        const char* name;
        juce::Colour tint;
    } cases[] = {
        {"Reverb + Delay", theme::accentPurple}, // delay is tested before reverb
        {"REVERB", theme::accentBlue},
        {"reverb", theme::accentBlue},
        {"EQ e Filtro", theme::ledGreen}, // eq before filtro
        {"Compressor", theme::accentOrange},
        {"", theme::ledYellow},
        {"FILTRO E ENVELOPE", theme::accentBlue},
        {"EFEITOS", theme::accentPurple},
        {"Volume", theme::ledYellow},
    };
    // The name is streamed into the failure message to identify the failing case.
    for (const auto& c : cases)
        EXPECT_EQ (theme::groupTint (c.name), c.tint) << c.name;
}

TEST (Theme, FontsShrinkLessThanTheDesktopScale)
{
    const struct
    {
        float scale;
        float height;
    } cases[] = {
        {0.5f, 12.0f * 1.35f},                   // (1/0.5)^0.65 = 1.57, limited to 1.35
        {0.8f, 12.0f * std::pow (1.25f, 0.65f)}, // 1.156
        {1.0f, 12.0f},
        {2.0f, 12.0f}, // growing scales leave fonts alone
    };
    {
        test::ScopedGlobalScale windowScale;
        for (const auto& c : cases)
        {
            windowScale.set (c.scale);
            // At scale 0.8 the expected height is 12 × 1.25^0.65 ≈ 12 × 1.156 ≈ 13.87, checked to
            // within 0.001.
            EXPECT_NEAR (theme::font (12).getHeight(), c.height, 1.0e-3f) << c.scale;
        }
    }

    // A requested 0.5 px is raised to 1 px; the second argument asks for bold.
    const auto tiny = theme::font (0.5f, true);
    EXPECT_FLOAT_EQ (tiny.getHeight(), 1.0f);
    EXPECT_TRUE (tiny.isBold());
    EXPECT_FALSE (theme::font (13).isBold());
    EXPECT_EQ (
        theme::font (13).getTypefacePtr()->getName(),
        juce::Font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain).getTypefacePtr()->getName());
}

TEST (Fonts, DisplayFontIsTheEmbeddedTypefaceAtLeastOnePixelHigh)
{
    const auto zero = fonts::display (0.0f);
    EXPECT_FLOAT_EQ (zero.getHeight(), 1.0f);
    EXPECT_FLOAT_EQ (fonts::display (28.0f).getHeight(), 28.0f);

    // Two different sizes must share one typeface object, so the face is not rebuilt per size.
    const auto a = fonts::display (12.0f).getTypefacePtr();
    const auto b = fonts::display (40.0f).getTypefacePtr();
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a.get(), b.get());
    EXPECT_EQ (a->getName(), "Poppins");
    EXPECT_EQ (a->getStyle(), "Bold");

    const auto sans = theme::font (12).getTypefacePtr();
    EXPECT_NE (sans->getName(), a->getName());

    // The embedded face has real glyphs: a text is wider than nothing.
    EXPECT_GT (fonts::display (20.0f).getStringWidthFloat ("KORVALA"), 40.0f);
}
