/*
 * Checks BrandWordmark's embedded SVG and the helpers around it. The raw text must hold one path
 * with a single black fill under a group transform that flips it. get hands out one cached
 * drawable per ARGB value, with the alpha dropped from its fill. recolouredSvg swaps the black
 * fill for six upper-case hex digits, and aspectRatioOf falls back to 7 when there is no drawable
 * or no height. firstPath and fillOf dig the fill colour out of a parsed drawable tree.
 */
#include "main_screen/BrandWordmark.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// Depth-first: returns the drawable itself if it is a path, else the first path found among its
// descendants in child order, else null.
const juce::DrawablePath* firstPath (const juce::Drawable& drawable)
{
    if (auto* path = dynamic_cast<const juce::DrawablePath*> (&drawable))
        return path;
    for (auto* child : drawable.getChildren())
        if (auto* d = dynamic_cast<const juce::Drawable*> (child))
            if (auto* path = firstPath (*d))
                return path;
    return nullptr;
}

juce::Colour fillOf (const juce::Drawable* drawable)
{
    auto* path = drawable != nullptr ? firstPath (*drawable) : nullptr;
    // Gives a default Colour when there is no path, so a missing path never equals any opaque
    // colour.
    return path != nullptr ? path->getFill().colour : juce::Colour();
}
} // namespace

TEST (BrandWordmark, EmbeddedMarkIsOnePathWithOneBlackFill)
{
    const auto text = BrandWordmark::svgText();
    // Equal first and last index means "#000000" occurs at most once.
    EXPECT_EQ (text.indexOf ("#000000"), text.lastIndexOf ("#000000"));
    // The first '#' is that occurrence, so no other hex colour appears before it.
    EXPECT_EQ (text.indexOfChar ('#'), text.indexOf ("#000000")) << "no other colour";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 345.5 100");
    EXPECT_EQ (xml->getStringAttribute ("width"), "345.5");
    EXPECT_EQ (xml->getStringAttribute ("height"), "100");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    auto* group = xml->getChildElement (0);
    EXPECT_TRUE (group->hasTagName ("g"));
    const auto transform = group->getStringAttribute ("transform");
    // The ",-" shows a negative scale factor in the transform.
    EXPECT_TRUE (transform.contains ("translate") && transform.contains ("scale") && transform.contains (",-"))
        << transform;
    ASSERT_EQ (group->getNumChildElements(), 1);
    auto* path = group->getChildElement (0);
    EXPECT_TRUE (path->hasTagName ("path"));
    EXPECT_EQ (path->getStringAttribute ("fill"), "#000000");
    EXPECT_EQ (path->getStringAttribute ("fill-rule"), "nonzero");

    // The flip lands the outline inside the view box, filling its height.
    auto mark = BrandWordmark::parse (text);
    ASSERT_NE (mark, nullptr);
    // The bounds are mapped through the transform so that the flip is counted.
    const auto bounds = mark->getDrawableBounds().transformedBy (mark->getTransform());
    EXPECT_NEAR (bounds.getY(), 0.0f, 0.5f);
    EXPECT_NEAR (bounds.getBottom(), 100.0f, 0.5f);
    EXPECT_NEAR (bounds.getX(), 0.0f, 0.5f);
    EXPECT_NEAR (bounds.getRight(), 345.5f, 0.5f);
}

TEST (BrandWordmark, OneDrawablePerArgbValueEachOpaqueInItsRgb)
{
    const juce::Colour blue (0xff2f6bff);
    const juce::Colour halfBlue (0x802f6bff);

    auto* first = BrandWordmark::get (blue);
    ASSERT_NE (first, nullptr);
    // A second call with the same colour returns the same pointer, so the drawable is cached.
    EXPECT_EQ (BrandWordmark::get (blue), first);

    auto* half = BrandWordmark::get (halfBlue);
    ASSERT_NE (half, nullptr);
    EXPECT_NE (half, first);
    EXPECT_EQ (BrandWordmark::get (halfBlue), half);

    EXPECT_EQ (fillOf (first), blue);
    EXPECT_EQ (fillOf (half), blue) << "the alpha is not written";

    ASSERT_NE (BrandWordmark::Cache::instance, nullptr);
    // The cache is keyed by the full ARGB, so two colours differing only in alpha get separate
    // entries even with identical fills.
    EXPECT_EQ (BrandWordmark::Cache::instance->drawables.count (blue.getARGB()), 1u);
    EXPECT_EQ (BrandWordmark::Cache::instance->drawables.count (halfBlue.getARGB()), 1u);
}

TEST (BrandWordmark, RecolouringWritesSixUpperCaseHexDigitsOfTheRgb)
{
    const juce::String svg = R"(<svg><path fill="#000000" d="M0 0 L1 1"/></svg>)";
    const struct
    {
        juce::uint32 argb;
        const char* fill;
    } cases[] = {
        {0xfff3f5f8, "#F3F5F8"}, {0x40abcdef, "#ABCDEF"}, // alpha dropped
        {0xff000001, "#000001"},                          // zero-padded
        {0x00000000, "#000000"}, {0xff0a0b0c, "#0A0B0C"},
    };
    for (const auto& c : cases)
    {
        const auto result = BrandWordmark::recolouredSvg (svg, juce::Colour (c.argb));
        // On failure, the ARGB value is printed in hex.
        EXPECT_EQ (result, svg.replace ("#000000", c.fill)) << juce::String::toHexString ((int) c.argb);
    }
}

TEST (BrandWordmark, RatioFallsBackToSevenWithoutDrawableOrHeight)
{
    // Truncated or non-SVG text parses to null.
    EXPECT_EQ (BrandWordmark::parse ("<svg><path d="), nullptr);
    EXPECT_EQ (BrandWordmark::parse ("not an svg at all"), nullptr);
    EXPECT_FLOAT_EQ (BrandWordmark::aspectRatioOf (nullptr), 7.0f);

    auto flat = BrandWordmark::parse (R"(<svg viewBox="0 0 10 10"><path fill="#000000" d="M0 5 L10 5"/></svg>)");
    ASSERT_NE (flat, nullptr);
    // A horizontal line has zero height, so the ratio falls back to 7.
    EXPECT_FLOAT_EQ (BrandWordmark::aspectRatioOf (flat.get()), 7.0f);

    // The bounds are mapped through the drawable's own transform.
    auto box =
        BrandWordmark::parse (R"(<svg viewBox="0 0 40 10"><path fill="#000000" d="M0 0 L40 0 L40 10 L0 10 Z"/></svg>)");
    ASSERT_NE (box, nullptr);
    // 40 wide over 10 high is 4; after the y scale of 2 it is 40 / 20 = 2.
    EXPECT_NEAR (BrandWordmark::aspectRatioOf (box.get()), 4.0f, 1e-4f);
    box->setTransform (juce::AffineTransform::scale (1.0f, 2.0f));
    EXPECT_NEAR (BrandWordmark::aspectRatioOf (box.get()), 2.0f, 1e-4f);

    // The embedded mark's own ratio, measured once.
    EXPECT_NEAR (BrandWordmark::aspectRatio(), 3.455f, 0.01f);
    // The cached value equals a fresh measurement of the black drawable.
    EXPECT_EQ (BrandWordmark::aspectRatio(), BrandWordmark::aspectRatioOf (BrandWordmark::get (juce::Colours::black)));
}
