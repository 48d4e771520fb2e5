/*
 * Shows one sound layer as a card and binds its controls to that layer's parameters in the
 * processor. The controls are knobs in four pages, a volume fader, a MIDI channel box and power,
 * solo and mute switches. Text comes from the SessionController's layer status: the change
 * listener copies title, detail, state and file name, then repaints. setDensity picks between two
 * layouts. Regular and Compact give an upright strip with an instrument picture, a file row, a
 * fader beside a meter and a row of buttons. Row gives a low card with one knob page at a time and
 * a horizontal fader and meter. Taps on the title, picture or file row, and the step buttons'
 * callback, go out through onChooseInstrument; the detail button goes out through onOpenDetail.
 */
#include "main_screen/LayerComponent.h"

#include "controls/MidiLearnMenu.h"
#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/Limits.h"
#include "main_screen/StripPainting.h"
#include "session/PresetBridge.h"
#include "session/SessionController.h"

#include <cmath>

namespace kzr
{
namespace
{
    // Matches the four groups in knobPages and the four names in pageName.
    constexpr int pageCount = 4;

    // Regular and Compact.
    constexpr int marginX = 10;
    constexpr int marginY = 8;
    constexpr int headerRegular = 40;
    constexpr int headerCompact = 36;
    constexpr int powerSlot = 34;
    constexpr int channelSlotWide = 80;
    constexpr int channelSlotNarrow = 64;
    constexpr int channelBoxWide = 76;
    constexpr int channelBoxNarrow = 60;
    constexpr int channelBoxHeight = 22;
    // Narrower strips get the short channel box.
    constexpr int narrowStripWidth = 230;
    constexpr int rowGap = 6;
    // Below this height left the instrument area keeps its smallest size.
    constexpr int instrumentRoomThreshold = 322;
    constexpr int instrumentSmall = 40;
    constexpr int instrumentRegularMax = 92;
    constexpr int instrumentCompactMax = 60;
    // Above the threshold, the picture gets whatever height is left beyond this reserve, up to the
    // density's maximum.
    constexpr int instrumentReserve = 282;
    constexpr int fileRowHeight = 26;
    constexpr int fileButton = 26;
    constexpr int middleGap = 8;
    constexpr int buttonRowHeight = 34;
    constexpr int buttonGap = 6;
    // Inner widths from this up show the mute button whatever its state.
    constexpr int muteAlwaysWidth = 178;
    constexpr int meterWidth = 18;
    constexpr int meterInset = 8;
    constexpr int faderGap = 10;
    constexpr int maxFaderWidth = 60;

    // Row.
    constexpr int rowMarginX = 8;
    constexpr int rowMarginY = 6;
    constexpr int rowHeader = 30;
    constexpr int rowSmallGap = 4;
    constexpr int rowFileHeight = 22;
    constexpr int rowFileButton = 24;
    constexpr int rowBottom = 26;
    constexpr int rowButton = 30;
    constexpr int rowButtonsGap = 8;
    constexpr int rowMeterWidth = 60;
    constexpr int rowMeterInset = 6;
    constexpr int rowMeterGap = 6;
    constexpr int pageButtonWidth = 26;
    constexpr int pageButtonHeight = 16;
    constexpr int knobBottomGap = 4;

    // Gives t steps of 1/48 from 0 to 1 across the picture's width.
    constexpr int wavePoints = 49;
    const juce::Colour overlayError{0x8c000000};
    const juce::Colour overlayPlain{0x59000000};

