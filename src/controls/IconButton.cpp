/*
 * Draws an optional rounded plate and outline, then the icon. Without a caption the icon sits
 * centred in the button; with one, the icon sits in a left slot and the text follows it. The
 * toggle state picks the colours: on uses the accent, and off uses idleColour for the content.
 * captionArea and widthToShow share iconSide and captionGap, so the width one reports fits the box
 * the other lays out. setFlat and setAccent repaint at once.
 */
#include "controls/IconButton.h"

#include "controls/Limits.h"
#include "controls/Theme.h"

#include <cmath>

namespace kzr
{
IconButton::IconButton (icons::Kind k, juce::Colour a)
    : juce::Button ({})
    , kind (k)
    , accent (a)
    , idleColour (juce::Colours::transparentBlack)
{
}

IconButton::~IconButton() = default;

void IconButton::setFlat (bool shouldBeFlat)
{
    flat = shouldBeFlat;
    repaint();
}

void IconButton::setAccent (juce::Colour newAccent)
{
    accent = newAccent;
    repaint();
}

namespace
{
    // The icon's side in a button `height` pixels high.
    int iconSide (int height)
    {
        // Height less the margin above and below, never negative, capped at iconButtonMaxIcon; a
        // button shorter than two margins gets a zero-sized icon.
        return std::min (std::max (height - 2 * controls::iconButtonMargin, 0), controls::iconButtonMaxIcon);
    }

    // The icon's slot left of a caption: the icon and a gap.
    constexpr int captionGap = 6;
} // namespace

juce::Font IconButton::captionFont()
{
    return theme::font (controls::iconButtonCaptionHeight, true);
}

juce::Rectangle<int> IconButton::captionArea() const
{
    constexpr int m = controls::iconButtonMargin;
    const int availW = std::max (getWidth() - 2 * m, 0);
    const int availH = std::max (getHeight() - 2 * m, 0);
    // The slot is clamped to the inner width, so on a narrow button the caption box shrinks to
    // zero width instead of going negative.
    const int slot = std::min (availW, iconSide (getHeight()) + captionGap);
    return {m + slot, m, availW - slot, availH};
}

int IconButton::widthToShow (const juce::String& caption, int height)
{
    // Rounded up so that a fractional text width never leaves the caption a pixel short and
    // ellipsised.
    const auto textWidth = (int) std::ceil (captionFont().getStringWidthFloat (caption));
    return 2 * controls::iconButtonMargin + iconSide (height) + captionGap + textWidth;
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = getWidth(), h = getHeight();
    const bool on = getToggleState();

    if (!flat)
    {
        // Pressing takes precedence over hovering and brightens more; both start from the
        // toggle-dependent base colour.
        auto plate = on ? accent.withAlpha ((juce::uint8) 0x2e) : theme::panelRaised;
        if (down)
            plate = plate.brighter (0.15f);
        else if (highlighted)
            plate = plate.brighter (0.06f);

        // Inset by half a pixel so the 1-pixel outline falls on whole pixels; the size is clamped
        // for zero-sized buttons.
        const juce::Rectangle<float> r (0.5f, 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0));
        g.setColour (plate);
        g.fillRoundedRectangle (r, controls::buttonCorner);
        g.setColour (on ? accent.withAlpha ((juce::uint8) 0xcc) : theme::borderLight);
        g.drawRoundedRectangle (r, controls::buttonCorner, 1.0f);
    }

    const auto content = on ? accent : (idleColour.getAlpha() == 0 ? theme::textPrimary : idleColour);
    constexpr int m = controls::iconButtonMargin;
    const int availW = std::max (w - 2 * m, 0);
    const int availH = std::max (h - 2 * m, 0);
    const int s = iconSide (h);
    const auto caption = getButtonText();

    if (caption.isNotEmpty())
    {
        const auto box = captionArea();
        // The slot is recovered from captionArea, so icon and caption use the same split. With a
        // full slot of s + captionGap, the icon sits captionGap / 2 pixels in.
        const int slot = box.getX() - m;
        icons::draw (g, kind, juce::Rectangle<int> (m + (slot - s) / 2, m + (availH - s) / 2, s, s).toFloat(), content);
        g.setColour (content);
        g.setFont (captionFont());
        g.drawText (caption, box, juce::Justification::centredLeft, true);
    }
    else
    {
        icons::draw (g, kind, juce::Rectangle<int> (m + (availW - s) / 2, m + (availH - s) / 2, s, s).toFloat(),
                     content);
    }
}
} // namespace kzr
