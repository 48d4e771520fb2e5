/*
 * Builds the LAYER sheet's content. A table of seventeen knob captions, each with a parameter
 * getter, becomes hidden Knob objects. A group table then sorts those knobs into named fader
 * groups for the visible FaderBank, and into pages for a KnobPager that is never shown. setLayer
 * rebinds every knob, the octave buttons, power and MIDI channel to one layer's parameters, then
 * refreshes. Session change messages refresh the status and file texts. resized picks the normal
 * or compact layout, and paint draws the badge, name and file line into the rectangles that layout
 * leaves.
 */
#include "main_screen/LayerDetailComponent.h"

#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/Limits.h"
#include "main_screen/OverlayPanel.h"
#include "session/PresetBridge.h"
#include "session/SessionController.h"

namespace kzr
{
namespace
{
    using Layer = ProcessorParameters::Layer;
    using ParameterOf = juce::RangedAudioParameter* (*) (const Layer&);

    // One row of the knob table: the caption drawn on the knob, and a plain function that picks
    // the matching parameter from a layer, so setLayer can rebind all knobs in one loop.
    struct KnobSpec
    {
        const char* caption; // UTF-8
        ParameterOf parameter;
    };

    // The knobs in their order; the fader bank shows them by group below.
    const KnobSpec knobTable[] = {
        {"REVERB", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.reverb; }},
        {"DELAY", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.delay; }},
        {"CHORUS", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.chorus; }},
        {"AUTOPAN", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.autopan; }},
        {"RAPIDEZ", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.autopan_rate; }},
        {"VIBE", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.vibe; }},
        {"RAPIDEZ", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.vibe_rate; }},
        {"TREMOLO", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.tremolo; }},
        {"RAPIDEZ", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.tremolo_rate; }},
        {"CUTOFF", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.cutoff; }},
        {"RELEASE", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.release; }},
        {"COMPRESSOR", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.comp; }},
        {"GRAVE", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.low; }},
        {"MÉDIO", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.mid; }},
        {"AGUDO", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.high; }},
        {"PAN", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.pan; }},
        {"TUNE", [] (const Layer& l) -> juce::RangedAudioParameter* { return l.tune; }},
    };
    // Bounds setLayer's loop; the table and the Knobs enum must keep the same length and order.
    constexpr int knobCount = (int) std::size (knobTable);

    // Indices into knobTable and knobs. Each name must sit at the same position as its table row,
    // or groupTable and rateKnobs would point at the wrong knob.
    enum Knobs
    {
        reverb,
        delay,
        chorus,
        autopan,
        autopanRate,
        vibe,
        vibeRate,
        tremolo,
        tremoloRate,
        cutoff,
        release,
        comp,
        low,
        mid,
        high,
        pan,
        tune
    };

    // One fader group: its knobs by Knobs index, and whether the octave buttons travel with it as
    // the group's extra control.
    struct GroupSpec
    {
        const char* name; // UTF-8; also the key of its tint
        std::vector<int> knobs;
        bool holdsOctave;
    };

    // The order here is the order of groups in the fader bank. OITAVA holds no knobs and only
    // carries octaveButtons, which setLayer binds to the same tune parameter the TUNE fader uses.
    const GroupSpec groupTable[] = {
        {"EQ", {low, mid, high}, false},
        {"POSIÇÃO", {pan, tune}, false},
        {"EFEITOS", {reverb, delay, chorus}, false},
        {"MODULAÇÃO", {autopan, autopanRate}, false},
        {"FILTRO E ENVELOPE", {cutoff, release}, false},
        {"COMPRESSOR", {comp}, false},
        {"VIBE", {vibe, vibeRate}, false},
        {"TREMOLO", {tremolo, tremoloRate}, false},
        {"OITAVA", {}, true},
    };

    // The rates have no natural centre to stick to.
    constexpr int rateKnobs[] = {autopanRate, vibeRate, tremoloRate};

    // Normal form.
    constexpr int headerRowHeight = 34;
    constexpr int headerButtonWidth = 36;
    constexpr int buttonInset = 2;
    constexpr int headerGap = 6;
    constexpr int rowGap = 6;
    constexpr int instrumentRowHeight = 28;
    constexpr int channelBoxWidth = 70;
    constexpr int channelLabelWidth = 80;
    constexpr int channelLabelGap = 6;
    constexpr int channelGap = 8;
    constexpr int bankGap = 8;
    // Compact form.
    constexpr int compactRowHeight = 36;
    // Kept free at the right end of the compact row, but only when the frame reserves title room.
    constexpr int closeButtonRoom = 36;
    constexpr int compactButtonWidth = 34;
    constexpr int compactButtonGap = 4;
    constexpr int compactChannelBoxWidth = 64;
    constexpr int compactChannelGap = 6;
    constexpr int compactBankGap = 4;
    // Both.
    constexpr int arrowWidth = 28;
    constexpr float badgeInset = 4.0f;
    constexpr float badgeCorner = 6.0f;
    constexpr float badgeFontScale = 0.6f;
    constexpr int nameGap = 8;
    constexpr float instrumentCorner = 5.0f;
} // namespace

