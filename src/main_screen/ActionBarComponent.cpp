/*
 * Lays out and paints the top bar: a library button, previous and next preset buttons around a box
 * with the preset's name and description, and action buttons placed right to left. resized picks
 * the tight layout (layoutTight, with an optional wordmark) or the wide one. Both leave c and r
 * describing the strip that remains for the preset controls, and both set wordmarkArea,
 * libraryArea and presetArea, which the paint methods and hotspots use. The flags tight, small,
 * wide, hasDevices and showTranspose are read in resized, so the bar reflects them as of its last
 * layout. Clicks go to std::function hooks, and unset hooks are skipped.
 */
#include "main_screen/ActionBarComponent.h"

#include "controls/Fonts.h"
#include "controls/MidiLearnMenu.h"
#include "controls/Theme.h"
#include "engine/Limits.h"
#include "main_screen/BrandTexts.h"
#include "main_screen/BrandWordmark.h"
#include "main_screen/Limits.h"
#include "main_screen/Semitones.h"
#include "main_screen/TextWidth.h"

namespace kzr
{
namespace
{
    // The tight heights are used whenever `tight` is set, for both the name and the description.
    constexpr float nameFontHeight = 15.0f;
    constexpr float tightNameFontHeight = 13.0f;
    constexpr float descriptionFontHeight = 11.5f;
    constexpr float tightDescriptionFontHeight = 10.0f;
    // Share of the text box the name takes when a description follows.
    constexpr float nameShare = 0.58f;
    // Near-transparent white, used for the box's top line and for the hotspot's pressed and hover
    // states.
    const juce::Colour boxHighlight{0x09ffffff};
    const juce::Colour hotspotDown{0x14ffffff};
    const juce::Colour hotspotOver{0x0affffff};

    // Lets any button be clicked before its owner assigns the hook.
    void call (const std::function<void()>& hook)
    {
        if (hook)
            hook();
    }

    // The transpose button shows its whole signed value: the width the layout
    // gives it, or more when the widest value ("+12") would not fit beside
    // the icon (a bar row 38 px high leaves 22 px of text, 12 px when 28 high).
    int transposeWidth (int hh, int extra)
    {
        // The width starts at hh + extra and grows to fit the widest label from -maxTranspose to
        // +maxTranspose. Callers still clamp the result to r.
        int w = hh + extra;
        for (int v = -limits::maxTranspose; v <= limits::maxTranspose; ++v)
            w = std::max (w, IconButton::widthToShow (semitones::toText (v), hh));
        return w;
    }

    // Places an item of width w at the right end of the remaining row [c, c + r),
    // then takes a gap of at most `gap` off what is left.
    void placeFromRight (juce::Component& item, int w, int c, int& r, int hh, int gap)
    {
        // With c = 100, r = 300, w = 38 and gap = 6, the item spans 362 to 400 and r drops to 262,
        // then 256. Clamping the gap to r keeps r from going negative whenever w ≤ r, which every
        // caller ensures with std::min (r, ...).
        item.setBounds (c + r - w, limits::barRowInset, w, hh);
        r -= w;
        r -= std::min (r, gap);
    }
} // namespace

ActionBarComponent::Hotspot::Hotspot()
    : juce::Button ("hotspot")
{
}

ActionBarComponent::Hotspot::~Hotspot() = default;

void ActionBarComponent::Hotspot::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Idle, the hotspot paints nothing, so the bar shows through until the pointer hovers over it
    // or presses it.
    if (!highlighted && !down)
        return;
    g.setColour (down ? hotspotDown : hotspotOver);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), limits::barCorner);
}