    juce::String pageName (int page)
    {
        // An out-of-range page is clamped to the nearest name, so 7 shows "MIX".
        static const char* const names[pageCount] = {"FX", "MOD", "EQ", "MIX"};
        return names[juce::jlimit (0, pageCount - 1, page)];
    }
} // namespace

// The layer index is clamped to 0..9 wherever it picks parameters, the meter's level buffer or the
// session status. The meter shows one channel of that level buffer.
LayerComponent::LayerComponent (int index, SessionController& s)
    : layerIndex (index)
    , session (s)
    , processor (s.getProcessor())
    , tint (theme::layerColour (index))
    , powerButton (icons::Kind::power, theme::ledGreen)
    , midKnob (juce::String::fromUTF8 ("M\xc3\x89"
                                       "DIO"))
    , detailButton (icons::Kind::sliders, theme::accentOrange)
    , meter (s.getProcessor().engine.layers[(size_t) juce::jlimit (0, 9, index)]->level.data(), 1,
             limits::layerStripMeterSegments, &s.getProcessor().engine.preparedFlag())
    , switches (*this, s.getProcessor(), index, powerButton, soloButton, muteButton)
    , detailLight (s.getProcessor(), index, detailButton)
    , resetButton (icons::Kind::empty, theme::ledGreen)
    , prevButton (icons::Kind::chevronLeft, theme::ledGreen)
    , nextButton (icons::Kind::chevronRight, theme::ledGreen)
{
    // Every control below binds to this one layer's parameter set.
    auto& p = processor.parameters.layers[(size_t) juce::jlimit (0, 9, layerIndex)];

    powerButton.setTooltip (
        "Liga/desliga o layer. Clique direito (ou toque longo) para mapear um botao do controlador.");
    // The title's colour follows "enabled": the attachment reports every change
    // of it (power button, MIDI, preset) as a click of the button.
    powerButton.onClick = [this] { repaint(); };
    addAndMakeVisible (powerButton);

    channelBox.attachTo (*p.midich);
    addAndMakeVisible (channelBox);

    // Each knob is attached to its own parameter. Volume appears twice, here and on the fader, so
    // both controls follow the same value.
    const std::pair<Knob*, juce::RangedAudioParameter*> bindings[] = {{&reverbKnob, p.reverb},
                                                                      {&delayKnob, p.delay},
                                                                      {&chorusKnob, p.chorus},
                                                                      {&cutoffKnob, p.cutoff},
                                                                      {&releaseKnob, p.release},
                                                                      {&autopanKnob, p.autopan},
                                                                      {&autopanRateKnob, p.autopan_rate},
                                                                      {&compKnob, p.comp},
                                                                      {&lowKnob, p.low},
                                                                      {&midKnob, p.mid},
                                                                      {&highKnob, p.high},
                                                                      {&volumeKnob, p.volume},
                                                                      {&panKnob, p.pan},
                                                                      {&tuneKnob, p.tune}};
    for (const auto& [knob, parameter] : bindings)
        knob->attachTo (*parameter);
    // Page sizes are 4, 4, 3 and 3 knobs. layoutRow centres whichever page is shown.
    knobPages = {{{&reverbKnob, &delayKnob, &cutoffKnob, &releaseKnob},
                  {&chorusKnob, &autopanKnob, &autopanRateKnob, &compKnob},
                  {&lowKnob, &midKnob, &highKnob},
                  {&volumeKnob, &panKnob, &tuneKnob}}};
    for (auto& page : knobPages)
        for (auto* knob : page)
        {
            knob->slider.setColour (theme::valueColourId, theme::knobArc);
            // Every knob becomes a child. setKnobPage and the layouts decide which ones are
            // visible.
            addAndMakeVisible (*knob);
        }

    // Cycles the pages 0 → 1 → 2 → 3 → 0.
    pageButton.onClick = [this] { setKnobPage ((knobPage + 1) % pageCount); };

    detailButton.setAccent (theme::accentOrange);
    detailButton.onClick = [this]
    {
        if (onOpenDetail)
            onOpenDetail (layerIndex);
    };
    addAndMakeVisible (detailButton);

    pageButton.setTooltip ("Alternar paginas: FX (REVERB DELAY CUTOFF RELEASE) / MOD (CHORUS COMP) / EQ (GRAVE "
                           "MEDIO AGUDO) / MIX (VOLUME PAN TUNE DETUNE)");
    addAndMakeVisible (pageButton);

    fader.attachTo (*p.volume);
    // Gives the fader a detent window around 0.0, limits::volumeDetentWindowDb wide.
    fader.setDetent (0.0, limits::volumeDetentWindowDb);
    fader.slider.setColour (theme::valueColourId, tint);
    addAndMakeVisible (fader);
    addAndMakeVisible (meter);

    // Only a strip narrower than muteAlwaysWidth depends on the toggle. Relaying out when the
    // state differs from the one used in the last layout shows or hides the button there.
    muteButton.onStateChange = [this]
    {
        if (muteButton.getToggleState() != muteLaidOutOn)
            resized();
    };
    soloButton.setTooltip ("Solo. Clique direito (ou toque longo) para mapear um botao do controlador.");
    muteButton.setTooltip ("Mudo. Clique direito (ou toque longo) para mapear um botao do controlador.");

    resetButton.onClick = [this] { resetParameters(); };
    resetButton.setTooltip ("Restaurar parametros do layer");
    addAndMakeVisible (soloButton);
    addAndMakeVisible (muteButton);
    addAndMakeVisible (resetButton);

    prevButton.setFlat (true);
    nextButton.setFlat (true);
    prevButton.onClick = [this] { stepInstrument (-1); };
    nextButton.onClick = [this] { stepInstrument (1); };
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);