LayerDetailComponent::LayerDetailComponent (SessionController& s)
    : session (s)
    , processor (s.getProcessor())
    , powerButton (icons::Kind::power, theme::ledGreen)
    , resetButton (icons::Kind::empty, theme::ledGreen)
    , previousButton (icons::Kind::chevronLeft, theme::ledGreen)
    , nextButton (icons::Kind::chevronRight, theme::ledGreen)
{
    // Captions are decoded from UTF-8 so accented names such as MÉDIO keep their letters; knobs
    // ends up in table order, which the Knobs indices rely on.
    for (const auto& spec : knobTable)
    {
        knobs.push_back (std::make_unique<Knob> (juce::String::fromUTF8 (spec.caption)));
        knobs.back()->slider.setColour (theme::valueColourId, theme::knobArc);
    }

    std::vector<FaderBank::Group> groups;
    for (const auto& spec : groupTable)
    {
        // Only the group flagged holdsOctave gets the octave buttons as its extra; every other
        // group passes nullptr.
        FaderBank::Group group{juce::String::fromUTF8 (spec.name), {}, spec.holdsOctave ? &octaveButtons : nullptr};
        for (const int k : spec.knobs)
            group.knobs.push_back (knobs[(size_t) k].get());
        groups.push_back (std::move (group));
    }

    // Pages and boxes are copied from groups before groups is moved into the fader bank; after
    // that move groups can no longer be read.
    std::vector<KnobPager::Page> pages;
    std::vector<KnobPager::GroupBox> boxes;
    for (const auto& group : groups)
    {
        pages.push_back ({group.name, group.knobs, group.extra});
        boxes.push_back ({group.name, group.knobs, group.extra});
    }
    pager.setPages (std::move (pages));
    pager.setGroupBoxes (std::move (boxes));
    addAndMakeVisible (pager);

    faderBank.setGroups (std::move (groups));
    // Runs after setGroups so the bank already holds the rate knobs' faders; a null result for a
    // knob is simply skipped.
    for (const int k : rateKnobs)
        if (auto* fader = faderBank.faderFor (knobs[(size_t) k].get()))
            fader->disableDetent();

    // The knobs only hold captions and parameters for the fader bank; the
    // pager is never shown.
    addAndMakeVisible (faderBank);
    pager.setVisible (false);

    powerButton.setClickingTogglesState (true);
    powerButton.setFlat (true);
    addAndMakeVisible (powerButton);

    resetButton.onClick = [this] { resetLayer(); };
    addAndMakeVisible (resetButton);

    previousButton.setFlat (true);
    nextButton.setFlat (true);
    previousButton.onClick = [this] { stepInstrument (-1); };
    nextButton.onClick = [this] { stepInstrument (+1); };
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);

    channelLabel.setText ("CANAL MIDI", juce::dontSendNotification);
    channelLabel.setFont (theme::font (10.0f, true).withExtraKerningFactor (0.12f));
    channelLabel.setColour (juce::Label::textColourId, theme::textMuted);
    channelLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (channelLabel);
    addAndMakeVisible (channelBox);

    // Listens before the first setLayer so later session changes reach refresh; setLayer(0) leaves
    // no control unbound at start.
    session.addChangeListener (this);
    setLayer (0);
}

LayerDetailComponent::~LayerDetailComponent()
{
    session.removeChangeListener (this);
}

