/*
 * Lays out the main window from its size. resized picks one of three modes: portrait when taller
 * than wide, small when the shorter side is under 600 or the width under 1100, otherwise wide. It
 * sets visibility flags and the action bar. It then cuts the header, action bar, preset bar and
 * keyboard row off a shrinking rectangle, and passes the rest to layoutPortrait, layoutSmall or
 * layoutWide. Each of those fills the body from one edge with a running `rest` count, and every
 * subtraction is clamped so no size goes negative. resized must run after any change to
 * keyboardShown, sidePanelsHidden or the session's layer count, because visibility, wordmarkArea
 * and footerArea are set only here.
 */
#include "main_screen/MainComponent.h"

#include "engine/Limits.h"
#include "session/SessionController.h"

// The layout pass of the main screen: three modes chosen from the window size,
// every child's bounds and the action bar's flags.
namespace kzr
{
namespace
{
    // Every strip loop below runs over all maxLayers entries, so hidden strips still get bounds
    // and density.
    constexpr int maxLayers = limits::layerCount;

    // Portrait strips: one every 448 px, 8 px apart; the view's scroll bar.
    constexpr int portraitStripPitch = 448;
    constexpr int portraitStripGap = 8;
    constexpr int portraitScrollBar = 6;

    // Portrait bands under the strips, from the bottom: the master panel, the
    // pad strip and the row of add and remove buttons, 6 px apart.
    constexpr int portraitMaster = 250;
    constexpr int portraitPad = 120;
    constexpr int portraitButtonRow = 30;
    constexpr int portraitGap = 6;
    // The strips' view keeps at least a compact strip's header row and its
    // button row, each with its margin; the bands give way to it.
    constexpr int portraitViewMin = 86;
    // The keyboard row, lower only where even the view and the button row
    // would not fit under the top bands otherwise.
    constexpr int portraitKeyboard = 120;
    constexpr int portraitKeyboardMin = 64;
    // 8 + 86 + 6 + 30 = 130: the body's 4 px top and bottom margins, the view's least height, its
    // gap and the button row. The keyboard row gives way so that this much stays.
    constexpr int portraitBodyMin = 8 + portraitViewMin + portraitGap + portraitButtonRow;

    // Takes at most `size` pixels from the top (or bottom) of what is left.
    juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromTop (juce::jmin (size, area.getHeight()));
    }

    juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromBottom (juce::jmin (size, area.getHeight()));
    }
} // namespace

// Clearing wordmarkArea leaves nothing to draw there while the row is hidden.
void MainComponent::hideKeyboardRow()
{
    wordmarkArea = {};

    for (auto* c : std::initializer_list<juce::Component*>{&keyboard, &pitchWheel, &modWheel, &velocityCurveLabel,
                                                           &velocityCurveBox, &outputLabel, &outputBox, &taglineLabel,
                                                           &transposeStepper})
        c->setVisible (false);
}

void MainComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto minSide = juce::jmin (w, h);
    // Read before anything changes visibility, so the check at the end can tell a row that has
    // just appeared.
    const auto keyboardWasShown = keyboard.isVisible();

    // Sheets cover the whole window in every mode.
    for (auto* sheet : sheets)
        sheet->setBounds (0, 0, w, h);

    // Worked cases: 800x1200 is portrait, 1000x700 is small (width under 1100), 1200x580 is small
    // (short side under 600), and 1280x800 is wide.
    const auto mode = h > w ? LayoutMode::Portrait : (minSide < 600 || w < 1100) ? LayoutMode::Small : LayoutMode::Wide;
    // This reads the keyboardShown flag, not the keyboard's current visibility.
    const bool compactHeader = minSide < 600 || w < 900 || (h < 800 && keyboardShown);
    layoutMode = mode;
    header.compact = compactHeader;
    header.repaint();
    // Tight bars are used when the shorter side is under 600 px.
    layoutActionBar (mode, minSide < 600);

    // Clamped to 1..maxLayers, so a session reporting 0 layers still lays out one strip.
    shownLayerCount = juce::jlimit (1, maxLayers, session.getLayerCount());
    const bool small = mode == LayoutMode::Small;
    // Mixer strips are always used in small mode and, in wide mode, only above 5 layers. The test
    // uses the session's raw count, and portrait never uses them.
    const bool useMixerStrips = small || (mode == LayoutMode::Wide && session.getLayerCount() > 5);

    layerViewport.setVisible (!useMixerStrips);
    mixerViewport.setVisible (useMixerStrips);
    masterPanel.setVisible (!small);
    masterStrip.setVisible (small && !sidePanelsHidden);
    // The pad strip is hidden only in small mode with side panels hidden; layoutPortrait may hide
    // it again for lack of room.
    padStrip.setVisible (!(small && sidePanelsHidden));
    sidePanelsButton.setVisible (small);
    sidePanelsButton.setToggleState (sidePanelsHidden, juce::dontSendNotification);

    for (int i = 0; i < maxLayers; ++i)
    {
        layerStrips[i]->setVisible (!useMixerStrips && i < shownLayerCount);
        mixerStrips[i]->setVisible (useMixerStrips && i < shownLayerCount);
    }

    // The buttons are disabled at the ends of the range so the count cannot leave 1..maxLayers.
    addLayerButton.setEnabled (shownLayerCount < maxLayers);
    removeLayerButton.setEnabled (shownLayerCount > 1);
    // Portrait: a drag that starts on a strip's empty area scrolls the strips,
    // with the mouse as with touch (faders and knobs keep their drags).
    layerViewport.setScrollOnDragMode (mode == LayoutMode::Portrait ? juce::Viewport::ScrollOnDragMode::all
                                                                    : juce::Viewport::ScrollOnDragMode::never);

    auto area = getLocalBounds();

    // The small layout has neither a footer nor a header, which gives its rows the full height.
    if (small)
        footerArea = {};
    else
        footerArea = takeBottom (area, 28);

    header.setVisible (!small);

    if (!small)
        header.setBounds (takeTop (area, compactHeader ? 60 : 100).withX (0).withWidth (w));

    actionBar.repaint();
    actionBar.setBounds (takeTop (area, minSide < 600 ? 44 : 54));

    // The preset bar takes a row only while it is visible.
    if (presetBar.isVisible())
        presetBar.setBounds (takeTop (area, minSide < 600 ? 28 : 32));

    if (mode == LayoutMode::Portrait)
    {
        // Portrait always shows the keyboard row, whatever keyboardShown says. With 400 px left,
        // 400 - 130 = 270 is clamped to 120; with 170 px left, 40 is raised to the 64 px minimum.
        const auto row = juce::jlimit (portraitKeyboardMin, portraitKeyboard, area.getHeight() - portraitBodyMin);
        layoutKeyboardBar (takeBottom (area, row), true);
    }
    else if (keyboardShown && small)
    {
        const auto rest = area.getHeight();
        // Under 228 px the row is 76 px. Otherwise it is a third of the height, capped at 120: 300
        // px gives 100 and 500 px gives 120.
        layoutKeyboardBar (takeBottom (area, rest < 228 ? 76 : juce::jmin (rest / 3, 120)), true);
    }
    else if (keyboardShown)
    {
        // Only this branch gets the full keyboard bar with the side column and the word mark.
        layoutKeyboardBar (takeBottom (area, w < 1400 ? 130 : 150), false);
    }
    else
    {
        hideKeyboardRow();
    }

    if (mode == LayoutMode::Portrait)
        layoutPortrait (area);
    else if (small)
        layoutSmall (area);
    else
        layoutWide (area, useMixerStrips);

    // Hidden on every pass; nothing in this layout shows the transpose stepper.
    transposeStepper.setVisible (false);
    repaint();

    // A keyboard row that appears plays the computer keys at once.
    if (!keyboardWasShown && keyboard.isVisible())
        offerKeysToKeyboard();
}

