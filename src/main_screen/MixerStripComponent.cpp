/*
 * Lays out and draws one layer's strip and keeps its two text lines in step with the session. The
 * constructor wires the buttons and the fader to the layer's parameters and registers with the
 * session as a change listener. Each broadcast calls refreshFromSession, which copies the layer's
 * state and names into state, nameText and statusText and then repaints. resized records nameArea
 * and statusArea, which paint draws into and mouseUp hit-tests for a tap; it also decides whether
 * the mute button shows. Lookups into the engine, the parameters and the session status go through
 * clampedLayer.
 */
#include "main_screen/MixerStripComponent.h"

#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/Limits.h"
#include "main_screen/StripPainting.h"
#include "session/SessionController.h"

namespace kzr
{
namespace
{
    constexpr int inset = 6;
    constexpr int headerHeight = 34;
    constexpr int powerSide = 26;
    constexpr int powerGap = 4;
    constexpr int nameHeight = 18;
    constexpr int gap = 6;
    constexpr int rowHeight = 34;
    constexpr int buttonGap = 4;
    // Inner widths above this show the mute button whatever its state.
    constexpr int muteAlwaysWidth = 127;
    constexpr int meterWidth = 14;
    constexpr int maxFaderWidth = 56;

    int clampedLayer (int index)
    {
        // Keeps the index within 0 to 9 for the engine, parameter and status lookups; for example,
        // 12 reads layer 9's data while layerIndex, and so the badge number 13, stays unchanged.
        return juce::jlimit (0, 9, index);
    }
} // namespace

MixerStripComponent::MixerStripComponent (int index, SessionController& s)
    : layerIndex (index)
    , session (s)
    , tint (theme::layerColour (index))
    , powerButton (icons::Kind::power, theme::ledGreen)
    , switches (*this, s.getProcessor(), index, powerButton, soloButton, muteButton)
    , detailButton (icons::Kind::sliders, theme::accentOrange)
    , detailLight (s.getProcessor(), index, detailButton)
    , meter (s.getProcessor().engine.layers[(size_t) clampedLayer (index)]->level.data(), 1,
             limits::mixerStripMeterSegments, &s.getProcessor().engine.preparedFlag())
{
    auto& p = s.getProcessor().parameters.layers[(size_t) clampedLayer (layerIndex)];

    addAndMakeVisible (powerButton);

    powerButton.setTooltip ("Liga/desliga o layer. Toque longo para mapear um botao do controlador.");
    soloButton.setTooltip ("Solo. Toque longo para mapear um botao do controlador.");
    muteButton.setTooltip ("Mudo. Toque longo para mapear um botao do controlador.");

    // The title's colour follows "enabled": the attachment reports every change
    // of it (power button, MIDI, preset) as a click of the button.
    powerButton.onClick = [this] { repaint(); };

    // onStateChange also fires for other button state changes, so muteShown, the toggle state seen
    // by the last layout, limits re-layout to real mute changes; that is what lets a narrow strip
    // reveal or hide the mute button.
    muteButton.onStateChange = [this]
    {
        if (muteButton.getToggleState() != muteShown)
            resized();
    };

    detailButton.setAccent (theme::accentOrange);
    detailButton.setTooltip ("EQ / FX desta layer");
    detailButton.onClick = [this]
    {
        if (onOpenDetail)
            onOpenDetail (layerIndex);
    };

    addAndMakeVisible (detailButton);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (muteButton);

    fader.attachTo (*p.volume);
    fader.setReferenceMark (0.0, limits::volumeDetentWindowDb);
    fader.slider.setColour (theme::valueColourId, tint);
    addAndMakeVisible (fader);
    addAndMakeVisible (meter);

    // The listener is registered before the first refresh: the call below fills the text lines
    // now, and later broadcasts keep them current until the destructor removes the listener.
    session.addChangeListener (this);
    refreshFromSession();
}

MixerStripComponent::~MixerStripComponent()
{
    session.removeChangeListener (this);
}

void MixerStripComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshFromSession();
}

void MixerStripComponent::refreshFromSession()
{
    const auto& status = session.getLayerStatus (clampedLayer (layerIndex));
    state = status.state;
    statusText = status.file.fileName;

    // The default branch leaves nameText as it was, so a state not listed keeps the previous name
    // while state and statusText still update.
    switch (status.state)
    {
        case LayerStatus::empty:
            nameText = "Vazio";
            break;
        case LayerStatus::loading:
            nameText = "Carregando...";
            break;
        case LayerStatus::ready:
            nameText = status.title;
            break;
        case LayerStatus::error:
            // An errored layer without a title shows "Erro"; paint also colours the name orange in
            // this state.
            nameText = status.title.isEmpty() ? juce::String ("Erro") : status.title;
            break;
        default:
            break;
    }
    repaint();
}

