/*
 * Builds and draws the master strip. The constructor binds the fader to the master volume
 * parameter, feeds the meter from the engine's two-channel master level and hands the limiter and
 * detail buttons to MasterLights. resized takes a title row from the top and a button row from the
 * bottom, then gives the rest to the meter and fader. paint draws the card, the "MASTER" title and
 * a CLIP lamp inside titleArea, so it relies on a layout having set that rectangle first.
 */
#include "main_screen/MasterStripComponent.h"

#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/Limits.h"
#include "main_screen/StripPainting.h"

namespace kzr
{
namespace
{
    constexpr int inset = 6;
    constexpr int headerHeight = 34;
    constexpr int titleHeight = 24;
    constexpr int rowHeight = 34;
    constexpr int gap = 6;
    constexpr int meterWidth = 22;
    constexpr int maxFaderWidth = 56;
    constexpr int clipWidth = 34;
} // namespace

MasterStripComponent::MasterStripComponent (PlayerProcessor& p)
    : processor (p)
    , meter (p.engine.masterLevel.data(), 2, limits::masterStripMeterSegments, &p.engine.preparedFlag())
    , detailButton (icons::Kind::sliders, theme::accentOrange)
    , lights (p, limiterButton, detailButton)
{
    auto& params = processor.parameters;
    fader.attachTo (*params.master_volume);
    fader.setReferenceMark (0.0, limits::volumeDetentWindowDb);
    fader.slider.setColour (theme::valueColourId, theme::accentOrange);
    addAndMakeVisible (fader);
    addAndMakeVisible (meter);

    detailButton.setAccent (theme::accentOrange);
    detailButton.onClick = [this]
    {
        if (onOpenMaster)
            onOpenMaster();
    };
    addAndMakeVisible (detailButton);

    addAndMakeVisible (limiterButton);

    // The clip lamp lives only in the title row, so a clip change repaints just that rectangle and
    // leaves the meter and fader alone.
    lights.onClipChanged = [this] { repaint (titleArea); };
}

void MasterStripComponent::resized()
{
    auto area = getLocalBounds().reduced (inset);
    area.removeFromTop (2);
    // The header band is 34 px, but the title takes only its top 24 px; the remaining 10 px stay
    // empty before the gap.
    titleArea = area.removeFromTop (headerHeight).removeFromTop (titleHeight);
    area.removeFromTop (gap);

    auto row = area.removeFromBottom (rowHeight);
    detailButton.setBounds (row.removeFromRight (rowHeight).reduced (1));
    row.removeFromRight (4);
    limiterButton.setBounds (row);

    area.removeFromBottom (gap);
    meter.setBounds (area.removeFromRight (meterWidth).reduced (0, gap));
    area.removeFromRight (gap);
    // The fader is at most 56 px wide and centred in what the meter leaves; for example, an area
    // 80 px wide gives fw 56, placed at area.getX() + 12.
    const int fw = std::min (area.getWidth(), maxFaderWidth);
    fader.setBounds (area.getX() + (area.getWidth() - fw) / 2, area.getY(), fw, area.getHeight());
}

void MasterStripComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    stripPainting::drawCard (g, w, (float) getHeight(), theme::panelRaised);
    stripPainting::drawColourBar (g, w, theme::accentOrange);

    g.setColour (theme::textPrimary);
    g.setFont (theme::font (12.0f, true).withExtraKerningFactor (0.1f));
    g.drawText ("MASTER", titleArea, juce::Justification::centredLeft, true);

    const auto t = titleArea.toFloat();
    // The lamp is 34 px wide and anchored to the right edge of the title row, shrinking to the
    // row's width when the row is narrower.
    const float lw = std::min (t.getWidth(), (float) clipWidth);
    g.setColour (lights.clipLit ? theme::ledRed : theme::panelInset);
    // The lamp is inset 6 px at the top and bottom; std::max keeps its height at zero rather than
    // negative when the row is under 12 px tall.
    g.fillRoundedRectangle (t.getRight() - lw, t.getY() + 6.0f, lw, std::max (t.getHeight() - 12.0f, 0.0f), 4.0f);
    g.setColour (lights.clipLit ? juce::Colour (0xff000000) : theme::textMuted);
    g.setFont (theme::font (8.5f, true));
    g.drawText ("CLIP", juce::Rectangle<float> (t.getRight() - lw, t.getY(), lw, t.getHeight()),
                juce::Justification::centred, true);
}
} // namespace kzr