void MainComponent::layoutActionBar (LayoutMode mode, bool tight)
{
    actionBar.tight = tight;
    // In a tight bar the four buttons get empty text.
    const std::array<std::pair<IconButton*, const char*>, 4> captions{{{&actionBar.savePresetButton, "SALVAR"},
                                                                       {&actionBar.randomButton, "RANDOM"},
                                                                       {&actionBar.settingsButton, "CONFIG"},
                                                                       {&actionBar.padsButton, "PADS"}}};

    for (const auto& [button, caption] : captions)
        button->setButtonText (tight ? juce::String() : juce::String (caption));

    actionBar.small = mode == LayoutMode::Small;
    actionBar.wide = mode == LayoutMode::Wide;
    // The header is hidden in the small layout: the bar carries the word mark,
    // and its row makes room for it (or takes that room back) in this layout.
    actionBar.showWordmark = mode == LayoutMode::Small;
    actionBar.keyboardButton.setVisible (mode != LayoutMode::Portrait);
    actionBar.keyboardButton.setToggleState (keyboardShown, juce::dontSendNotification);
    actionBar.showTranspose = true;
    actionBar.transposeButton.setVisible (true);
    // Called directly because setBounds triggers resized only when the size changes, and the flags
    // above may have changed while the size did not.
    actionBar.resized();
}

void MainComponent::layoutPortrait (juce::Rectangle<int> body)
{
    // Bodies keep 8 px side margins and 4 px at the top and bottom.
    const auto cw = juce::jmax (body.getWidth() - 16, 0);
    const auto ch = juce::jmax (body.getHeight() - 8, 0);
    const auto t = body.getY() + 4;
    int rest = ch;

    // What the master panel and the pad strip may take, each with its gap,
    // once the view has its least height and the buttons their row. Short of
    // room the master panel gets lower, down to its lowest form with the
    // fader lying (more height would only widen the gaps: the view takes
    // it), then the pad strip goes, then the master panel.
    const auto room = ch - (portraitViewMin + portraitGap + portraitButtonRow);
    const auto masterRoom = MasterComponent::lowestPanelHeight() + portraitGap;
    const bool padShown = room >= masterRoom + portraitPad + portraitGap;
    const bool masterShown = room >= masterRoom;
    masterPanel.setVisible (masterShown);
    padStrip.setVisible (padShown);

    masterPanel.layout = 1;
    masterPanel.compact = true;
    if (masterShown)
    {
        const auto padRoom = padShown ? portraitPad + portraitGap : 0;
        // Continuing ch = 300: mh = min(300, 250, 178 - 6) = 172. If that is below the lowest
        // upright height, the panel drops to its 124 px lying-fader form.
        auto mh = juce::jmin (rest, portraitMaster, room - portraitGap - padRoom);
        if (mh < MasterComponent::lowestUprightPanelHeight())
            mh = MasterComponent::lowestPanelHeight();
        // The master panel sits against the bottom of the body.
        masterPanel.setBounds (8, t + ch - mh, cw, mh);
        masterPanel.resized();
        rest -= mh;
        // The gap is taken only as far as `rest` allows, which keeps `rest` at zero or above.
        rest -= juce::jmin (rest, portraitGap);
    }

    if (padShown)
    {
        const auto ph = juce::jmin (rest, portraitPad);
        // With `rest` as its bottom edge, the pad strip sits just above the master panel and its
        // gap.
        padStrip.setBounds (8, t + rest - ph, cw, ph);
        rest -= ph;
        rest -= juce::jmin (rest, portraitGap);
    }

    const auto r = juce::jmin (rest, portraitButtonRow);
    const auto ry = t + rest - r;
    // The 28 px buttons keep their size when the row shrinks below 30, and move up by half the
    // shortfall. With r = 30, by = ry + 1; with r = 20, by = ry - 4.
    const auto by = ry - (portraitButtonRow - r) / 2 + 1;
    // This centres a 72 px pair: the buttons span bx+9..bx+37 and bx+43..bx+71.
    const auto bx = (cw - 72) / 2;
    addLayerButton.setBounds (bx + 9, by, 28, 28);
    removeLayerButton.setBounds (bx + 43, by, 28, 28);
    addLayerButton.setVisible (true);
    removeLayerButton.setVisible (true);
    rest -= r;

    rest -= juce::jmin (rest, portraitGap);
    // The view takes everything left between the top and the button row.
    layerViewport.setBounds (8, t, cw, rest);

    // The strips stand one below the other, far taller than the view: it
    // scrolls vertically (wheel, drag, touch) and shows a thin bar for it.
    const auto contentHeight = shownLayerCount * portraitStripPitch - portraitStripGap;
    const bool scrolls = contentHeight > rest;
    layerViewport.setScrollBarThickness (portraitScrollBar);
    // A vertical bar is shown when needed, vertical scrolling is allowed without the bar, and no
    // horizontal bar or horizontal scrolling is allowed.
    layerViewport.setScrollBarsShown (true, false, true, false);
    // When scrolling, the strips narrow by the bar's 6 px so the bar does not cover them.
    const auto sw = juce::jmax (cw - (scrolls ? portraitScrollBar : 0), 0);
    layerStripArea.setBounds (0, 0, sw, contentHeight);

    for (int i = 0; i < maxLayers; ++i)
    {
        layerStrips[i]->setDensity (LayerComponent::Compact);
        layerStrips[i]->setBounds (0, i * portraitStripPitch, sw, portraitStripPitch - portraitStripGap);
    }
}