    // Registered here and removed in the destructor, so the session never calls a deleted strip.
    // The first refresh fills the text before any change arrives.
    session.addChangeListener (this);
    setKnobPage (0);
    refreshFromSession();
}

LayerComponent::~LayerComponent()
{
    session.removeChangeListener (this);
}

// The same layer and title always give the same seed, so the wave stays put across repaints and
// changes only with the title. For example, index 2 gives 1954 plus the title's hash.
juce::int64 LayerComponent::waveSeed (int index, const juce::String& text)
{
    return (juce::int64) index * 977 + (juce::int64) text.hashCode();
}

void LayerComponent::setDensity (Density d)
{
    density = d;
    // The smaller title font is used for Compact and for Row alike.
    compact = d != Regular;
    // The row's fader and meter lie in a 26 px high strip: upright they could
    // be neither seen nor dragged.
    fader.setHorizontal (d == Row);
    meter.setHorizontal (d == Row);
    resized();
    repaint();
}

// Only the chosen page is made visible here. layoutStrip then hides every knob again, so a page
// shows only in Row.
void LayerComponent::setKnobPage (int page)
{
    knobPage = page;
    for (int i = 0; i < pageCount; ++i)
        for (auto* knob : knobPages[(size_t) i])
            knob->setVisible (i == page);
    pageButton.setButtonText (pageName (page));
    resized();
}

void LayerComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshFromSession();
}

// Copies everything paint needs, so paint never asks the session itself.
void LayerComponent::refreshFromSession()
{
    const auto& status = session.getLayerStatus (juce::jlimit (0, 9, layerIndex));
    state = status.state;
    fileText = status.file.fileName;

    switch (status.state)
    {
        case LayerStatus::empty:
            title = "Vazio";
            detail = "Toque para escolher um timbre";
            break;
        case LayerStatus::loading:
            title = status.title;
            detail = "Carregando...";
            break;
        case LayerStatus::ready:
            title = status.title;
            detail = status.detail;
            break;
        case LayerStatus::error:
            // An error with no title still reads "Erro".
            title = status.title.isEmpty() ? juce::String ("Erro") : status.title;
            detail = status.detail;
            break;
        // For any other state, title and detail keep their previous text; state and file name are
        // still updated.
        default:
            break;
    }
    repaint();
}

void LayerComponent::stepInstrument (int delta)
{
    // If the strip has been deleted by the time the session runs the callback, the SafePointer is
    // null and nothing is called.
    juce::Component::SafePointer<LayerComponent> self (this);
    session.stepInstrument (layerIndex, delta,
                            [self]
                            {
                                if (self != nullptr && self->onChooseInstrument)
                                    self->onChooseInstrument (self->layerIndex);
                            });
}

