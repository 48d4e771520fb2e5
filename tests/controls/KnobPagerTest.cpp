/*
 * Drives the knob pager through its gesture layer with synthetic mouse events and checks the
 * resulting page, gesture state and pan values. The fixture builds seven knobs bound to the pans
 * of seven processor layers and spreads them over three pages. Paged knobs take no clicks, so
 * every press, drag, release and double-click goes to the gesture layer, which chooses between a
 * knob drag, a page swipe and the menu. Positions are in the layer's coordinates, and each drag or
 * release is measured from the last press.
 */
#include "controls/KnobPager.h"
#include "controls/Knob.h"
#include "controls/Theme.h"
#include "MouseEvents.h"
#include "ParameterHelpers.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kzr;

namespace
{
using State = KnobPager::GestureLayer::State;

// Three pages (3, 2 and 2 knobs) of pan knobs, -100..100 with default 0, in a
// 420 × 160 pager: the first page's knobs are 116 px cells from x = 36.
struct PagerFixture
{
    PagerFixture()
    {
        // Knob i is bound to layer i's pan, so the processor needs at least seven layers.
        for (int i = 0; i < 7; ++i)
        {
            knobs.push_back (std::make_unique<Knob> ("K" + juce::String (i + 1)));
            knobs.back()->attachTo (*processor.params.layers[(size_t) i].pan);
        }
        pager.setPages ({{"UM", {k (0), k (1), k (2)}, nullptr},
                         {"DOIS", {k (3), k (4)}, nullptr},
                         {"TRES", {k (5), k (6)}, nullptr}});
        pager.setSize (420, 160);
    }

    Knob* k (int i) { return knobs[(size_t) i].get(); }
    KnobPager::GestureLayer& layer() { return pager.gestureLayer; }

    // The centre of knob i of the current page, in the gesture layer's coordinates.
    juce::Point<float> centreOf (int i)
    {
        // Page knobs are positioned within the pager, while the layer covers only the content
        // area, so subtracting the layer's position gives a knob centre in layer coordinates.
        auto* knob = pager.pages[(size_t) pager.currentPage].knobs[(size_t) i];
        return (knob->getBounds().getCentre() - layer().getPosition()).toFloat();
    }

    void down (juce::Point<float> p, juce::ModifierKeys mods = test::leftButton)
    {
        // Remembered so dragBy and upBy can give every later position, and the event's down
        // position, relative to this press.
        downAt = p;
        layer().mouseDown (test::mouseEventOn (layer(), p, mods, downAt));
    }
    void dragBy (float dx, float dy, juce::ModifierKeys mods = test::leftButton)
    {
        layer().mouseDrag (test::mouseEventOn (layer(), downAt + juce::Point<float> (dx, dy), mods, downAt));
    }
    void upBy (float dx, float dy)
    {
        // No modifiers are passed because the button has already been released.
        layer().mouseUp (test::mouseEventOn (layer(), downAt + juce::Point<float> (dx, dy), {}, downAt));
    }

    test::BareProcessor processor;
    std::vector<std::unique_ptr<Knob>> knobs;
    KnobPager pager;
    juce::Point<float> downAt;
};

bool takesClicks (const juce::Component& c)
{
    // Returns only the component's own flag; whether its children take clicks is ignored.
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

float panOf (PagerFixture& f, int layer)
{
    return test::realValue (*f.processor.params.layers[(size_t) layer].pan);
}
} // namespace

TEST (KnobPager, LaysTheCurrentPageOutAndShowsOnlyIt)
{
    PagerFixture f;
    EXPECT_EQ (f.pager.contentArea, (juce::Rectangle<int> (36, 18, 348, 124)));
    EXPECT_EQ (f.layer().getBounds(), f.pager.contentArea);
    // The 116 px cells (348 / 3) start at x 36 and are centred in the 124 px height: 18 + (124 −
    // 116) / 2 = 22.
    EXPECT_EQ (f.k (0)->getBounds(), (juce::Rectangle<int> (36, 22, 116, 116)));
    EXPECT_EQ (f.k (2)->getBounds(), (juce::Rectangle<int> (268, 22, 116, 116)));
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (f.k (i)->isVisible(), i < 3) << i;
        // Paged knobs leave their clicks to the gesture layer.
        EXPECT_FALSE (takesClicks (*f.k (i))) << i;
    }
    EXPECT_FALSE (f.pager.prevButton.isEnabled());
    EXPECT_TRUE (f.pager.nextButton.isEnabled());

    f.pager.nextButton.triggerClick();
    // The click is delivered through the message loop, so the loop must run before the page
    // changes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (f.pager.currentPage, 1);
    EXPECT_TRUE (f.k (3)->isVisible());
    EXPECT_FALSE (f.k (0)->isVisible());

