#include "main_screen/HeaderComponent.h"
#include "controls/Theme.h"
#include "Ink.h"
#include "main_screen/BrandWordmark.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
juce::Image shoot (HeaderComponent& header)
{
    return header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);
}

// Gradients are dithered: equal within a few steps per channel.
bool similar (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (HeaderComponent, FullAndCompactBlocks)
{
    const auto ratio = BrandWordmark::aspectRatio();

    const auto full = HeaderComponent::layout (1536, 100, false, ratio);
    EXPECT_FLOAT_EQ (full.mark.getY(), 10.0f);
    EXPECT_FLOAT_EQ (full.mark.getHeight(), 62.0f);
    EXPECT_FLOAT_EQ (full.mark.getX(), 24.0f);
    EXPECT_FLOAT_EQ (full.mark.getWidth(), 62.0f * ratio);
    EXPECT_FLOAT_EQ (full.tagline.getY(), 74.0f);
    EXPECT_FLOAT_EQ (full.tagline.getBottom(), 88.0f) << "block of 80 from y 10";
    EXPECT_FLOAT_EQ (full.tagline.getX(), full.mark.getX());
    EXPECT_FLOAT_EQ (full.tagline.getRight(), full.word.getRight()) << "the tagline spans the group";
    EXPECT_FLOAT_EQ (full.motto.getY(), 8.0f);
    EXPECT_FLOAT_EQ (full.motto.getBottom(), 92.0f);
    EXPECT_FLOAT_EQ (full.motto.getHeight() / 4.0f, 21.0f);
    EXPECT_FLOAT_EQ (full.mottoBar.getWidth(), 3.0f);
    EXPECT_FLOAT_EQ (full.mottoBar.getX(), 1536.0f - 24.0f - 190.0f);
    EXPECT_FLOAT_EQ (full.motto.getX(), full.mottoBar.getRight() + 14.0f);
    EXPECT_FLOAT_EQ (full.motto.getRight(), 1536.0f - 24.0f);
    // The word sits after a gap of a fifth of the mark, its baseline at 74 %.
    EXPECT_FLOAT_EQ (full.word.getX(), full.mark.getRight() + 0.2f * 62.0f);
    EXPECT_FLOAT_EQ (full.wordFontHeight, 0.55f * 62.0f);

    const auto compact = HeaderComponent::layout (1536, 60, true, ratio);
    EXPECT_FLOAT_EQ (compact.mark.getY(), 13.0f);
    EXPECT_FLOAT_EQ (compact.mark.getHeight(), 34.0f);
    EXPECT_FLOAT_EQ (compact.mark.getX(), 14.0f);
    EXPECT_TRUE (compact.tagline.isEmpty());
    EXPECT_TRUE (compact.motto.isEmpty());
    EXPECT_TRUE (compact.mottoBar.isEmpty());

    // Without a drawable the ratio of 7 reserves 434 px for a full mark.
    EXPECT_FLOAT_EQ (HeaderComponent::layout (1536, 100, false, 7.0f).mark.getWidth(), 434.0f);
}

TEST (HeaderComponent, GroupTooWideIsCentredAndNarrowMottoKeepsBarAndGap)
{
    const auto ratio = BrandWordmark::aspectRatio();
    const auto reference = HeaderComponent::layout (1536, 100, false, ratio);
    const float gw = reference.word.getRight() - reference.mark.getX();

    // Wider than the header: overflowing both sides equally, motto without width.
    const int narrow = 200;
    const auto over = HeaderComponent::layout (narrow, 100, false, ratio);
    const float leftOverflow = 24.0f - over.mark.getX();
    const float rightOverflow = over.word.getRight() - (float) (narrow - 24);
    EXPECT_GT (leftOverflow, 0.0f);
    EXPECT_NEAR (leftOverflow, rightOverflow, 1e-3f);
    EXPECT_FLOAT_EQ (over.motto.getWidth(), 0.0f);
    EXPECT_FLOAT_EQ (over.mottoBar.getWidth(), 0.0f);

    // A share under 190 px goes wholly to the motto: bar 3, gap 14, the rest text.
    const float width = 48.0f + gw + 100.0f;
    const auto share = HeaderComponent::layout ((int) std::ceil (width), 100, false, ratio);
    const float ow = std::ceil (width) - 48.0f - gw;
    EXPECT_FLOAT_EQ (share.mark.getX(), 24.0f);
    EXPECT_FLOAT_EQ (share.mottoBar.getWidth(), 3.0f);
    EXPECT_NEAR (share.motto.getX() - share.mottoBar.getRight(), 14.0f, 1e-3f);
    EXPECT_NEAR (share.motto.getWidth(), ow - 17.0f, 1e-3f);

    // A share smaller than bar and gap: the bar first, then what is left of the gap.
    const auto tiny = HeaderComponent::layout ((int) std::ceil (48.0f + gw + 10.0f), 100, false, ratio);
    EXPECT_FLOAT_EQ (tiny.mottoBar.getWidth(), 3.0f);
    EXPECT_NEAR (tiny.motto.getWidth(), 0.0f, 1e-3f);
}

TEST (HeaderComponent, PaintsMarkAndWordAndOnlyTheFullBannerHasTaglineAndMotto)
{
    HeaderComponent header;
    header.setSize (1536, 100);
    const auto ratio = BrandWordmark::aspectRatio();

    auto image = shoot (header);
    const auto full = HeaderComponent::layout (1536, 100, false, ratio);
    EXPECT_GT (test::inkIn (image, full.mark.toNearestInt()), 200);
    EXPECT_GT (test::inkIn (image, full.word.toNearestInt()), 100);
    EXPECT_GT (test::inkIn (image, full.tagline.toNearestInt(), 0.2f), 20);
    EXPECT_GT (test::inkIn (image, full.motto.toNearestInt()), 100);
    // The top is panel, the line along the bottom starts blue and ends orange.
    EXPECT_TRUE (similar (image.getPixelAt (700, 0), theme::panel));
    EXPECT_TRUE (similar (image.getPixelAt (700, 97), theme::background));
    EXPECT_TRUE (similar (image.getPixelAt (2, 99), theme::accentBlue, 8));
    EXPECT_TRUE (similar (image.getPixelAt (768, 99), theme::accentPurple, 8));
    EXPECT_TRUE (similar (image.getPixelAt (1533, 99), theme::accentOrange, 8));

    // The word mark sits at the left and top of its box, its full height used.
    const auto markInk = test::inkBounds (image, full.mark.toNearestInt());
    EXPECT_LE (std::abs (markInk.getX() - 24), 1);
    EXPECT_LE (std::abs (markInk.getY() - 10), 1);
    EXPECT_LE (std::abs (markInk.getBottom() - 72), 1);

    EXPECT_TRUE (test::writeScreenshot (header, "header-1536x100"));

    header.compact = true;
    for (const int width : {1536, 700})
    {
        SCOPED_TRACE (width);
        header.setSize (width, 60);
        image = shoot (header);
        const auto compact = HeaderComponent::layout (width, 60, true, ratio);
        EXPECT_GT (test::inkIn (image, compact.mark.toNearestInt()), 100);
        // Below the mark and to the right of the word only background.
        EXPECT_EQ (test::inkIn (image, {0, 48, width, 10}, 0.2f), 0);
        EXPECT_EQ (test::inkIn (image, {compact.word.toNearestInt().getRight() + 2, 0, width, 57}, 0.2f), 0);
        EXPECT_TRUE (test::writeScreenshot (header, "header-" + juce::String (width) + "x60"));
    }
}