void LayerComponent::resetParameters()
{
    // A default-constructed LayerPreset holds the reset values. The engine is synced afterwards so
    // the sound follows the parameters.
    PresetBridge::applyLayerParameters (LayerPreset{}, juce::jlimit (0, 9, layerIndex), processor.parameters);
    processor.syncParametersToEngine();
}

//==============================================================================
void LayerComponent::resized()
{
    if (density == Row)
        layoutRow();
    else
        layoutStrip();
}

void LayerComponent::layoutStrip()
{
    // The strip shows no knobs: the detail button opens them instead.
    detailButton.setVisible (true);
    pageButton.setVisible (false);
    for (auto& page : knobPages)
        for (auto* knob : page)
            knob->setVisible (false);

    const int w = getWidth();
    const int iw = std::max (w - 2 * marginX, 0);
    const int ih = std::max (getHeight() - 2 * marginY, 0);
    juce::Rectangle<int> area (marginX, marginY, iw, ih);

    const int hh = density == Regular ? headerRegular : headerCompact;
    titleArea = area.removeFromTop (hh);
    powerButton.setBounds (titleArea.removeFromRight (powerSlot).reduced (2));

    // The channel box's items are rebuilt only when it crosses the width threshold, not on every
    // resize.
    const bool narrow = w < narrowStripWidth;
    channelBox.setVisible (true);
    if (channelBox.compact != narrow)
    {
        channelBox.compact = narrow;
        channelBox.rebuildItems();
    }
    const auto slot = titleArea.removeFromRight (narrow ? channelSlotNarrow : channelSlotWide);
    const int boxWidth = narrow ? channelBoxNarrow : channelBoxWide;
    // Centres the box in its slot. For a wide slot that is (80 − 76) / 2 = 2 px in; for Regular it
    // is (40 − 22) / 2 = 9 px down from the margin.
    channelBox.setBounds (slot.getX() + (slot.getWidth() - boxWidth) / 2, marginY + (hh - channelBoxHeight) / 2,
                          boxWidth, channelBoxHeight);
    // After the power and channel slots are carved off, the title area goes back to the full inner
    // width. paintHeader then keeps the text clear of the channel box with its own reserve.
    titleArea.setWidth (iw);
    titleHitArea = titleArea;

    area.removeFromTop (rowGap);
    const int r = area.getHeight();
    const int maxInstrument = density == Regular ? instrumentRegularMax : instrumentCompactMax;
    // For example, r = 300 gives 40. In Regular, r = 350 gives min(92, 68) = 68 and r = 400 gives
    // 92.
    const int ia = r < instrumentRoomThreshold ? instrumentSmall : std::min (maxInstrument, r - instrumentReserve);
    // Keeps the picture within a very short strip.
    instrumentArea = area.removeFromTop (std::min (ia, r));

    area.removeFromTop (rowGap);
    fileArea = area.removeFromTop (fileRowHeight);
    prevButton.setBounds (fileArea.removeFromLeft (fileButton));
    nextButton.setBounds (fileArea.removeFromRight (fileButton));
    // Widened back over both step buttons: the row's background spans them and a tap on its ends
    // still counts. The buttons, being children, take their own clicks.
    fileArea = fileArea.withX (fileArea.getX() - fileButton).withWidth (fileArea.getWidth() + 2 * fileButton);

    area.removeFromTop (middleGap);
    auto row = area.removeFromBottom (buttonRowHeight);
    auto middle = area;

    // A wide strip always shows mute. A narrow one shows it only while it is on, so an active mute
    // stays visible.
    const bool muteShown = iw >= muteAlwaysWidth || muteButton.getToggleState();
    muteLaidOutOn = muteButton.getToggleState();
    muteButton.setVisible (muteShown);
    // For example, iw = 200 gives (200 − 18) / 4 = 45 px per button, and iw = 150 with mute hidden
    // gives (150 − 12) / 3 = 46.
    const int bw = muteShown ? (iw - 3 * buttonGap) / 4 : (iw - 2 * buttonGap) / 3;
    soloButton.setBounds (row.removeFromLeft (bw));
    row.removeFromLeft (buttonGap);
    if (muteShown)
    {
        muteButton.setBounds (row.removeFromLeft (bw));
        row.removeFromLeft (buttonGap);
    }
    resetButton.setBounds (row.removeFromLeft (bw));
    row.removeFromLeft (buttonGap);
    // The detail button takes what remains, which absorbs the rounding of bw.
    detailButton.setBounds (row);

    const int m = middle.getHeight();
    // For example, with m = 100 the middle loses 8 px at the bottom, and the meter starts 8 px
    // down and is 100 − 8 − 16 = 76 px high.
    middle.removeFromBottom (std::min (m, meterInset));
    auto meterColumn = middle.removeFromRight (meterWidth);
    meter.setBounds (meterColumn.getX(), middle.getY() + meterInset, meterColumn.getWidth(),
                     std::max (m - std::min (m, meterInset) - 2 * meterInset, 0));
    middle.removeFromRight (faderGap);
    const int fw = std::min (maxFaderWidth, middle.getWidth());
    // The fader is centred in the space left of the meter, at most 60 px wide.
    fader.setBounds (marginX + (middle.getWidth() - fw) / 2, middle.getY(), fw, middle.getHeight());
}