void LayerDetailComponent::setLayer (int layer)
{
    layerIndex = layer;
    // Indexes the layers array with no range check, so the caller must keep layer inside it.
    const auto& parameters = processor.parameters.layers[(size_t) layer];

    // Attaching each knob through its table getter replaces its previous binding. The fader bank
    // is refreshed only afterwards, so its faders pick up the new parameters.
    for (int k = 0; k < knobCount; ++k)
        knobs[(size_t) k]->attachTo (*knobTable[k].parameter (parameters));

    octaveButtons.attachTo (parameters.tune);
    faderBank.refreshAttachments();

    // The old attachment is destroyed before the new one is built, so the power button is never
    // bound to two layers' parameters at once.
    powerAttachment.reset();
    powerAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameters.enabled, powerButton);

    channelBox.attachTo (*parameters.midich);
    refresh();
}

void LayerDetailComponent::refresh()
{
    const auto& status = session.getLayerStatus (layerIndex);
    fileName = status.file.fileName;
    // Empty and loading layers show a fixed word; any other state shows the instrument title.
    if (status.state == LayerStatus::empty)
        statusText = "Vazio";
    else if (status.state == LayerStatus::loading)
        statusText = "Carregando...";
    else
        statusText = status.title;

    // Fires on every refresh, which includes the one each session change message triggers.
    if (onLayerChanged)
        onLayerChanged();
    repaint();
}

juce::String LayerDetailComponent::getFileText() const
{
    return fileName.isNotEmpty() ? fileName : "-- escolher arquivo --";
}

// Any change message from the session, whichever layer it concerns, re-reads this sheet's current
// layer.
void LayerDetailComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void LayerDetailComponent::resetLayer()
{
    // The instrument stays; only the mix and effect values go back.
    PresetBridge::applyLayerParameters (LayerPreset{}, layerIndex, processor.parameters);
    // Pushes the defaults just written into the parameters on to the engine.
    processor.syncParametersToEngine();
}

void LayerDetailComponent::stepInstrument (int delta)
{
    // Copied so the callback opens the library for the layer that was stepped, even if setLayer
    // moves the sheet to another layer before the session calls back.
    const int layer = layerIndex;
    session.stepInstrument (layer, delta,
                            [this, layer]
                            {
                                if (onChooseInstrument)
                                    onChooseInstrument (layer);
                            });
}

void LayerDetailComponent::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the arrow buttons go to those child buttons instead, so this fires for the file
    // line between them; without a handler nothing happens.
    if (instrumentArea.contains (e.getPosition()) && onChooseInstrument)
        onChooseInstrument (layerIndex);
}

void LayerDetailComponent::resized()
{
    auto* frame = dynamic_cast<OverlayPanel*> (getParentComponent());
    // An OverlayPanel parent decides the form. Anywhere else, the sheet is compact when its own
    // height is below the limit.
    const bool nowCompact = frame != nullptr ? frame->compact : getHeight() < limits::layerSheetCompactHeight;
    // onLayerChanged fires only when the form flips, not on every resize.
    if (nowCompact != compact)
    {
        compact = nowCompact;
        if (onLayerChanged)
            onLayerChanged();
    }

    // Compact pages are capped by fader count and the normal form by group count; the limit not in
    // use is set to 0.
    faderBank.setMaxFadersPerPage (compact ? limits::layerSheetCompactFaders : 0);
    faderBank.setMaxGroupsPerPage (compact ? 0 : limits::layerSheetGroupsPerPage);

    if (compact)
        layoutCompact (getLocalBounds(), frame != nullptr ? frame->titleReserve : 0);
    else
        layoutNormal (getLocalBounds());
}

// Packs from the right. On a 400-wide sheet, reset takes 364..400 (drawn 32 wide after the inset),
// power takes 322..358, and headerArea keeps 0..322. The instrument row then loses 70 for the box,
// 80 for the label and 8 of gap, leaving 242 for the arrows and file line.
void LayerDetailComponent::layoutNormal (juce::Rectangle<int> area)
{
    auto header = area.removeFromTop (headerRowHeight);
    resetButton.setBounds (header.removeFromRight (headerButtonWidth).reduced (buttonInset));
    header.removeFromRight (headerGap);
    powerButton.setBounds (header.removeFromRight (headerButtonWidth).reduced (buttonInset));
    header.removeFromRight (headerGap);
    headerArea = header;

    area.removeFromTop (rowGap);
    auto row = area.removeFromTop (instrumentRowHeight);
    channelBox.setBounds (row.removeFromRight (channelBoxWidth).reduced (0, buttonInset));
    channelBox.useShortFormWhereNeeded();
    channelLabel.setBounds (row.removeFromRight (channelLabelWidth).withTrimmedRight (channelLabelGap));
    row.removeFromRight (channelGap);
    previousButton.setBounds (row.removeFromLeft (arrowWidth));
    nextButton.setBounds (row.removeFromRight (arrowWidth));
    instrumentArea = previousButton.getBounds().getUnion (nextButton.getBounds());

    area.removeFromTop (bankGap);
    faderBank.setBounds (area);
}

