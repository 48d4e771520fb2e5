/*
 * Holds the master section: seven knobs and a volume fader bound to the master parameters, a
 * two-channel level meter, a limiter button, an EQ button that calls onOpenMaster, and clip lights
 * that trigger repaints. Callers set `layout` and `compact` and then call resized. Layout 3
 * arranges a sheet whose fader bank groups the knobs as faders, with the meter and limiter in a
 * right-hand column. Any other layout arranges a panel with the volume fader, meter, limiter and
 * EQ button, using wide metrics for 0 and narrow ones otherwise. The static height functions let a
 * parent size a panel before creating it.
 */
#include "main_screen/MasterComponent.h"

#include "controls/Limits.h"
#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/Limits.h"
#include "main_screen/StripPainting.h"

namespace kzr
{
namespace
{
    // The panel layouts: 0 wide, 1 narrow.
    struct PanelMetrics
    {
        // All values are pixels: margins, title band, bottom button row, gaps, meter width and
        // inset, and the fader column.
        int marginX, marginY, title, bottomRow, gap, meterWidth, meterInset, faderWidth;
    };
    constexpr PanelMetrics wideMetrics{12, 8, 36, 44, 10, 28, 6, 92};
    constexpr PanelMetrics narrowMetrics{10, 6, 30, 34, 6, 18, 4, 72};
    // A fader lying across a low panel: its value line and a row for the cap.
    constexpr int lyingFaderHeight = 42;
    // An upright fader with the least useful travel: its value line, 4 px
    // above and below the track and the cap's margin at both ends.
    constexpr int uprightFaderHeight = 18 + 8 + 2 * controls::sliderThumbRadius + controls::faderMinTravel;

    // A narrow panel (layout 1) around a fader row of the given height.
    constexpr int narrowPanelHeightAround (int faderRow)
    {
        const auto& m = narrowMetrics;
        // Fixed parts are 12 + 30 + 34 + 6 = 82 px, so a 42 px lying fader gives 124.
        return 2 * m.marginY + m.title + m.bottomRow + m.gap + faderRow;
    }

    constexpr int sheetLayout = 3;
    constexpr int sheetColumnMax = 190;
    constexpr int sheetButtonHeight = 32;
    constexpr int sheetMeterWidth = 26;
    constexpr int sheetBankGap = 12;
    // The clip label sits above the meter inside the component.
    constexpr int sheetClipTop = 6;
    constexpr int sheetClipHeight = 14;
    constexpr int sheetMeterTop = 22;
    // 12 px under the meter, plus the 16 px the label takes above it.
    constexpr int sheetMeterLoss = 28;