void LayerComponent::layoutRow()
{
    const int iw = std::max (getWidth() - 2 * rowMarginX, 0);
    const int ih = std::max (getHeight() - 2 * rowMarginY, 0);
    juce::Rectangle<int> area (rowMarginX, rowMarginY, iw, ih);

    titleArea = area.removeFromTop (rowHeader);
    powerButton.setBounds (titleArea.removeFromRight (rowHeader).reduced (2));
    titleArea.setWidth (iw);
    // The row has no channel box, and the title's hit area spans the full width apart from the
    // power button.
    channelBox.setVisible (false);
    titleHitArea = titleArea;
    // An empty picture area means no tap lands on it and paint skips it.
    instrumentArea = {};

    area.removeFromTop (rowSmallGap);
    fileArea = area.removeFromTop (rowFileHeight);
    prevButton.setBounds (fileArea.removeFromLeft (rowFileButton));
    nextButton.setBounds (fileArea.removeFromRight (rowFileButton));
    fileArea = fileArea.withX (fileArea.getX() - rowFileButton).withWidth (fileArea.getWidth() + 2 * rowFileButton);

    area.removeFromTop (rowSmallGap);
    auto row = area.removeFromBottom (rowBottom);
    const auto knobArea = area;

    soloButton.setBounds (row.removeFromLeft (rowButton));
    row.removeFromLeft (rowSmallGap);
    // The row keeps the mute button's slot, so the button is always shown
    // (a narrow strip's layout may have hidden it before).
    muteButton.setBounds (row.removeFromLeft (rowButton));
    muteButton.setVisible (true);
    row.removeFromLeft (rowSmallGap);
    resetButton.setBounds (row.removeFromLeft (rowButton));
    row.removeFromLeft (rowButtonsGap);
    // The meter is inset vertically. For example, a 26 px slot gives 26 − 12 = 14 px of height,
    // and it never goes below 0.
    const auto meterSlot = row.removeFromRight (rowMeterWidth);
    meter.setBounds (meterSlot.getX(), meterSlot.getY() + rowMeterInset, meterSlot.getWidth(),
                     std::max (meterSlot.getHeight(), 2 * rowMeterInset) - 2 * rowMeterInset);
    row.removeFromRight (rowMeterGap);
    fader.setBounds (row);

    detailButton.setVisible (false);
    // The row swaps the detail button for the page button, which sits at the top-right of the knob
    // area.
    pageButton.setVisible (true);

    const int k = knobArea.getHeight();
    const int pw = std::min (iw, pageButtonWidth);
    pageButton.setBounds (rowMarginX + iw - pw, knobArea.getY(), pw, pageButtonHeight);
    // Each column is a quarter of the width left of the page button. For example, iw = 300 gives
    // kw = 274 / 4 = 68.
    const int kw = (iw - pw) / pageCount;
    for (int i = 0; i < pageCount; ++i)
        for (auto* knob : knobPages[(size_t) i])
            knob->setVisible (i == knobPage);
    const auto& shown = knobPages[(size_t) juce::jlimit (0, pageCount - 1, knobPage)];
    // Centres the shown page. With iw = 300, a three-knob page starts at 8 + (274 − 204) / 2 = 43.
    int x = rowMarginX + ((iw - pw) - kw * (int) shown.size()) / 2;
    for (auto* knob : shown)
    {
        // Leaves a 4 px gap under the knobs, or none if the area is shorter than that.
        knob->setBounds (x, knobArea.getY(), kw, k - std::min (k, knobBottomGap));
        x += kw;
    }
}

