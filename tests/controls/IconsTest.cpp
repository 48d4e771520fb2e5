#include "controls/Icons.h"
#include "controls/Limits.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
constexpr int kindCount = controls::iconKindCount;

icons::Kind kindAt (int i)
{
    return static_cast<icons::Kind> (i);
}
} // namespace

TEST (Icons, EveryKindLiesInsideTheDesignBoxAndNothingBeyond)
{
    for (int i = 0; i < kindCount; ++i)
    {
        const auto path = icons::designPath (kindAt (i));
        ASSERT_FALSE (path.isEmpty()) << i;
        const auto b = path.getBounds();
        EXPECT_GE (b.getX(), 0.0f) << i;
        EXPECT_GE (b.getY(), 0.0f) << i;
        EXPECT_LE (b.getRight(), 24.0f) << i;
        EXPECT_LE (b.getBottom(), 24.0f) << i;
    }
    EXPECT_TRUE (icons::designPath (kindAt (kindCount)).isEmpty());
    EXPECT_TRUE (icons::fittedPath (kindAt (kindCount), {0, 0, 24, 24}).isEmpty());

    // Nothing is drawn for an unknown kind.
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    juce::Graphics g (image);
    icons::draw (g, kindAt (kindCount), {0, 0, 24, 24}, juce::Colours::white);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST (Icons, FittingScalesUniformlyAndCentres)
{
    const struct
    {
        icons::Kind kind;
        juce::Rectangle<float> area;
        juce::Rectangle<float> expected;
    } cases[] = {
        // A horizontal line takes the area's width.
        {icons::Kind::minus, {0, 0, 24, 24}, {0, 12, 24, 0}},
        {icons::Kind::minus, {10, 10, 48, 20}, {10, 20, 48, 0}},
        // Folder bounds 20 × 14 scale by 1.2 and sit 3.6 down.
        {icons::Kind::folder, {0, 0, 24, 24}, {0, 3.6f, 24, 16.8f}},
        // A square icon into a wide area: height decides, centred across.
        {icons::Kind::close, {0, 0, 48, 24}, {12, 0, 24, 24}},
    };
    for (const auto& c : cases)
    {
        const auto b = icons::fittedPath (c.kind, c.area).getBounds();
        EXPECT_NEAR (b.getX(), c.expected.getX(), 1.0e-3f);
        EXPECT_NEAR (b.getY(), c.expected.getY(), 1.0e-3f);
        EXPECT_NEAR (b.getWidth(), c.expected.getWidth(), 1.0e-3f);
        EXPECT_NEAR (b.getHeight(), c.expected.getHeight(), 1.0e-3f);
    }

    // An area without size leaves the icon in design units.
    EXPECT_EQ (icons::fittedPath (icons::Kind::folder, {3, 3, 0, 0}).getBounds(),
               icons::designPath (icons::Kind::folder).getBounds());
}

TEST (Icons, PowerArcLeavesItsGapAtTheTop)
{
    const auto path = icons::designPath (icons::Kind::power);
    juce::Path::Iterator it (path);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.elementType, juce::Path::Iterator::startNewSubPath);
    EXPECT_NEAR (it.x1, 16.234819f, 1.0e-4f);
    EXPECT_NEAR (it.y1, 6.309983f, 1.0e-4f);

    juce::Point<float> last;
    int arcPoints = 1;
    while (it.next() && it.elementType == juce::Path::Iterator::lineTo)
    {
        last = {it.x1, it.y1};
        ++arcPoints;
    }
    EXPECT_NEAR (last.x, 7.765183f, 1.0e-4f);
    EXPECT_NEAR (last.y, 6.309982f, 1.0e-4f);
    EXPECT_GT (arcPoints, 90); // 0.6 .. 5.68 rad in steps of 0.05

    // The stem is the second sub-path.
    EXPECT_EQ (it.elementType, juce::Path::Iterator::startNewSubPath);
    EXPECT_FLOAT_EQ (it.x1, 12.0f);
    EXPECT_FLOAT_EQ (it.y1, 3.0f);
}

TEST (Icons, StrokedAndFilledKindsPaintWhereTheirShapesAre)
{
    auto render = [] (icons::Kind kind)
    {
        juce::Image image (juce::Image::ARGB, 48, 48, true);
        juce::Graphics g (image);
        icons::draw (g, kind, {0, 0, 48, 48}, juce::Colours::white);
        return image;
    };

    // Minus: a 1.8 px line across the middle, nothing above it.
    const auto minus = render (icons::Kind::minus);
    EXPECT_GT (minus.getPixelAt (24, 24).getAlpha(), 200);
    EXPECT_EQ (minus.getPixelAt (24, 10).getAlpha(), 0);

    // Gear (even-odd): the hub is a hole, the ring between the circles is solid.
    const auto gear = render (icons::Kind::gear);
    EXPECT_EQ (gear.getPixelAt (24, 24).getAlpha(), 0);
    EXPECT_GT (gear.getPixelAt (24, 24 + 11).getAlpha(), 200);

    // Star is filled: its centre is painted.
    EXPECT_GT (render (icons::Kind::star).getPixelAt (24, 24).getAlpha(), 200);
    // Empty circle is stroked: its centre line crosses the middle, its rim too.
    EXPECT_GT (render (icons::Kind::empty).getPixelAt (24, 24).getAlpha(), 150);
}