    constexpr int titleBand = 34;
    constexpr int titleBandCompact = 28;
    constexpr int clipBoxWidth = 50;
} // namespace

MasterComponent::MasterComponent (PlayerProcessor& p)
    : processor (p)
    , delayTailKnob (juce::String::fromUTF8 ("DURA\xc3\x87\xc3\x83O"))
    , meter (p.engine.masterLevel.data(), 2, limits::masterMeterSegments, &p.engine.preparedFlag())
    , eqButton (icons::Kind::sliders, theme::accentOrange)
    , lights (p, limiterButton, eqButton)
{
    auto& params = processor.parameters;
    const std::pair<Knob*, juce::RangedAudioParameter*> knobs[] = {{&lowKnob, params.master_low},
                                                                   {&midKnob, params.master_mid},
                                                                   {&highKnob, params.master_high},
                                                                   {&reverbKnob, params.master_reverb},
                                                                   {&delayKnob, params.master_delay},
                                                                   {&delayTimeKnob, params.master_delay_time},
                                                                   {&delayTailKnob, params.master_delay_tail}};
    // Knobs are added as hidden children; in the shown code they appear only through the fader
    // bank's groups.
    for (const auto& [knob, parameter] : knobs)
    {
        knob->attachTo (*parameter);
        addChildComponent (*knob);
    }

    volumeFader.attachTo (*params.master_volume);
    volumeFader.slider.setColour (theme::valueColourId, theme::accentOrange);
    volumeFader.setDetent (0.0, limits::volumeDetentWindowDb);
    addAndMakeVisible (volumeFader);

    addAndMakeVisible (meter);

    addAndMakeVisible (limiterButton);

    eqButton.setTooltip ("EQ e retornos do master");
    eqButton.onClick = [this]
    {
        if (onOpenMaster)
            onOpenMaster();
    };
    addAndMakeVisible (eqButton);

    faderBank.setGroups ({{"EQUALIZADOR", {&lowKnob, &midKnob, &highKnob}, nullptr},
                          {"REVERB", {&reverbKnob}, nullptr},
                          {"DELAY", {&delayKnob, &delayTimeKnob, &delayTailKnob}, nullptr}});
    // Detents are set only where the fader bank returns a fader for the knob; a knob without one
    // is skipped.
    const std::tuple<Knob*, double, double> ownDetents[] = {{&reverbKnob, 50.0, 2.0},
                                                            {&delayKnob, 50.0, 2.0},
                                                            {&delayTimeKnob, 380.0, 12.0},
                                                            {&delayTailKnob, 2500.0, 80.0}};
    for (const auto& [knob, value, window] : ownDetents)
        if (auto* fader = faderBank.faderFor (knob))
            fader->setDetent (value, window);
    addChildComponent (faderBank);

    // CLIP is drawn in paint, so a change in the lights needs a repaint.
    lights.onClipChanged = [this] { repaint(); };
}

juce::Rectangle<int> MasterComponent::sheetClipArea() const
{
    // The clip label sits directly above the meter and shares its x and 26 px width.
    return {meter.getX(), sheetClipTop, sheetMeterWidth, sheetClipHeight};
}

void MasterComponent::resized()
{
    // Layout 3 is the sheet; every other value is a panel.
    if (layout == sheetLayout)
        layoutSheet();
    else
        layoutPanel();
}

void MasterComponent::layoutSheet()
{
    volumeFader.setVisible (false);
    eqButton.setVisible (false);
    limiterButton.setVisible (true);
    faderBank.setVisible (true);

    const int w = getWidth();
    const int h = getHeight();
    // The right column is a third of the width, capped at 190: 190 px at w = 900, 150 px at w =
    // 450.
    const int lw = std::min ({w / 3, w, sheetColumnMax});
    const int b = std::min (h, sheetButtonHeight);
    limiterButton.setBounds (w - lw, h - b, lw, b);

    const int r = h - b;
    // With h = 400: r = 368, so the meter is 368 - 10 - 28 = 330 px high from y = 22, centred in
    // the right column.
    meter.setBounds ((w - lw) + (lw - sheetMeterWidth) / 2, sheetMeterTop, sheetMeterWidth,
                     std::max (r - std::min (r, 10) - sheetMeterLoss, 0));
    faderBank.setBounds (0, 0, (w - lw) - std::min (w - lw, sheetBankGap), h);
}

void MasterComponent::layoutPanel()
{
    volumeFader.setVisible (true);
    limiterButton.setVisible (true);
    eqButton.setVisible (true);
    faderBank.setVisible (false);

    const auto& m = layout == 0 ? wideMetrics : narrowMetrics;
    const int aw = std::max (getWidth() - 2 * m.marginX, 0);
    const int ah = std::max (getHeight() - 2 * m.marginY, 0);
    const int tb = std::min (ah, m.title);
    // The title takes height first, then the bottom row, and the meter and fader get whatever is
    // left, possibly zero.
    const int bb = std::min (ah - tb, m.bottomRow);
    const int mh = ah - tb - bb;

    const int rowY = m.marginY + tb + mh;
    const int rowX = m.marginX + 4;
    const int rw = std::max (aw - 8, 0);
    // The EQ button is a square of the row's height at its right end; the limiter fills the rest
    // less a 6 px gap.
    const int s = std::min (rw, bb);
    eqButton.setBounds (rowX + rw - s + 1, rowY + 1, std::max (s - 2, 0), std::max (bb - 2, 0));
    limiterButton.setBounds (rowX, rowY, (rw - s) - std::min (rw - s, 6), bb);

    const int mh2 = mh - std::min (mh, m.gap);
    const int mw = std::min (aw, m.meterWidth);
    meter.setBounds (m.marginX + aw - mw, m.marginY + tb + m.meterInset, mw, std::max (mh2 - 2 * m.meterInset, 0));

    // q is the width left of the meter after the gap; the fader is centred in it at most
    // faderWidth wide.
    const int q = (aw - mw) - std::min (aw - mw, m.gap);
    const int fw = std::min (q, m.faderWidth);
    // Reset to upright first, so the travel test below starts from the upright form at the new
    // bounds.
    if (volumeFader.horizontal)
        volumeFader.setHorizontal (false);
    volumeFader.setBounds (m.marginX + (q - fw) / 2, m.marginY + tb, fw, mh2);

    // A panel wider than tall and too low for the upright fader's travel (the
    // short portrait band) lays the fader across the room left of the meter.
    if (getWidth() > getHeight() && volumeFader.travel() < controls::faderMinTravel)
    {
        volumeFader.setHorizontal (true);
        volumeFader.setBounds (m.marginX, m.marginY + tb, q, mh2);
    }
}

int MasterComponent::lowestPanelHeight()
{
    return narrowPanelHeightAround (lyingFaderHeight);
}

int MasterComponent::lowestUprightPanelHeight()
{
    return narrowPanelHeightAround (uprightFaderHeight);
}

void MasterComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (layout == sheetLayout)
    {
        // The sheet paints no card: only the CLIP label over the meter and an inset behind the
        // limiter button, 6 px wider on each side and 4 px taller at each end.
        if (lights.clipLit)
        {
            g.setColour (theme::ledRed);
            g.setFont (theme::font (10.0f, true));
            g.drawText ("CLIP", sheetClipArea(), juce::Justification::centred, true);
        }
        const auto l = limiterButton.getBounds().toFloat();
        g.setColour (theme::panelInset);
        g.fillRoundedRectangle (l.getX() - 6.0f, l.getY() - 4.0f, std::max (l.getWidth() + 12.0f, 0.0f),
                                std::max (l.getHeight() + 8.0f, 0.0f), 6.0f);
        return;
    }

    stripPainting::drawCard (g, (float) w, (float) h, theme::panel);

    // The title band is 28 px when compact and 34 otherwise, clipped to the panel height.
    const int th = std::min (compact ? titleBandCompact : titleBand, h);
    g.setColour (theme::textPrimary);
    g.setFont (theme::font (15.0f, true).withExtraKerningFactor (0.1f));
    g.drawText ("MASTER", 0, 0, w, th, juce::Justification::centred, true);

    g.setColour (theme::border);
    // A 1 px divider under the title, 14 px in from each side, skipped when no height remains.
    g.fillRect (14, th, std::max (w - 28, 0), std::max (std::min (h - th, 1), 0));

    if (lights.clipLit)
    {
        const int cw = std::min (w, clipBoxWidth);
        g.setColour (theme::ledRed);
        g.setFont (theme::font (10.0f, true));
        // CLIP sits at the top right in a 50 px box, using the full 34 px band even when the title
        // band is compact.
        g.drawText ("CLIP", w - cw, 0, cw, std::min (h, titleBand), juce::Justification::centred, true);
    }
}
} // namespace kzr