void MainComponent::layoutSmall (juce::Rectangle<int> body)
{
    const auto cw = juce::jmax (body.getWidth() - 16, 0);
    const auto ch = juce::jmax (body.getHeight() - 8, 0);
    const auto t = body.getY() + 4;
    int rest = cw;

    if (!sidePanelsHidden)
    {
        // The master strip is sized as if it were one more strip among at most 5 layers, with at
        // least 64 px. With cw = 900 and 3 layers, (900 - 18) / 4 = 220; with 5 layers it is 145.
        const auto n = juce::jmin (shownLayerCount, 5);
        const auto msw = juce::jmin (cw, juce::jmax ((cw - 6 * n) / (n + 1), 64));
        masterStrip.setBounds (8 + cw - msw, t, msw, ch);
        rest -= msw;
        rest -= juce::jmin (rest, 6);
        // The pad strip is up to 52 px wide, 6 px left of the master strip.
        const auto pw = juce::jmin (rest, 52);
        padStrip.setBounds (8 + rest - pw, t, pw, ch);
        rest -= pw;
        rest -= juce::jmin (rest, 6);
    }

    const auto c = juce::jmin (rest, 26);
    const auto cx = rest - (c + (26 - c) / 2);
    // The side-panels button and the two layer buttons form a 95 px column, centred vertically
    // using 96: 26 px, then 28 px at +33, then 28 px at +67.
    const auto bt = t + (ch - 96) / 2;
    sidePanelsButton.setBounds (cx + 8, bt, 26, 26);
    addLayerButton.setBounds (cx + 9, bt + 33, 24, 28);
    removeLayerButton.setBounds (cx + 9, bt + 67, 24, 28);
    addLayerButton.setVisible (true);
    removeLayerButton.setVisible (true);
    rest -= c;
    rest -= juce::jmin (rest, 4);

    const auto vw = rest;
    mixerViewport.setBounds (8, t, vw, ch);
    // No bars are shown, but horizontal scrolling still works, by wheel or by drag through
    // nonHover.
    mixerViewport.setScrollBarsShown (false, false, false, true);
    mixerViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);

    const auto n = shownLayerCount;
    // Example: vw = 600 and 4 strips give (600 - 24 + 6) / 4 = 145 and cwid = 598, which fits. vw
    // = 400 and 8 strips give 44, raised to 58, so cwid = 506 and the view scrolls.
    const auto sw = juce::jmax ((vw - 6 * n + 6) / n, 58);
    const auto cwid = (sw + 6) * n - 6;
    mixerStripArea.setBounds (0, 0, juce::jmax (cwid, vw), ch);

    for (int i = 0; i < maxLayers; ++i)
        mixerStrips[i]->setBounds (i * (sw + 6), 0, sw, mixerStripArea.getHeight());

    // When the layer count has grown since the last small layout, the view jumps to the right end
    // so the new strip shows. lastMixerLayoutCount is updated only here.
    if (shownLayerCount > lastMixerLayoutCount)
        mixerViewport.setViewPosition (juce::jmax (cwid - vw, 0), 0);

    lastMixerLayoutCount = shownLayerCount;
}