//==============================================================================
void LayerComponent::mouseUp (const juce::MouseEvent& e)
{
    // A drag scrolled the strips (portrait, touch): not a tap.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    // In Row the picture area is empty, so only the title and file row respond to taps.
    const auto at = e.getPosition();
    if ((instrumentArea.contains (at) || titleHitArea.contains (at) || fileArea.contains (at)) && onChooseInstrument)
        onChooseInstrument (layerIndex);
}

void LayerComponent::paint (juce::Graphics& g)
{
    stripPainting::drawCard (g, (float) getWidth(), (float) getHeight(), theme::panel);
    paintHeader (g);
    // Row has no picture area, so nothing is drawn there.
    if (density != Row)
        paintInstrumentArea (g);
    paintFileRow (g);
}

void LayerComponent::paintHeader (juce::Graphics& g)
{
    const auto t = titleArea.toFloat();
    const float s = std::min (t.getWidth(), t.getHeight());

    // The number badge is a square as tall as the title row, drawn at its left.
    const auto badge = juce::Rectangle<float> (t.getX(), t.getY(), s, t.getHeight()).reduced (2.0f);
    g.setColour (tint);
    g.fillRoundedRectangle (badge, 6.0f);
    g.setColour (juce::Colours::white);
    g.setFont (theme::font (0.6f * badge.getHeight(), true));
    g.drawText (juce::String (layerIndex + 1), badge, juce::Justification::centred, true);

    const float gap = std::min (t.getWidth() - s, 8.0f);
    const float x = t.getX() + s + gap;
    const float available = t.getWidth() - s - gap;
    // With the channel box shown, the reserve runs from the box's left edge to the card's right
    // edge plus 8 px; otherwise it is 36 px. At most 70 % of the space is reserved, so with 200 px
    // available and a reserve of 180 the text still gets 60 px.
    const float reserve = channelBox.isVisible() ? (float) (getWidth() - channelBox.getX()) + 8.0f : 36.0f;
    const float textWidth = available - std::min (0.7f * available, reserve);
    const float upper = 0.45f * t.getHeight();

    g.setColour (theme::textSecondary);
    g.setFont (theme::font (11.0f).withExtraKerningFactor (0.08f));
    g.drawText ("LAYER " + juce::String (layerIndex + 1), juce::Rectangle<float> (x, t.getY(), textWidth, upper),
                juce::Justification::bottomLeft, true);

    // The layer counts as enabled when the power parameter's value is at least 0.5.
    const bool enabled = switches.power.parameter.getValue() >= 0.5f;
    g.setColour (enabled ? theme::textPrimary : theme::textMuted);
    g.setFont (theme::font (compact ? 12.5f : 14.0f, true));
    g.drawText (title, juce::Rectangle<float> (x, t.getY() + upper, textWidth, t.getHeight() - upper),
                juce::Justification::topLeft, true);
}