ActionBarComponent::ActionBarComponent()
    : libraryButton (icons::Kind::folder, theme::ledGreen)
    , previousButton (icons::Kind::chevronLeft, theme::ledGreen)
    , nextButton (icons::Kind::chevronRight, theme::ledGreen)
    , newButton (icons::Kind::empty, theme::accentOrange)
    , savePresetButton (icons::Kind::save, theme::ledGreen)
    , randomButton (icons::Kind::shuffle, theme::ledGreen)
    , settingsButton (icons::Kind::gear, theme::ledGreen)
    , keyboardButton (icons::Kind::keyboard, theme::accentBlue)
    , devicesButton (icons::Kind::plug, theme::ledGreen)
    , padsButton (icons::Kind::wave, theme::accentBlue)
    , transposeButton (icons::Kind::sharp, theme::accentOrange)
    , prevLongPress ([this] (juce::Point<int> at) { showMidiLearnMenuForId (*this, previousPresetId, at); })
    , nextLongPress ([this] (juce::Point<int> at) { showMidiLearnMenuForId (*this, nextPresetId, at); })
{
    transposeButton.setButtonText ("0");
    libraryButton.setFlat (true);

    // The library button and its hotspot share one hook, so a click anywhere in the wide library
    // area acts like the button.
    libraryButton.onClick = [this] { call (onOpenLibrary); };
    libraryHotspot.onClick = [this] { call (onOpenLibrary); };
    presetHotspot.onClick = [this] { call (onOpenPresets); };
    // Both step buttons use one hook with a direction: -1 for previous, 1 for next.
    previousButton.onClick = [this]
    {
        if (onPresetStep)
            onPresetStep (-1);
    };
    nextButton.onClick = [this]
    {
        if (onPresetStep)
            onPresetStep (1);
    };
    newButton.onClick = [this] { call (onNewTimbre); };
    savePresetButton.onClick = [this] { call (onSavePreset); };
    randomButton.onClick = [this] { call (onRandomTimbre); };
    settingsButton.onClick = [this] { call (onOpenSettings); };
    devicesButton.onClick = [this] { call (onOpenDevices); };
    padsButton.onClick = [this] { call (onOpenPads); };
    transposeButton.onClick = [this] { call (onOpenTranspose); };
    // The button flips its own toggle state before onClick runs, so the hook receives the new
    // state.
    keyboardButton.setClickingTogglesState (true);
    keyboardButton.onClick = [this]
    {
        if (onKeyboardToggled)
            onKeyboardToggled (keyboardButton.getToggleState());
    };

    // Long presses arrive as mouse events on the buttons themselves. Events from the buttons'
    // children are not requested.
    previousButton.addMouseListener (&prevLongPress, false);
    nextButton.addMouseListener (&nextLongPress, false);

    previousButton.setTooltip (
        juce::String::fromUTF8 ("Preset anterior \xe2\x80\x94 segure para mapear um bot\xc3\xa3o MIDI"));
    nextButton.setTooltip (
        juce::String::fromUTF8 ("Pr\xc3\xb3ximo preset \xe2\x80\x94 segure para mapear um bot\xc3\xa3o MIDI"));
    newButton.setTooltip ("Novo: esvazia todas as layers para montar um timbre do zero");
    savePresetButton.setTooltip ("Salvar o preset");
    randomButton.setTooltip ("Random: sorteia um timbre a partir da biblioteca");
    settingsButton.setTooltip (juce::String::fromUTF8 ("Configura\xc3\xa7\xc3\xb5"
                                                       "es"));
    devicesButton.setTooltip ("Dispositivos: alto-falante / interface USB / controlador MIDI");
    padsButton.setTooltip ("Pads");
    transposeButton.setTooltip ("Transpose: abre a tela com os semitons");

    // Added hidden, unlike the buttons in the loop below. Layout still gives it bounds when
    // showTranspose is set.
    addChildComponent (transposeButton);
    for (auto* button : {&libraryButton, &previousButton, &nextButton, &newButton, &savePresetButton, &randomButton,
                         &settingsButton, &keyboardButton, &devicesButton, &padsButton})
        addAndMakeVisible (button);
    // Hidden right after the loop shows it. resized changes visibility only for devices, random,
    // new and the library hotspot.
    keyboardButton.setVisible (false);

    // Last, so that they lie above every other child: in the wide layouts the
    // library hotspot takes the clicks aimed at the library button.
    addAndMakeVisible (presetHotspot);
    addAndMakeVisible (libraryHotspot);
}

ActionBarComponent::~ActionBarComponent()
{
    // The buttons hold pointers to the member listeners. Removing them here means no button refers
    // to a listener while members are destroyed.
    previousButton.removeMouseListener (&prevLongPress);
    nextButton.removeMouseListener (&nextLongPress);
}