void MainComponent::layoutWide (juce::Rectangle<int> body, bool useMixerStrips)
{
    const auto w = getWidth();
    // Wide bodies keep 16 px side margins and 8 px at the top and bottom.
    const auto cw = juce::jmax (body.getWidth() - 32, 0);
    const auto ch = juce::jmax (body.getHeight() - 16, 0);
    const auto t = body.getY() + 8;
    const bool narrow = w < 1400;
    int rest = cw;

    // Below 1400 px the master panel uses layout 1, compact, at 200 px; otherwise layout 0 at 250
    // px.
    masterPanel.layout = narrow ? 1 : 0;
    masterPanel.compact = narrow;
    const auto mw = juce::jmin (cw, narrow ? 200 : 250);
    masterPanel.setBounds (16 + cw - mw, t, mw, ch);
    // Called directly because a changed layout value with an unchanged size would not trigger
    // resized.
    masterPanel.resized();
    rest -= mw;

    rest -= juce::jmin (rest, 10);
    // The pad strip is up to 58 px wide, 10 px left of the master panel.
    const auto pw = juce::jmin (rest, 58);
    padStrip.setBounds (16 + rest - pw, t, pw, ch);
    rest -= pw;

    rest -= juce::jmin (rest, 8);
    const auto c = juce::jmin (rest, 32);
    const auto cx = rest - (c + (32 - c) / 2);
    // The two 28 px buttons at +1 and +35 are centred vertically as a 64 px pair.
    const auto bt = t + (ch - 64) / 2;
    addLayerButton.setBounds (cx + 17, bt + 1, 30, 28);
    removeLayerButton.setBounds (cx + 17, bt + 35, 30, 28);
    addLayerButton.setVisible (true);
    removeLayerButton.setVisible (true);
    rest -= c;
    rest -= juce::jmin (rest, 6);

    const auto vw = rest;
    const auto n = shownLayerCount;

    if (useMixerStrips)
    {
        // Mixer strips are at least 72 px wide and 8 px apart. The horizontal bar appears only
        // when the content overflows, and the content height then loses the bar's thickness.
        const auto sw = juce::jmax ((vw - 8 * n + 8) / n, 72);
        const auto cwid = (sw + 8) * n - 8;
        mixerViewport.setBounds (16, t, vw, ch);
        mixerViewport.setScrollBarsShown (false, cwid > vw, false, true);
        mixerStripArea.setBounds (0, 0, juce::jmax (cwid, vw),
                                  ch - (cwid > vw ? mixerViewport.getScrollBarThickness() : 0));

        for (int i = 0; i < maxLayers; ++i)
            mixerStrips[i]->setBounds (i * (sw + 8), 0, sw, mixerStripArea.getHeight());

        return;
    }

    // Layer strips take an equal share of the width, but at least 176 px when narrow and 200 px
    // otherwise. With vw = 1000 and 3 strips: 326 px each, cwid = 998.
    const auto sw = juce::jmax (narrow ? 176 : 200, (vw - 10 * n + 10) / n);
    const auto cwid = (sw + 10) * n - 10;
    layerViewport.setBounds (16, t, vw, ch);
    layerViewport.setScrollBarThickness (0); // the look's own, after a portrait layout
    layerViewport.setScrollBarsShown (false, cwid > vw, false, true);
    layerStripArea.setBounds (0, 0, juce::jmax (cwid, vw),
                              ch - (cwid > vw ? layerViewport.getScrollBarThickness() : 0));

    for (int i = 0; i < maxLayers; ++i)
    {
        // Narrow windows use compact strips.
        layerStrips[i]->setDensity (narrow ? LayerComponent::Compact : LayerComponent::Regular);
        layerStrips[i]->setBounds (i * (sw + 10), 0, sw, layerStripArea.getHeight());
    }
}

