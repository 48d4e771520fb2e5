#include "controls/GridFitTypeface.h"
#include "controls/Fonts.h"
#include "controls/Theme.h"
#include "support/Scoped.h"
#include "support/TextInk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kzr;

namespace
{
// Light text on the panel colour, as the strips draw their titles, through a
// context scaled as a window at that desktop scale draws.
juce::Image render (const juce::String& text, const juce::Font& font, float scale)
{
    juce::Image image (juce::Image::RGB, 40 * (int) std::ceil (scale), 60 * (int) std::ceil (scale), true);
    juce::Graphics g (image);
    g.fillAll (theme::panel);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (theme::textPrimary);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (2.0f, 2.0f, 36.0f, 50.0f), juce::Justification::topLeft, false);
    return image;
}
} // namespace

// A dot or accent less than a pixel away from the letter's body used to merge
// with it ("Vazio" read "Vazlo" at 14 px): each keeps a clear row at every
// size the screens use and at every window scale (fonts shrink less than the
// rest of a window that the desktop scales down).
TEST (GridFitTypeface, MarksStayApartFromTheirLetterAtEverySizeAndScale)
{
    const juce::String texts[] = {
        "i", "j", ":", "!", juce::String::fromUTF8 ("\xc3\xa3"), juce::String::fromUTF8 ("\xc3\xa9")};
    const float scales[] = {0.75f, 0.879f, 1.0f, 1.25f, 2.0f};
    test::ScopedGlobalScale windowScale;

    for (const float scale : scales)
    {
        windowScale.set (scale);
        for (const auto& text : texts)
            for (const bool bold : {true, false})
                for (float height = 8.5f; height <= 20.0f; height += 0.125f)
                {
                    const auto image = render (text, theme::font (height, bold), scale);
                    const auto runs = test::inkRows (image, image.getBounds(), theme::panel, theme::textPrimary);
                    EXPECT_EQ (runs.size(), 2u)
                        << text << (bold ? " bold " : " plain ") << height << " px at window scale " << scale;
                }
    }
}

TEST (GridFitTypeface, LaysOutTextExactlyAsTheFaceItFits)
{
    for (const bool bold : {true, false})
    {
        const juce::Font system (juce::Font::getDefaultSansSerifFontName(), 14.0f,
                                 bold ? juce::Font::bold : juce::Font::plain);
        const auto fitted = theme::font (14.0f, bold);
        EXPECT_EQ (fitted.getTypefacePtr()->getName(), system.getTypefacePtr()->getName());
        EXPECT_EQ (fitted.isBold(), bold);
        for (const auto* text : {"Vazio", "LAYER 10", "-- escolher arquivo --"})
        {
            EXPECT_FLOAT_EQ (fitted.getStringWidthFloat (text), system.getStringWidthFloat (text)) << text;
            EXPECT_FLOAT_EQ (fitted.getAscent(), system.getAscent());
        }
    }
    EXPECT_GT (fonts::display (20.0f).getStringWidthFloat ("player"), 40.0f);
}

TEST (GridFitTypeface, EdgesGoToWholeRowsInOrderAndNearTheBaselineByRounding)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Range<float>> bars; // contours as horizontal bars, top to bottom (y down)
        std::vector<juce::Range<float>> expected;
    };
    const Case cases[] = {
        {"dot 0.85 px above a stem", {{-9.14f, -7.42f}, {-6.58f, 0.0f}}, {{-10.0f, -8.0f}, {-7.0f, 0.0f}}},
        {"apart by whole rows already", {{-9.0f, -8.0f}, {-7.0f, 0.0f}}, {{-9.0f, -8.0f}, {-7.0f, 0.0f}}},
        {"stroke 0.4 px thin keeps a row", {{-4.2f, -3.8f}}, {{-5.0f, -4.0f}}},
        {"mark below the baseline", {{-7.0f, 0.2f}, {0.9f, 2.3f}}, {{-7.0f, 0.0f}, {1.0f, 2.0f}}},
        {"edges closer than a third of a row meet", {{-7.1f, 0.0f}, {-6.9f, -6.0f}}, {{-7.0f, 0.0f}, {-7.0f, -6.0f}}},
    };

    for (const auto& c : cases)
    {
        juce::Path outline;
        for (const auto& bar : c.bars)
            outline.addRectangle (0.0f, bar.getStart(), 4.0f, bar.getLength());

        const auto fitted = GridFitTypeface::fitToRows (outline, {});
        std::vector<juce::Range<float>> bars;
        juce::Path::Iterator it (fitted);
        juce::Range<float> bar;
        bool first = true;
        while (it.next())
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
            {
                if (!first)
                    bars.push_back (bar);
                bar = {it.y1, it.y1};
                first = false;
            }
            else if (it.elementType == juce::Path::Iterator::lineTo)
                bar = bar.getUnionWith (it.y1);
        }
        bars.push_back (bar);

        ASSERT_EQ (bars.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < bars.size(); ++i)
        {
            EXPECT_FLOAT_EQ (bars[i].getStart(), c.expected[i].getStart()) << c.name << " bar " << i;
            EXPECT_FLOAT_EQ (bars[i].getEnd(), c.expected[i].getEnd()) << c.name << " bar " << i;
        }
    }

    // A rotated glyph is drawn as its plain outline.
    juce::Path bar;
    bar.addRectangle (0.0f, -0.6f, 4.0f, 0.4f);
    const auto turned = juce::AffineTransform::rotation (0.3f);
    auto expected = bar;
    expected.applyTransform (turned);
    EXPECT_EQ (GridFitTypeface::fitToRows (bar, turned).getBounds(), expected.getBounds());
}