void ActionBarComponent::layoutTight (int& c, int& r, int hh, int avail)
{
    if (showWordmark)
    {
        // The mark's height is capped at barMarkHeight. Its width is the word's glyph width, plus
        // 2 px, plus the mark's aspect width, plus the gap.
        const float unit = (float) std::min (hh, limits::barMarkHeight);
        const auto font = fonts::display (unit * limits::wordmarkWordScale);
        const int markW = (int) (textwidth::ofGlyphs (font, brand::word) + 2.0f + unit * BrandWordmark::aspectRatio() +
                                 unit * limits::wordmarkGapScale);
        // Up to 4 px of slack is taken, and the mark is centred in it by (take - markW) / 2. The
        // gap after it is clamped to what avail leaves.
        const int take = std::min (avail, markW + 4);
        const int gap = std::min (avail - take, limits::barMarkGap);
        const int markH = (int) std::floor (unit);
        wordmarkArea = {limits::barMargin + (take - markW) / 2, limits::barRowInset + (hh - markH) / 2, markW, markH};
        c = limits::barMargin + take + gap;
        r = avail - take - gap;
    }
    else
    {
        c = limits::barMargin;
        r = avail;
    }

    // The library button is square (hh by hh), clamped to the room left, as each button placed
    // after it is.
    const int libW = std::min (r, hh);
    libraryButton.setBounds (c, limits::barRowInset, libW, hh);
    libraryArea = libraryButton.getBounds();
    c += libW;
    r -= libW;
    const int libGap = std::min (r, limits::barTightLibraryGap);
    c += libGap;
    r -= libGap;

    const int g = limits::barTightGap;
    // Buttons are placed from the right: settings, pads, then devices and keyboard only when
    // small, then new, transpose, and save. Whatever is left between c and c + r becomes the
    // preset strip.
    placeFromRight (settingsButton, std::min (r, hh), c, r, hh, g);
    placeFromRight (padsButton, std::min (r, hh), c, r, hh, g);
    if (small)
    {
        if (hasDevices)
            placeFromRight (devicesButton, std::min (r, hh), c, r, hh, g);
        placeFromRight (keyboardButton, std::min (r, hh), c, r, hh, g);
    }
    placeFromRight (newButton, std::min (r, hh), c, r, hh, g);
    if (showTranspose)
        placeFromRight (transposeButton, std::min (r, transposeWidth (hh, limits::barTightTransposeExtra)), c, r, hh,
                        g);
    placeFromRight (savePresetButton, std::min (r, hh), c, r, hh, g);
}

void ActionBarComponent::resized()
{
    const int h = getHeight();
    // The row height and usable width both stop at 0 on a component smaller than its insets and
    // margins.
    const int hh = std::max (h - 2 * limits::barRowInset, 0);
    const int avail = std::max (getWidth() - 2 * limits::barMargin, 0);

    // This matches both layouts: the tight one places devices only when small, the wide one always
    // places them.
    devicesButton.setVisible (hasDevices && (small || !tight));
    // Cleared on every layout, so paint skips the wordmark unless layoutTight sets this area
    // again.
    wordmarkArea = {};

    int c = 0, r = 0;
    if (tight)
    {
        layoutTight (c, r, hh, avail);
    }
    else
    {
        const int libW = std::min (avail, limits::barLibraryWidth);
        // The button uses its own vertical inset, while libraryArea, and so the hotspot over it,
        // spans the full row.
        libraryButton.setBounds (limits::barMargin, limits::barLibraryInset, libW,
                                 std::max (h - 2 * limits::barLibraryInset, 0));
        libraryArea = {limits::barMargin, limits::barRowInset, libW, hh};
        const int g1 = std::min (avail - libW, limits::barLibraryGap);
        c = limits::barMargin + libW + g1;
        r = avail - libW - g1;

        const int g = limits::barGap;
        placeFromRight (settingsButton, std::min (r, hh), c, r, hh, g);
        placeFromRight (padsButton, std::min (r, hh), c, r, hh, g);
        if (hasDevices)
            placeFromRight (devicesButton, std::min (r, hh), c, r, hh, g);
        // The keyboard button gets new bounds only when small or wide. Otherwise it keeps its
        // previous bounds.
        if (small || wide)
            placeFromRight (keyboardButton, std::min (r, hh), c, r, hh, g);
        placeFromRight (newButton, std::min (r, hh), c, r, hh, g);
        if (showTranspose)
            placeFromRight (transposeButton, std::min (r, transposeWidth (hh, limits::barTransposeExtra)), c, r, hh, g);
        placeFromRight (savePresetButton, std::min (r, hh), c, r, hh, g);
    }

    // Every layout hides random and shows new, whatever their state before.
    randomButton.setVisible (false);
    newButton.setVisible (true);

    // With c = 200, r = 400, hh = 38 and a text gap of 6: previous spans 200 to 238 and next spans
    // 562 to 600. The preset box starts at 244 and is 400 - 38 - 38 - 12 = 312 wide.
    const int pw = std::min (r, hh);
    previousButton.setBounds (c, limits::barRowInset, pw, hh);
    const int nw = std::min (r - pw, hh);
    nextButton.setBounds (c + r - nw, limits::barRowInset, nw, hh);
    presetArea = {c + pw + limits::barPresetTextGap, limits::barRowInset,
                  std::max (r - pw - nw - 2 * limits::barPresetTextGap, 0), hh};
    presetHotspot.setBounds (presetArea);

    libraryHotspot.setBounds (libraryArea);
    // Only in the wide layouts. In the tight ones the library button takes its clicks directly.
    libraryHotspot.setVisible (!tight);
}

void ActionBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (theme::background);
    // Both conditions are needed: the flag, and a non-empty area, which only layoutTight sets.
    if (showWordmark && wordmarkArea.getWidth() >= 1 && wordmarkArea.getHeight() >= 1)
        paintWordmark (g);
    paintPresetBox (g);
}

void ActionBarComponent::paintWordmark (juce::Graphics& g)
{
    const auto area = wordmarkArea.toFloat();
    const float h = area.getHeight();
    // The mark's width comes from its aspect ratio times the height, clamped to the area. The word
    // is drawn after the mark, offset by the gap, with its top at wordmarkBaseline * h minus the
    // font's ascent.
    const float mw = std::min (BrandWordmark::aspectRatio() * h, area.getWidth());
    if (auto* mark = BrandWordmark::get (theme::textPrimary))
        mark->drawWithin (g, area.withWidth (mw), juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid,
                          1.0f);

    const auto font = fonts::display (h * limits::wordmarkWordScale);
    g.setColour (theme::textPrimary);
    g.setFont (font);
    g.drawText (brand::word,
                juce::Rectangle<float> (area.getX() + mw + limits::wordmarkGapScale * h,
                                        area.getY() + limits::wordmarkBaseline * h - font.getAscent(),
                                        area.getWidth() - mw, font.getHeight()),
                juce::Justification::centredLeft, true);

    // The accent line along the bottom edge comes with the mark.
    const float w = (float) getWidth(), hb = (float) getHeight();
    // The line's height is capped at the bar's height. Its gradient runs across the full width,
    // with purple at the midpoint.
    const float s = std::min (hb, limits::accentLineHeight);
    juce::ColourGradient gradient (theme::accentBlue, 0.0f, hb - s, theme::accentOrange, w, hb - s, false);
    gradient.addColour (0.5, theme::accentPurple);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (0.0f, hb - s, w, s, 1.0f);
}

void ActionBarComponent::paintPresetBox (juce::Graphics& g)
{
    const auto box = presetArea.toFloat();
    const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();

    g.setColour (theme::panelInset);
    g.fillRoundedRectangle (box, limits::barCorner);
    g.setColour (theme::border);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), limits::barCorner,
                            1.0f);
    g.setColour (boxHighlight);
    g.drawLine (x + limits::barCorner, y + 1.0f, x + w - limits::barCorner, y + 1.0f, 1.0f);

    // 8 px of padding at the sides and 2 px at top and bottom, each clamped so the text box never
    // gets a negative size.
    auto text = juce::Rectangle<float> (x + 8.0f, y + 2.0f, std::max (w - 16.0f, 0.0f), std::max (h - 4.0f, 0.0f));
    const auto title = dirty ? presetName + " *" : presetName;
    g.setColour (theme::textPrimary);
    g.setFont (theme::font (tight ? tightNameFontHeight : nameFontHeight, true));

    if (presetDescription.isEmpty())
    {
        g.drawText (title, text, juce::Justification::centred, true);
        return;
    }

    // For a text height of 34, the name takes the top 19.72 px and is bottom-aligned; the
    // description fills the remaining 14.28 px and is top-aligned.
    g.drawText (title, text.removeFromTop (nameShare * text.getHeight()), juce::Justification::centredBottom, true);
    g.setColour (theme::textMuted);
    g.setFont (theme::font (tight ? tightDescriptionFontHeight : descriptionFontHeight));
    g.drawText (presetDescription, text, juce::Justification::centredTop, true);
}

void ActionBarComponent::paintOverChildren (juce::Graphics& g)
{
    // Painted over the children so the buttons cannot cover the dots. Each dot sits inset from the
    // bottom-right corner of a visible step button.
    const std::pair<IconButton*, const char*> steps[] = {{&previousButton, previousPresetId},
                                                         {&nextButton, nextPresetId}};
    for (const auto& [button, id] : steps)
    {
        if (!button->isVisible())
            continue;
        const auto b = button->getBounds().toFloat();
        paintMidiLearnDotForId (g, *this, id, {b.getRight() - limits::barDotInset, b.getBottom() - limits::barDotInset},
                                limits::barDotDiameter);
    }
}
} // namespace kzr