void MainComponent::layoutKeyboardBar (juce::Rectangle<int> area, bool compact)
{
    keyboard.setVisible (true);
    pitchWheel.setVisible (true);
    modWheel.setVisible (true);

    // The compact bar uses 8 px margins, 40 px wheels and an 8 px gap; the full bar uses 20, 50
    // and 16.
    const auto m = compact ? 8 : 20;
    const auto ww = compact ? 40 : 50;
    const auto g = compact ? 8 : 16;
    const auto iw = juce::jmax (area.getWidth() - 2 * m, 0);
    const auto ih = juce::jmax (area.getHeight() - 12, 0);
    const auto ty = area.getY() + 6;
    const auto lx = area.getX() + m;

    int x = lx;
    int r = iw;
    // Takes up to `size` px from the left of what remains and returns the start x and the width
    // actually used.
    const auto take = [&] (int size)
    {
        const auto used = juce::jmin (size, r);
        const auto at = x;
        x += used;
        r -= used;
        return std::pair<int, int> (at, used);
    };

    const auto [px, pwidth] = take (ww);
    pitchWheel.setBounds (px, ty, pwidth, ih);
    take (4);
    const auto [mx, mwidth] = take (ww);
    modWheel.setBounds (mx, ty, mwidth, ih);
    take (g);
    const auto kx = x;

    transposeStepper.setVisible (false);

    // The compact bar gives the keyboard all the width after the wheels and hides the side column
    // and the word mark.
    if (compact)
    {
        wordmarkArea = {};

        for (auto* c : std::initializer_list<juce::Component*>{&velocityCurveLabel, &velocityCurveBox, &outputLabel,
                                                               &outputBox, &taglineLabel})
            c->setVisible (false);

        keyboard.setBounds (kx, ty, r, ih);
        return;
    }

    const auto h = area.getHeight();
    // The right-hand 240 px are reserved: the word mark and the tagline use up to 200 of them. `s`
    // is what the keyboard and the 150 px settings column share, and the column sits at the right
    // end of `s`.
    const auto bw = juce::jmin (r, 200);
    const auto bx = lx + iw - bw;
    const auto reserve = juce::jmin (r, 240);
    const auto s = r - reserve;
    const auto colw = juce::jmin (s, 150);
    const auto colx = kx + s - colw;

    int left = ih;
    int y = ty;
    // Stacks controls down the column, each clamped to the height still left.
    const auto place = [&] (juce::Component& c, int size)
    {
        const auto used = juce::jmin (size, left);
        c.setBounds (colx, y, colw, used);
        y += used;
        left -= used;
    };
    place (velocityCurveLabel, 16);
    place (velocityCurveBox, 28);
    const auto gap = juce::jmin (8, left);
    y += gap;
    left -= gap;
    place (outputLabel, 16);
    place (outputBox, 28);

    // With h = 150: mh = 44, the word mark is 36 px high at area.y + 20, and the tagline sits at
    // ty + 54 with height min(118 - 44, 18) = 18.
    const auto mh = juce::jmin (juce::jmax (h - 32, 0), 44);
    wordmarkArea = {bx + 6, area.getY() + 20, juce::jmax (bw, 12) - 12, juce::jmax (mh - 8, 0)};
    taglineLabel.setBounds (bx, ty + mh + 10, bw, juce::jmin (juce::jmax (h - 32, 0) - mh, 18));

    for (auto* c : std::initializer_list<juce::Component*>{&velocityCurveLabel, &velocityCurveBox, &outputLabel,
                                                           &outputBox, &taglineLabel})
        c->setVisible (true);

    // At 1300 px wide: iw = 1260, r = 1140 after the wheels, s = 900 and colw = 150, so the
    // keyboard gets 750 - 16 = 734 px.
    const auto k = (s - colw) - juce::jmin (s - colw, 16);
    keyboard.setBounds (kx, ty, k, ih);
}
} // namespace kzr
