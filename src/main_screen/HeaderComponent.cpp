/*
 * Paints the header banner: a vertical panel-to-background gradient, a blue-purple-orange accent
 * line along the bottom, and the word mark with "player" beside it. When not compact it also draws
 * the tagline under them and a motto column at the right, with a gradient bar before four equal
 * rows. All positions come from the static layout function, which paint calls on every repaint
 * with the word mark's cached aspect ratio. The layout can therefore be tested without a
 * component.
 */
#include "main_screen/HeaderComponent.h"

#include "controls/Fonts.h"
#include "controls/Theme.h"
#include "main_screen/BrandTexts.h"
#include "main_screen/BrandWordmark.h"
#include "main_screen/Limits.h"
#include "main_screen/TextWidth.h"

namespace kzr
{
namespace
{
    constexpr float taglineFontHeight = 10.5f;
    constexpr float taglineKerning = 0.34f;
    constexpr float mottoFontHeight = 12.0f;
    constexpr float mottoKerning = 0.3f;

    // Runs blue to purple at the midpoint to orange along the given line. It is used both for the
    // bottom line and for the motto bar.
    juce::ColourGradient accentGradient (juce::Point<float> from, juce::Point<float> to)
    {
        juce::ColourGradient gradient (theme::accentBlue, from, theme::accentOrange, to, false);
        gradient.addColour (0.5, theme::accentPurple);
        return gradient;
    }
} // namespace

HeaderComponent::HeaderComponent() = default;

HeaderComponent::~HeaderComponent() = default;

HeaderComponent::Geometry HeaderComponent::layout (int width, int height, bool isCompact, float markRatio)
{
    const auto w = (float) width, h = (float) height;
    const float mh = isCompact ? limits::headerCompactMarkHeight : limits::headerMarkHeight;
    const float px = isCompact ? limits::headerCompactMargin : limits::headerMargin;
    // The block to centre vertically is the mark alone when compact, or the mark plus room for the
    // tagline.
    const float bh = isCompact ? mh : mh + limits::headerTaglineRoom;

    Geometry geo;
    geo.wordFontHeight = limits::wordmarkWordScale * mh;
    const auto wordFont = fonts::display (geo.wordFontHeight);
    const float tw = textwidth::ofGlyphs (wordFont, brand::word);
    const float mw = mh * markRatio;
    const float gap = limits::wordmarkGapScale * mh;
    // The group is the mark, the gap and the word's glyph width, plus 2 px so the text is not
    // clipped.
    const float gw = mw + gap + tw + 2.0f;

    // The group starts at the margin when it fits, else it is centred on the
    // available width and overflows both sides equally.
    const float aw = std::max (w - 2.0f * px, 0.0f);
    const float uw = std::min (aw, gw);
    // If the group fits, uw equals gw and x0 is px. If aw is 300 and gw is 400, then uw is 300 and
    // x0 is px − 50, so the group overflows 50 px on each side.
    const float x0 = px + (uw - gw) / 2.0f;
    const float y0 = (std::max (h, 0.0f) - bh) / 2.0f;

    geo.mark = {x0, y0, std::max (mw, 0.0f), mh};
    // The word's top is set so that its baseline lies at wordmarkBaseline × mh below the mark's
    // top.
    geo.word = {x0 + mw + gap, y0 + limits::wordmarkBaseline * mh - wordFont.getAscent(), tw + 2.0f,
                wordFont.getHeight()};
    if (isCompact)
        return geo;

    geo.tagline = {x0, y0 + mh + 2.0f, gw, limits::headerTaglineHeight};

    // The motto gets only the width the group leaves free, up to its own maximum. When the group
    // fills the width, ow is 0 and the bar and text boxes collapse to zero width.
    const float ow = std::min (aw - uw, limits::headerMottoWidth);
    const float ox = px + aw - ow;
    const float top = limits::headerMottoInset;
    const float oh = std::max (h - 2.0f * top, 0.0f);
    const float bw = std::min (std::max (ow, 0.0f), limits::headerMottoBar);
    // The bar takes its width first and the gap takes what remains, so neither goes negative on a
    // very narrow header.
    const float gp = std::min (std::max (ow, 0.0f) - bw, limits::headerMottoGap);
    geo.mottoBar = {ox, top, bw, oh};
    geo.motto = {ox + bw + gp, top, std::max (ow, 0.0f) - bw - gp, oh};
    return geo;
}

void HeaderComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (theme::panel, 0.0f, 0.0f, theme::background, 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    const float line = limits::accentLineHeight;
    g.setGradientFill (accentGradient ({0.0f, h - line}, {w, h - line}));
    g.fillRoundedRectangle (0.0f, h - line, w, line, line / 2.0f);

    // Recomputed on each paint, so a change of size or of `compact` needs only a repaint.
    const auto geo = layout (getWidth(), getHeight(), compact, BrandWordmark::aspectRatio());

    if (auto* mark = BrandWordmark::get (theme::textPrimary))
        mark->drawWithin (g, geo.mark, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop, 1.0f);

    g.setColour (theme::textPrimary);
    g.setFont (fonts::display (geo.wordFontHeight));
    g.drawText (brand::word, geo.word, juce::Justification::centredLeft, true);

    if (compact)
        return;

    g.setColour (theme::textSecondary);
    g.setFont (theme::font (taglineFontHeight).withExtraKerningFactor (taglineKerning));
    g.drawText (brand::tagline, geo.tagline, juce::Justification::centred, true);

    const auto& bar = geo.mottoBar;
    g.setGradientFill (accentGradient (bar.getTopLeft(), bar.getBottomLeft()));
    g.fillRoundedRectangle (bar, 1.0f);

    g.setColour (theme::textPrimary);
    g.setFont (theme::font (mottoFontHeight).withExtraKerningFactor (mottoKerning));
    auto rows = geo.motto;
    // For example, a motto box 80 px high gives four rows of 20 px.
    const float rowHeight = rows.getHeight() / (float) brand::motto.size();
    for (const auto* text : brand::motto)
        g.drawText (text, rows.removeFromTop (rowHeight), juce::Justification::centredLeft, true);
}
} // namespace kzr
