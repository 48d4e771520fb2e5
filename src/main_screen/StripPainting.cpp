/*
 * Paints the shared strip card and the coloured top bar using fixed geometry in the caller's local
 * coordinates.
 */
#include "main_screen/StripPainting.h"

#include "controls/Theme.h"

namespace kzr::stripPainting
{
namespace
{
    constexpr float corner = 8.0f;
    constexpr float highlightInset = 8.0f;
    const juce::Colour highlight{0x09ffffff};
    constexpr float barInset = 10.0f;
    constexpr float barHeight = 3.0f;
    constexpr float barCorner = 1.5f;
} // namespace

void drawCard (juce::Graphics& g, float width, float height, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, corner);
    g.setColour (theme::border);
    // A half-pixel offset puts the 1 px outline on whole pixels. The size is clamped so a card
    // under 1 px never gets a negative size.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f), corner, 1.0f);
    g.setColour (highlight);
    g.drawLine (highlightInset, 1.0f, width - highlightInset, 1.0f, 1.0f);
}

void drawColourBar (juce::Graphics& g, float width, juce::Colour colour)
{
    g.setColour (colour);
    // The bar is inset 10 px on each side. On a strip narrower than 20 px its width is clamped to
    // zero.
    g.fillRoundedRectangle (barInset, 0.0f, std::max (width - 2.0f * barInset, 0.0f), barHeight, barCorner);
}
} // namespace kzr::stripPainting