void LayerDetailComponent::layoutCompact (juce::Rectangle<int> area, int titleReserve)
{
    auto row = area.removeFromTop (compactRowHeight);
    // The title reserve and the right-hand room come off first, so the buttons packed from the
    // right never cover what the frame draws there.
    row.removeFromLeft (titleReserve);
    if (titleReserve > 0)
        row.removeFromRight (closeButtonRoom);

    resetButton.setBounds (row.removeFromRight (compactButtonWidth).reduced (buttonInset));
    row.removeFromRight (compactButtonGap);
    powerButton.setBounds (row.removeFromRight (compactButtonWidth).reduced (buttonInset));
    row.removeFromRight (compactButtonGap);
    channelBox.setBounds (row.removeFromRight (compactChannelBoxWidth).reduced (0, buttonInset));
    channelBox.useShortFormWhereNeeded();
    row.removeFromRight (compactChannelGap);

    previousButton.setBounds (row.removeFromLeft (arrowWidth));
    nextButton.setBounds (row.removeFromRight (arrowWidth));
    instrumentArea = previousButton.getBounds().getUnion (nextButton.getBounds());

    // Emptied so paint skips the badge and name; the channel label gets empty bounds rather than
    // being hidden.
    headerArea = {};
    channelLabel.setBounds ({});

    area.removeFromTop (compactBankGap);
    faderBank.setBounds (area);
}

void LayerDetailComponent::paint (juce::Graphics& g)
{
    // Skipped when the header has no area, as in the compact form.
    if (headerArea.getWidth() >= 1 && headerArea.getHeight() >= 1)
    {
        const auto h = headerArea;
        // The badge is a square of the header's shorter side. For a 322x34 header, s is 34, the
        // badge is 26x26 at 4,4 in, and its number is set at 0.6 × 26 = 15.6 high.
        const int s = std::min (h.getWidth(), h.getHeight());
        const juce::Rectangle<float> badge ((float) h.getX() + badgeInset, (float) h.getY() + badgeInset,
                                            std::max ((float) s - 2 * badgeInset, 0.0f),
                                            std::max ((float) h.getHeight() - 2 * badgeInset, 0.0f));
        g.setColour (theme::layerColour (layerIndex));
        g.fillRoundedRectangle (badge, badgeCorner);

        g.setColour (juce::Colours::white);
        g.setFont (theme::font (badgeFontScale * badge.getHeight(), true));
        g.drawText (juce::String (layerIndex + 1), badge, juce::Justification::centred, true);

        // The gap shrinks when the header is barely wider than the badge; at 322 wide it is 8, so
        // the name starts 42 in and gets 280 pixels.
        const int gap = std::min (h.getWidth() - s, nameGap);
        g.setColour (theme::textPrimary);
        g.setFont (theme::font (15.0f, true));
        g.drawText (statusText, h.getX() + s + gap, h.getY(), h.getWidth() - s - gap, h.getHeight(),
                    juce::Justification::centredLeft, true);
    }

    const auto r = instrumentArea;
    g.setColour (theme::panelInset);
    g.fillRoundedRectangle (r.toFloat(), instrumentCorner);

    g.setColour (theme::textSecondary);
    g.setFont (theme::font (11.5f));
    // The file text sits between the arrows, with widths clamped at 0 so a row narrower than two
    // arrows draws nothing; a 242-wide area gives 186 pixels starting 28 in.
    g.drawText (getFileText(), r.getX() + arrowWidth, r.getY(), std::max (r.getWidth() - 2 * arrowWidth, 0),
                std::max (r.getHeight(), 0), juce::Justification::centred, true);
}
} // namespace kzr