void LayerComponent::paintInstrumentArea (juce::Graphics& g)
{
    const auto a = instrumentArea.toFloat();
    const float x1 = a.getX(), y1 = a.getY(), w1 = a.getWidth(), h1 = a.getHeight();

    g.setColour (theme::panelInset);
    g.fillRoundedRectangle (a, 6.0f);
    g.setGradientFill (juce::ColourGradient (tint.withAlpha ((juce::uint8) 0x8c), x1 + w1 / 2.0f, y1 + h1,
                                             theme::panelInset, x1 + w1 / 2.0f, y1, false));
    g.fillRoundedRectangle (a, 6.0f);

    // Seeded per layer and title, so the three random draws give the same wave on every repaint.
    juce::Random random (waveSeed (layerIndex, title));
    const float phase = 6.28f * random.nextFloat();
    const float fA = 1.0f + 2.0f * random.nextFloat();
    const float fB = 3.0f + 4.0f * random.nextFloat();
    const float centre = y1 + 0.6f * h1;
    // Negative because screen y grows downwards: positive sine values draw upwards from a centre
    // 60 % down.
    const float amplitude = -0.28f * h1;
    juce::Path wave;
    for (int i = 0; i < wavePoints; ++i)
    {
        const float t = (float) i / (float) (wavePoints - 1);
        // The sin(π t) factor is 0 at both ends, so the wave starts and ends on the centre line.
        // Between the ends it mixes two sines, weighted 0.6 and 0.4.
        const float y = centre + amplitude * std::sin (juce::MathConstants<float>::pi * t) *
                                     (0.6f * std::sin (6.28f * fA * t + phase) + 0.4f * std::sin (6.28f * fB * t));
        if (i == 0)
            wave.startNewSubPath (x1 + t * w1, y);
        else
            wave.lineTo (x1 + t * w1, y);
    }
    g.setColour (juce::Colour (0x8cffffff));
    g.strokePath (wave, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (tint.withAlpha ((juce::uint8) 0x59));
    g.strokePath (wave, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // A plain ready layer with no detail shows just the wave. Every other case darkens it and
    // prints the detail in up to three lines, in orange and bold for errors.
    if (state != LayerStatus::ready || detail.isNotEmpty())
    {
        const bool error = state == LayerStatus::error;
        g.setColour (error ? overlayError : overlayPlain);
        g.fillRoundedRectangle (a, 6.0f);
        g.setColour (error ? theme::accentOrange : theme::textSecondary);
        g.setFont (theme::font (11.0f, error));
        g.drawFittedText (detail,
                          juce::Rectangle<int> (instrumentArea.getX() + 8, instrumentArea.getY() + 8,
                                                std::max (instrumentArea.getWidth() - 16, 0),
                                                std::max (instrumentArea.getHeight() - 16, 0)),
                          juce::Justification::centred, 3, 0.0f);
    }

    g.setColour (theme::border);
    // Inset half a pixel so the 1 px outline falls on whole pixels inside the area.
    g.drawRoundedRectangle (x1 + 0.5f, y1 + 0.5f, std::max (w1 - 1.0f, 0.0f), std::max (h1 - 1.0f, 0.0f), 6.0f, 1.0f);
}

void LayerComponent::paintFileRow (juce::Graphics& g)
{
    const auto f = fileArea.toFloat();
    g.setColour (theme::panelInset);
    g.fillRoundedRectangle (f, 5.0f);
    g.setColour (theme::textSecondary);
    g.setFont (theme::font (11.5f));
    g.drawText (
        fileText.isEmpty() ? juce::String ("-- escolher arquivo --") : fileText,
        juce::Rectangle<float> (f.getX() + 26.0f, f.getY(), std::max (f.getWidth() - 52.0f, 0.0f), f.getHeight()),
        juce::Justification::centred, true);
}

void LayerComponent::paintOverChildren (juce::Graphics& g)
{
    // Painted over the children so the MIDI-learn dot appears on top of the power button, 3 px in
    // from its top-left corner.
    paintMidiLearnDotForId (g, *this, switches.power.parameter.getParameterID(),
                            powerButton.getPosition().toFloat() + juce::Point<float> (3.0f, 3.0f), 7.0f);
}
} // namespace kzr
