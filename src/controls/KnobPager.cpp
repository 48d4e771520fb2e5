/*
 * Pages of knobs share one row: setPage decides which knobs are visible and resized lays them out
 * between the header band, the footer band and the two chevron buttons. Presses over the knobs
 * reach the gesture layer, whose state moves from idle to swipe, knob drag or menu and turns them
 * into page turns, value changes and learn menus.
 */
#include "controls/KnobPager.h"

#include "controls/Knob.h"
#include "controls/Limits.h"
#include "controls/MidiLearnMenu.h"
#include "controls/Theme.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
KnobPager::GestureLayer::GestureLayer (KnobPager& pager)
    : owner (&pager)
{
}

KnobPager::GestureLayer::~GestureLayer()
{
    stopTimer();
}

Knob* KnobPager::GestureLayer::knobAt (juce::Point<int> layerPosition) const
{
    if (owner->pages.empty())
        return nullptr;
    // Knobs are children of the pager, so the layer position is moved into pager coordinates; only
    // the current page's knobs are tested, even when everything is shown.
    const auto hit = getPosition() + layerPosition;
    for (auto* knob : owner->pages[(size_t) owner->currentPage].knobs)
        if (knob->getBounds().contains (hit))
            return knob;
    return nullptr;
}

void KnobPager::GestureLayer::openMenu()
{
    // Set first so later drags of this press are ignored.
    state = menuShown;
    if (target != nullptr && target->param != nullptr)
        showMidiLearnMenuForId (*target, target->param->getParameterID(), screenDownPos);
}

void KnobPager::GestureLayer::mouseDown (const juce::MouseEvent& e)
{
    state = idle;
    downPos = e.getPosition();
    target = knobAt (downPos);
    if (target != nullptr)
        startProportion = target->slider.valueToProportionOfLength (target->slider.getValue());
    screenDownPos = e.getScreenPosition();

    if (target == nullptr)
        return;
    if (isPopupClick (e.mods))
        openMenu();
    else
        startTimer (controls::longPressMs);
}

void KnobPager::GestureLayer::mouseDrag (const juce::MouseEvent& e)
{
    if (state == menuShown)
        return;

    const int dx = e.getPosition().x - downPos.x;
    const int dy = e.getPosition().y - downPos.y;

    if (state == idle)
    {
        // The first motion past a threshold picks the gesture for the rest of the press: a swipe
        // needs mostly horizontal travel, a knob drag vertical travel over a knob; either cancels
        // the hold.
        if (std::abs (dx) >= controls::swipeStartDistance &&
            (double) std::abs (dx) > controls::swipeDominance * (double) std::abs (dy))
        {
            state = swipe;
            stopTimer();
        }
        else if (std::abs (dy) >= controls::knobDragStartDistance && target != nullptr)
        {
            state = knobDrag;
            stopTimer();
            target->setShowingValue (true);
        }
    }

    if (state == knobDrag)
    {
        // Dragging up raises the value: one full pagerDragSweepPixels upward from 0.5 gives 1.5,
        // clamped to 1.
        const double proportion =
            juce::jlimit (0.0, 1.0, startProportion - (double) dy / (double) controls::pagerDragSweepPixels);
        target->slider.setValue (target->slider.proportionOfLengthToValue (proportion), juce::sendNotificationSync);
        target->setShowingValue (true);
    }
}

void KnobPager::GestureLayer::mouseUp (const juce::MouseEvent& e)
{
    stopTimer();

    if (state == swipe)
    {
        const int ddx = e.getPosition().x - downPos.x;
        // A leftward swipe past swipeTurnDistance goes forward and a rightward one back; setPage
        // clamps at the ends.
        if (ddx < -controls::swipeTurnDistance)
            owner->setPage (owner->currentPage + 1);
        else if (ddx > controls::swipeTurnDistance)
            owner->setPage (owner->currentPage - 1);
    }

    // The caption goes back to the name and secondary colour even after a tap or a swipe.
    if (target != nullptr)
    {
        target->caption.setText (target->name, juce::dontSendNotification);
        target->caption.setColour (juce::Label::textColourId, theme::textSecondary);
    }
    target = nullptr;
    state = idle;
}

void KnobPager::GestureLayer::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* knob = knobAt (e.getPosition()))
        knob->slider.setValue (knob->slider.getDoubleClickReturnValue(), juce::sendNotificationSync);
}

void KnobPager::GestureLayer::timerCallback()
{
    stopTimer();
    if (state == idle && target != nullptr)
        openMenu();
}

KnobPager::KnobPager()
    : prevButton (icons::Kind::chevronLeft, theme::ledGreen)
    , nextButton (icons::Kind::chevronRight, theme::ledGreen)
    , gestureLayer (*this)
{
    prevButton.setFlat (true);
    nextButton.setFlat (true);
    prevButton.onClick = [this] { setPage (currentPage - 1); };
    nextButton.onClick = [this] { setPage (currentPage + 1); };
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (gestureLayer);
}

KnobPager::~KnobPager() = default;

void KnobPager::setPages (std::vector<Page> newPages)
{
    pages = std::move (newPages);
    for (auto& page : pages)
        for (auto* knob : page.knobs)
        {
            // Knobs are added after the gesture layer and so lie above it; in paged mode they must
            // let clicks through to it, in show-all mode they take their own.
            knob->setInterceptsMouseClicks (showAll, showAll);
            addChildComponent (knob);
        }
    setPage (0);
}