void MixerStripComponent::mouseUp (const juce::MouseEvent& e)
{
    // A drag scrolled the strips (touch): not a tap.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    const auto at = e.getPosition();
    // Only a tap on the name or file line opens the instrument choice; releases elsewhere on the
    // strip itself do nothing here.
    if ((nameArea.contains (at) || statusArea.contains (at)) && onChooseInstrument)
        onChooseInstrument (layerIndex);
}

void MixerStripComponent::resized()
{
    auto area = getLocalBounds().reduced (inset);
    // w is measured after the inset but before any other trimming, and it drives both the mute
    // rule and the button widths below.
    const int w = area.getWidth();
    area.removeFromTop (2);

    auto header = area.removeFromTop (headerHeight);
    powerButton.setBounds (header.removeFromRight (powerSide).reduced (1));
    header.removeFromRight (powerGap);
    nameArea = header.removeFromTop (nameHeight);
    statusArea = header;
    area.removeFromTop (gap);

    auto row = area.removeFromBottom (rowHeight);
    // A muted layer keeps its mute button visible even on a narrow strip; for example, at w 120
    // with mute off, only solo and detail show.
    const bool showMute = w > muteAlwaysWidth || muteButton.getToggleState();
    muteShown = muteButton.getToggleState();
    muteButton.setVisible (showMute);
    if (showMute)
    {
        // With mute shown, the row splits into thirds: w 150 gives bw (150 - 8) / 3 = 47 for mute
        // and solo, and detail takes the remaining 150 - 47 - 4 - 47 - 4 = 48.
        const int bw = (w - 2 * buttonGap) / 3;
        muteButton.setBounds (row.removeFromLeft (bw));
        row.removeFromLeft (buttonGap);
        soloButton.setBounds (row.removeFromLeft (bw));
    }
    else
    {
        // Without mute, solo takes half: w 120 gives (120 - 4) / 2 = 58, and detail gets the
        // remaining 58 after the gap.
        soloButton.setBounds (row.removeFromLeft ((w - buttonGap) / 2));
    }
    row.removeFromLeft (buttonGap);
    detailButton.setBounds (row);

    area.removeFromBottom (gap);
    meter.setBounds (area.removeFromRight (meterWidth).reduced (0, gap));
    area.removeFromRight (gap);
    const int fw = std::min (area.getWidth(), maxFaderWidth);
    fader.setBounds (area.getX() + (area.getWidth() - fw) / 2, area.getY(), fw, area.getHeight());
}

void MixerStripComponent::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    stripPainting::drawCard (g, width, (float) getHeight(), theme::panel);
    stripPainting::drawColourBar (g, width, tint);

    const auto n = nameArea.toFloat();
    // s is the smaller side of nameArea, so the badge holding the 1-based layer number is never
    // wider than it is tall.
    const float s = std::min (n.getWidth(), n.getHeight());
    const juce::Rectangle<float> badge (n.getX() + 2.0f, n.getY() + 2.0f, std::max (s - 4.0f, 0.0f),
                                        std::max (n.getHeight() - 4.0f, 0.0f));
    g.setColour (tint);
    g.fillRoundedRectangle (badge, 5.0f);
    g.setColour (juce::Colour (0xffffffff));
    g.setFont (theme::font (0.62f * badge.getHeight(), true));
    g.drawText (juce::String (layerIndex + 1), badge, juce::Justification::centred, true);

    // The title reads the power parameter directly, with 0.5 or above counting as on; the repaint
    // in powerButton's onClick keeps this current.
    const bool enabled = switches.power.parameter.getValue() >= 0.5f;
    // The error colour takes precedence over the enabled and disabled colours.
    g.setColour (state == LayerStatus::error ? theme::accentOrange : (enabled ? theme::textPrimary : theme::textMuted));
    g.setFont (theme::font (12.0f, true));
    // Because s never exceeds the width, this gap between badge and name stays between 0 and 5 px.
    const float gap = std::min (n.getWidth() - s, 5.0f);
    g.drawText (nameText, juce::Rectangle<float> (n.getX() + s + gap, n.getY(), n.getWidth() - s - gap, n.getHeight()),
                juce::Justification::centredLeft, true);

    g.setColour (theme::textMuted);
    g.setFont (theme::font (10.0f));
    // An empty file name shows the tap hint in its place.
    g.drawText (statusText.isEmpty() ? juce::String ("toque para escolher") : statusText,
                juce::Rectangle<int> (statusArea.getX() + 2, statusArea.getY(), std::max (statusArea.getWidth() - 4, 0),
                                      statusArea.getHeight()),
                juce::Justification::centredLeft, true);
}
} // namespace kzr