    // Out-of-range pages are clamped: 9 becomes the last page, 2, and −4 becomes 0.
    f.pager.setPage (9);
    EXPECT_EQ (f.pager.currentPage, 2);
    EXPECT_TRUE (f.pager.prevButton.isEnabled());
    EXPECT_FALSE (f.pager.nextButton.isEnabled());
    f.pager.setPage (-4);
    EXPECT_EQ (f.pager.currentPage, 0);
}

TEST (KnobPager, HorizontalMovementSwipesOnlyWhenItClearlyDominates)
{
    struct Case
    {
        float dx, dy;
        int state;
    };
    // With 15 px sideways, 11 px of vertical movement still swipes but 12 px turns the knob.
    // Moving 14 px sideways, or 6 px up alone, stays idle, while 7 px down starts a knob drag.
    for (const auto c : {Case{15, -12, State::knobDrag}, Case{15, -11, State::swipe}, Case{14, 0, State::idle},
                         Case{-20, 5, State::swipe}, Case{0, -6, State::idle}, Case{0, 7, State::knobDrag}})
    {
        PagerFixture f;
        f.down (f.centreOf (1));
        f.dragBy (c.dx, c.dy);
        EXPECT_EQ (f.layer().state, c.state) << c.dx << ", " << c.dy;
        // The pan moves exactly when the gesture became a knob drag.
        EXPECT_EQ (panOf (f, 1) != 0.0f, c.state == State::knobDrag) << c.dx << ", " << c.dy;
        // Once chosen, the gesture lasts: a swipe never turns the knob.
        f.dragBy (c.dx, c.dy - 60.0f);
        if (c.state == State::swipe)
        {
            EXPECT_EQ (panOf (f, 1), 0.0f);
        }
    }
}

TEST (KnobPager, SwipeTurnsThePageBeyondFortyPixels)
{
    struct Case
    {
        int startPage;
        float releaseDx;
        int page;
    };
    // A release more than 40 px from the press turns the page: −41 from page 0 goes forward, +41
    // from page 1 goes back, and exactly 40 stays put. There is no page past the last one or
    // before the first.
    for (const auto c :
         {Case{0, -40, 0}, Case{0, -41, 1}, Case{1, 41, 0}, Case{1, 40, 1}, Case{2, -120, 2}, Case{0, 80, 0}})
    {
        PagerFixture f;
        f.pager.setPage (c.startPage);
        f.down ({100.0f, 60.0f});
        // A 20 px sideways drag in the release direction settles the swipe before the release.
        f.dragBy (c.releaseDx > 0 ? 20.0f : -20.0f, 0.0f);
        ASSERT_EQ (f.layer().state, State::swipe);
        f.upBy (c.releaseDx, 3.0f);
        EXPECT_EQ (f.pager.currentPage, c.page) << c.startPage << " " << c.releaseDx;
        EXPECT_EQ (f.layer().state, State::idle);
    }
}

TEST (KnobPager, VerticalDragSweepsTheRangeOverHundredSixtyPixels)
{
    PagerFixture f;
    f.down (f.centreOf (0));
    f.dragBy (0.0f, -40.0f);
    // 160 px sweep the 200-unit range, so 40 px up gives 40 × 200 / 160 = 50.
    EXPECT_NEAR (panOf (f, 0), 50.0f, 0.6f);
    EXPECT_EQ (f.k (0)->caption.getText(), f.processor.params.layers[0].pan->getCurrentValueAsText());
    EXPECT_EQ (f.k (0)->caption.findColour (juce::Label::textColourId), theme::textPrimary);

    // Offsets are measured from the press, not added up: 80 px up reaches 100, 130 px up stays
    // clamped at 100, and 80 px down from the press gives −100 at once.
    f.dragBy (0.0f, -80.0f);
    EXPECT_FLOAT_EQ (panOf (f, 0), 100.0f);
    f.dragBy (0.0f, -130.0f);
    EXPECT_FLOAT_EQ (panOf (f, 0), 100.0f);
    f.dragBy (0.0f, 80.0f);
    EXPECT_FLOAT_EQ (panOf (f, 0), -100.0f);

    f.upBy (0.0f, 80.0f);
    EXPECT_EQ (f.k (0)->caption.getText(), "K1");
    EXPECT_EQ (f.k (0)->caption.findColour (juce::Label::textColourId), theme::textSecondary);
    EXPECT_EQ (f.layer().target, nullptr);
}