void KnobPager::setGroupBoxes (std::vector<GroupBox> boxes)
{
    groupBoxes = std::move (boxes);
    for (auto& box : groupBoxes)
    {
        for (auto* knob : box.knobs)
            if (knob->getParentComponent() != this)
                addChildComponent (knob);
        if (box.component != nullptr && box.component->getParentComponent() != this)
            addChildComponent (box.component);
    }
    setPage (currentPage);
    // Called directly as well because setPage returns early when there are no pages.
    resized();
}

void KnobPager::setShowAll (bool shouldShowAll)
{
    showAll = shouldShowAll;
    for (auto* knob : allKnobs())
        knob->setInterceptsMouseClicks (showAll, showAll);
    setPage (currentPage);
}

std::vector<Knob*> KnobPager::allKnobs() const
{
    std::vector<Knob*> knobs;
    for (auto& page : pages)
        for (auto* knob : page.knobs)
            if (std::find (knobs.begin(), knobs.end(), knob) == knobs.end())
                knobs.push_back (knob);
    return knobs;
}

void KnobPager::setPage (int page)
{
    if (pages.empty())
        return;

    currentPage = juce::jlimit (0, (int) pages.size() - 1, page);

    // A knob listed on several pages belongs to the current one if any lists
    // it, so hide first, then show.
    for (size_t p = 0; p < pages.size(); ++p)
        for (auto* knob : pages[p].knobs)
            knob->setVisible (showAll);
    for (auto* knob : pages[(size_t) currentPage].knobs)
        knob->setVisible (true);

    // Runs after the page pass and overrides it: a box knob shows only on the first page listing
    // it, or in show-all mode if any page lists it; a knob on no page stays hidden.
    for (auto& box : groupBoxes)
    {
        for (auto* knob : box.knobs)
        {
            int firstPage = -1;
            for (size_t p = 0; p < pages.size() && firstPage < 0; ++p)
                if (std::find (pages[p].knobs.begin(), pages[p].knobs.end(), knob) != pages[p].knobs.end())
                    firstPage = (int) p;
            knob->setVisible (showAll ? firstPage >= 0 : firstPage == currentPage);
        }
        if (box.component != nullptr)
            box.component->setVisible (false);
    }

    prevButton.setVisible (true);
    nextButton.setVisible (true);
    gestureLayer.setVisible (true);
    prevButton.setEnabled (currentPage > 0);
    nextButton.setEnabled (currentPage < (int) pages.size() - 1);

    resized();
    repaint();
}

void KnobPager::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int top = std::min (h, controls::pagerBandHeight);
    headerArea = {0, 0, w, top};
    const int bottom = std::min (h - top, controls::pagerBandHeight);
    const int mid = h - top - bottom;
    footerArea = {0, top + mid, w, bottom};

    const int a = std::min (w, 36);
    // Under 36 wide the button keeps its width and shifts left by half the excess; e.g. w 20 gives
    // a = 20 and x = -8, spanning -8 to 28 around 10.
    prevButton.setBounds (-((36 - a) / 2), top + (mid - 44) / 2, 36, 44);
    const int b = std::min (w - a, 36);
    nextButton.setBounds (w - b - (36 - b) / 2, top + (mid - 44) / 2, 36, 44);
    contentArea = {a, top, w - a - b, mid};
    gestureLayer.setBounds (contentArea);

    if (pages.empty())
        return;

    const auto knobs = showAll ? allKnobs() : pages[(size_t) currentPage].knobs;
    const int n = (int) knobs.size();
    // E.g. 400 wide with 4 knobs: 328 / 4 = 82-pixel cells; with a 60-pixel middle each knob is 82
    // by 60.
    const int cell = (w - a - b) / std::max (n, 1);
    const int size = std::min (mid, cell);
    for (int i = 0; i < n; ++i)
        knobs[(size_t) i]->setBounds (a + i * cell, top + (mid - size) / 2, cell, size);
}

void KnobPager::paint (juce::Graphics& g)
{
    if (pages.empty())
        return;

    g.setColour (theme::textMuted);
    g.setFont (theme::font (10.5f, true).withExtraKerningFactor (0.14f));
    g.drawText (pages[(size_t) currentPage].title, headerArea, juce::Justification::centred, true);

    const int n = (int) pages.size();
    const int cx = footerArea.getX() + footerArea.getWidth() / 2;
    const int cy = footerArea.getY() + footerArea.getHeight() / 2;
    const float dot = 7.0f;
    const float pitch = 15.0f;
    // Dots are 7 wide with 8 between, a 15 pitch; the row is centred, e.g. 3 dots span 37 so start
    // at cx - 18.5.
    const float first = (float) cx - (dot * (float) n + 8.0f * (float) (n - 1)) / 2.0f;
    for (int i = 0; i < n; ++i)
    {
        g.setColour (i == currentPage ? theme::textPrimary : theme::textMuted.withAlpha ((juce::uint8) 0x73));
        g.fillEllipse (first + (float) i * pitch, (float) cy - 3.5f, dot, dot);
    }
}
} // namespace kzr
