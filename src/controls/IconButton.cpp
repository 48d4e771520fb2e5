#include "controls/IconButton.h"

#include "controls/Limits.h"
#include "controls/Theme.h"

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

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = getWidth(), h = getHeight();
    const bool on = getToggleState();

    if (!flat)
    {
        auto plate = on ? accent.withAlpha ((juce::uint8) 0x2e) : theme::panelRaised;
        if (down)
            plate = plate.brighter (0.15f);
        else if (highlighted)
            plate = plate.brighter (0.06f);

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
    const int s = std::min (availH, controls::iconButtonMaxIcon);
    const auto caption = getButtonText();

    if (caption.isNotEmpty())
    {
        const int slot = std::min (availW, s + 6);
        icons::draw (g, kind, juce::Rectangle<int> (m + (slot - s) / 2, m + (availH - s) / 2, s, s).toFloat(), content);
        g.setColour (content);
        g.setFont (theme::font (controls::iconButtonCaptionHeight, true));
        g.drawText (caption, juce::Rectangle<int> (m + slot, m, availW - slot, availH),
                    juce::Justification::centredLeft, true);
    }
    else
    {
        icons::draw (g, kind, juce::Rectangle<int> (m + (availW - s) / 2, m + (availH - s) / 2, s, s).toFloat(),
                     content);
    }
}
} // namespace kzr
