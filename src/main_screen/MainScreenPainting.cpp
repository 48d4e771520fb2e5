/*
 * Paints the main window's backdrop: a solid background, the brand word mark where a rectangle is
 * given, and a footer line with the upper-case application name and version on the left and,
 * outside portrait, the slogan centred across the footer. Both functions are free and stateless;
 * every position comes from the caller.
 */
#include "main_screen/MainScreenPainting.h"

#include "controls/Theme.h"
#include "instruments/ProgramVersion.h"
#include "main_screen/BrandTexts.h"
#include "main_screen/BrandWordmark.h"
#include "main_screen/Limits.h"

namespace kzr::mainscreen
{
namespace
{
    constexpr float footerFontHeight = 10.5f;
    constexpr float footerKerning = 0.12f;
} // namespace

juce::String footerText()
{
    // Three spaces separate the name from the version.
    return juce::String (version::applicationName).toUpperCase() + "   v" + version::text;
}

void paint (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> wordmarkArea,
            juce::Rectangle<int> footerArea, LayoutMode mode)
{
    g.setColour (theme::background);
    g.fillRect (bounds);

    if (wordmarkArea.getWidth() >= 1 && wordmarkArea.getHeight() >= 1)
        if (auto* mark = BrandWordmark::get (theme::textPrimary))
            mark->drawWithin (g, wordmarkArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    g.setColour (theme::textMuted);
    g.setFont (theme::font (footerFontHeight).withExtraKerningFactor (footerKerning));
    // The name box is inset by limits::footerInset on both sides, with its width clamped at zero
    // for very narrow footers.
    const juce::Rectangle<int> nameBox (footerArea.getX() + limits::footerInset, footerArea.getY(),
                                        std::max (footerArea.getWidth() - 2 * limits::footerInset, 0),
                                        std::max (footerArea.getHeight(), 0));
    g.drawText (footerText(), nameBox, juce::Justification::centredLeft, true);

    if (mode != LayoutMode::Portrait)
        g.drawText (brand::slogan, footerArea, juce::Justification::centred, true);
}
} // namespace kzr::mainscreen