TEST (KnobPager, HoldOpensTheMenuUnlessTheGestureMovedOn)
{
    struct Case
    {
        const char* what;
        float dx, dy;
        bool stillPending;
    };
    for (const auto c : {Case{"still", 0, 0, true}, Case{"a few pixels", 4, 5, true},
                         Case{"seven pixels down", 0, 7, false}, Case{"a swipe", -16, 0, false}})
    {
        PagerFixture f;
        f.down (f.centreOf (2));
        EXPECT_TRUE (f.layer().isTimerRunning());
        if (c.dx != 0.0f || c.dy != 0.0f)
            f.dragBy (c.dx, c.dy);
        // Small movement keeps the hold pending; once the gesture becomes a knob drag or a swipe,
        // the timer stops.
        EXPECT_EQ (f.layer().isTimerRunning(), c.stillPending) << c.what;
        if (c.stillPending)
        {
            f.layer().timerCallback(); // 600 ms later
            EXPECT_EQ (f.layer().state, State::menuShown) << c.what;
            EXPECT_FALSE (f.layer().isTimerRunning());
            // Once the menu is showing, dragging must leave the pan alone.
            f.dragBy (0.0f, -60.0f);
            EXPECT_EQ (panOf (f, 2), 0.0f) << c.what;
        }
    }

    // Outside every knob nothing is pending.
    PagerFixture f;
    // In layer coordinates the knob row starts at y 4 (22 − 18), so (2, 2) lies above every knob.
    f.down ({2.0f, 2.0f});
    EXPECT_EQ (f.layer().target, nullptr);
    EXPECT_FALSE (f.layer().isTimerRunning());
}

TEST (KnobPager, PopupClickOpensTheMenuAtOnceAndTheDragDoesNothing)
{
    // Both the right button and Ctrl with the left button count as a popup click.
    for (const auto mods : {test::rightButton, test::ctrlLeftButton})
    {
        PagerFixture f;
        f.down (f.centreOf (0), mods);
        EXPECT_EQ (f.layer().state, State::menuShown);
        EXPECT_EQ (f.layer().target, f.k (0));
        EXPECT_FALSE (f.layer().isTimerRunning());
        EXPECT_EQ (f.layer().screenDownPos, f.layer().localPointToGlobal (f.centreOf (0)).toInt());
        f.dragBy (0.0f, -60.0f, mods);
        f.dragBy (-60.0f, 0.0f, mods);
        EXPECT_EQ (panOf (f, 0), 0.0f);
        // Even a 60 px sideways release does not swipe once the menu has opened.
        f.upBy (-60.0f, 0.0f);
        EXPECT_EQ (f.pager.currentPage, 0);
        EXPECT_EQ (f.layer().state, State::idle);
    }
}

TEST (KnobPager, DoubleClickReturnsTheKnobUnderThePointerToItsDefault)
{
    PagerFixture f;
    test::setReal (*f.processor.params.layers[1].pan, 60.0f);
    f.layer().mouseDoubleClick (test::mouseEventOn (f.layer(), f.centreOf (1), test::leftButton));
    EXPECT_EQ (panOf (f, 1), 0.0f);

    test::setReal (*f.processor.params.layers[1].pan, 60.0f);
    // A double-click outside every knob changes nothing.
    f.layer().mouseDoubleClick (test::mouseEventOn (f.layer(), {2.0f, 2.0f}, test::leftButton));
    EXPECT_EQ (panOf (f, 1), 60.0f);
}

TEST (KnobPager, GroupBoxesShowTheirKnobsOnTheFirstPageThatListsThem)
{
    PagerFixture f;
    Knob loose ("SOLTO");
    juce::Component extra;
    // Group A lists knobs from pages 0 and 1. Group B lists a knob that is on no page, plus an
    // extra component, and both of them end up parented to the pager.
    f.pager.setGroupBoxes ({{"A", {f.k (0), f.k (3)}, nullptr}, {"B", {&loose}, &extra}});
    EXPECT_EQ (loose.getParentComponent(), &f.pager);
    EXPECT_EQ (extra.getParentComponent(), &f.pager);
    EXPECT_FALSE (loose.isVisible());
    EXPECT_FALSE (extra.isVisible());
    EXPECT_TRUE (f.k (0)->isVisible());
    EXPECT_FALSE (f.k (3)->isVisible());
    f.pager.setPage (1);
    EXPECT_TRUE (f.k (3)->isVisible());
    EXPECT_FALSE (extra.isVisible());
}

TEST (KnobPager, ShowAllLaysEveryKnobInOneRowTakingItsOwnClicks)
{
    PagerFixture f;
    EXPECT_FALSE (f.pager.showAll);
    f.pager.setShowAll (true);
    // Integer division gives 348 / 7 = 49 px per knob, centred vertically at 18 + (124 − 49) / 2 =
    // 55.
    const int cell = 348 / 7;
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_TRUE (f.k (i)->isVisible()) << i;
        EXPECT_TRUE (takesClicks (*f.k (i))) << i;
        EXPECT_EQ (f.k (i)->getBounds(), (juce::Rectangle<int> (36 + i * cell, 18 + (124 - cell) / 2, cell, cell)))
            << i;
    }

    // Leaving show-all restores the paged layout and hands clicks back to the gesture layer.
    f.pager.setShowAll (false);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (f.k (i)->isVisible(), i < 3) << i;
        EXPECT_FALSE (takesClicks (*f.k (i))) << i;
    }
}
