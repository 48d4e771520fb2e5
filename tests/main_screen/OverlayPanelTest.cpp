#include "main_screen/OverlayPanel.h"
#include "controls/Theme.h"
#include "support/Display.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// A content that counts its layout passes.
struct CountingContent : juce::Component
{
    void resized() override { ++layouts; }
    int layouts = 0;
};

juce::MouseEvent releaseAt (juce::Component& c, juce::Point<int> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, p.toFloat(), now, 1, false);
}
} // namespace

TEST (OverlayPanel, CardCloseButtonAndContentFollowTheWindowSize)
{
    struct Case
    {
        int w, h;
        bool compact;
        juce::Rectangle<int> card, closeButton, content;
    };
    const Case cases[] = {
        // Just too narrow or too low: the card keeps 8 px from every edge.
        {699, 600, true, {8, 8, 683, 584}, {653, 14, 32, 32}, {22, 60, 655, 524}},
        {800, 519, true, {8, 8, 784, 503}, {754, 14, 32, 32}, {22, 60, 756, 443}},
        {700, 520, false, {40, 30, 620, 460}, {622, 36, 32, 32}, {54, 82, 592, 400}},
        {2000, 1200, false, {510, 280, 980, 640}, {1452, 286, 32, 32}, {524, 332, 952, 580}},
        // A card smaller than its header: nothing gets a negative size.
        {20, 30, true, {8, 8, 4, 14}, {14, 14, 0, 2}, {22, 30, 0, 0}},
        {1, 1, true, {8, 8, 0, 0}, {14, 14, 0, 0}, {22, 16, 0, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        juce::Component content;
        OverlayPanel frame ("PRESETS", content);
        frame.setSize (c.w, c.h);
        EXPECT_EQ (frame.compact, c.compact);
        EXPECT_EQ (frame.card, c.card);
        EXPECT_EQ (frame.closeButton.getBounds(), c.closeButton);
        EXPECT_EQ (content.getBounds(), c.content);
        EXPECT_EQ (frame.titleReserve, 0);
    }
}

TEST (OverlayPanel, TitleBoxFitsTheTitleUpToAThirdOfTheCard)
{
    juce::Component content;
    OverlayPanel frame ("PADS", content);
    frame.setSize (2000, 1200);
    EXPECT_EQ (frame.titleWidth, OverlayPanel::titleFont().getStringWidth ("PADS") + 10);

    // A long title is cut to a third of the card (980 / 3) ...
    frame.setTitle (juce::String::repeatedString ("BIBLIOTECA ", 20));
    EXPECT_EQ (frame.titleWidth, 326);

    // ... and never below 80 px while the title itself is wider.
    frame.setSize (200, 200);
    EXPECT_EQ (frame.titleWidth, 80);
    EXPECT_EQ (frame.getTitle(), juce::String::repeatedString ("BIBLIOTECA ", 20));
}

TEST (OverlayPanel, EscapeAloneCloses)
{
    struct Case
    {
        juce::KeyPress key;
        bool withHandler;
        bool used;
    };
    const auto esc = juce::KeyPress::escapeKey;
    const Case cases[] = {
        {juce::KeyPress (esc), true, true},
        {juce::KeyPress (esc, juce::ModifierKeys::shiftModifier, 0), true, false},
        {juce::KeyPress (esc, juce::ModifierKeys::ctrlModifier, 0), true, false},
        {juce::KeyPress (esc, juce::ModifierKeys::altModifier, 0), true, false},
        {juce::KeyPress (esc, juce::ModifierKeys::commandModifier, 0), true, false},
        {juce::KeyPress (esc), false, false},
        {juce::KeyPress (juce::KeyPress::returnKey), true, false},
        {juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0), true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription() + (c.withHandler ? "" : " without onClose"));
        juce::Component content;
        OverlayPanel frame ("CONFIG", content);
        int closes = 0;
        if (c.withHandler)
            frame.onClose = [&] { ++closes; };
        EXPECT_EQ (frame.keyPressed (c.key), c.used);
        EXPECT_EQ (closes, c.used ? 1 : 0);
    }
}

TEST (OverlayPanel, OnlyAReleaseOutsideTheCardCloses)
{
    juce::Component content;
    OverlayPanel frame ("MASTER", content);
    frame.setSize (2000, 1200); // card (510, 280, 980, 640)
    int closes = 0;
    frame.onClose = [&] { ++closes; };

    struct Case
    {
        juce::Point<int> at;
        bool closes;
    };
    const Case cases[] = {
        {{5, 5}, true},       // dim backdrop
        {{509, 600}, true},   // just left of the card
        {{1490, 600}, true},  // the card's right edge lies outside
        {{800, 920}, true},   // the bottom edge too
        {{510, 280}, false},  // top-left corner lies inside
        {{700, 300}, false},  // header
        {{515, 900}, false},  // margin beside the content
        {{1489, 919}, false}, // last pixel of the card
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        closes = 0;
        frame.mouseUp (releaseAt (frame, c.at));
        EXPECT_EQ (closes, c.closes ? 1 : 0);
    }

    // Without a handler nothing happens.
    frame.onClose = nullptr;
    frame.mouseUp (releaseAt (frame, {5, 5}));
}

TEST (OverlayPanel, CloseButtonCallsOnCloseWhenSet)
{
    juce::Component content;
    OverlayPanel frame ("PADS", content);
    ASSERT_TRUE (frame.closeButton.onClick);
    frame.closeButton.onClick(); // nothing set yet

    int closes = 0;
    frame.onClose = [&] { ++closes; };
    frame.closeButton.onClick();
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (frame.closeButton.isFlat());
    EXPECT_TRUE (frame.closeButton.getButtonText().isEmpty());
    EXPECT_EQ (frame.closeButton.kind, icons::Kind::close);
    EXPECT_EQ (frame.closeButton.accent, theme::ledGreen);
}

TEST (OverlayPanel, InlineTitleGivesTheContentTheTitleRowAndRelaysItOutWhenTheReserveChanges)
{
    CountingContent content;
    OverlayPanel frame ("LAYER", content);
    frame.inlineTitle = true;
    frame.setSize (600, 500); // compact: card (8, 8, 584, 484)
    ASSERT_TRUE (frame.compact);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (22, 16, 556, 468));
    EXPECT_EQ (frame.titleReserve, frame.titleWidth + 18);
    EXPECT_GT (frame.titleWidth, 10);
    // The close button stays clickable above the content.
    EXPECT_EQ (frame.getIndexOfChildComponent (&frame.closeButton), frame.getNumChildComponents() - 1);

    // A longer title changes the reserve but not the bounds: one more pass.
    const int before = content.layouts;
    const int reserveBefore = frame.titleReserve;
    frame.setTitle ("LAYER 10 COM UM NOME LONGO");
    EXPECT_NE (frame.titleReserve, reserveBefore);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (22, 16, 556, 468));
    EXPECT_EQ (content.layouts, before + 1);

    // The same title again: nothing to lay out.
    frame.setTitle ("LAYER 10 COM UM NOME LONGO");
    EXPECT_EQ (content.layouts, before + 1);

    // Leaving the compact arrangement: content under the title row, no reserve.
    frame.setSize (1200, 800);
    EXPECT_FALSE (frame.compact);
    EXPECT_EQ (frame.titleReserve, 0);
    EXPECT_EQ (content.getY(), frame.card.getY() + 44 + 8);
}

TEST (OverlayPanel, ContentIsAChildAndSurvivesTheFrame)
{
    juce::Component content;
    {
        OverlayPanel frame ("PADS", content);
        EXPECT_EQ (content.getParentComponent(), &frame);
        EXPECT_TRUE (content.isVisible());
        EXPECT_EQ (&frame.content, &content);
    }
    EXPECT_EQ (content.getParentComponent(), nullptr);
}

TEST (OverlayPanel, BecomingVisibleMakesItWantTheKeyboardFocus)
{
    juce::Component content;
    OverlayPanel frame ("PADS", content);
    frame.setVisible (false);
    EXPECT_FALSE (frame.getWantsKeyboardFocus());
    frame.setVisible (true);
    EXPECT_TRUE (frame.getWantsKeyboardFocus());
}

// Keyboard focus needs a window on a display (CTest runs this suite under Xvfb).
TEST (OverlayPanelOnDisplay, BecomingVisibleTakesTheKeyboardFocusSoEscapeReachesIt)
{
    KZR_NEEDS_DISPLAY();

    juce::Component window;
    juce::TextEditor elsewhere;
    juce::Component content;
    OverlayPanel frame ("PADS", content);
    window.setSize (800, 600);
    window.addAndMakeVisible (elsewhere);
    window.addChildComponent (frame);
    frame.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);

    elsewhere.grabKeyboardFocus();
    ASSERT_TRUE (elsewhere.hasKeyboardFocus (false));
    frame.setVisible (true);
    EXPECT_TRUE (frame.hasKeyboardFocus (false));

    // Hiding gives nothing back by itself; the owner decides where focus goes.
    frame.setVisible (false);
    window.removeFromDesktop();
}

TEST (OverlayPanel, PaintsTheDimmedBackdropAndTheCard)
{
    juce::Component content;
    OverlayPanel frame ("PRESETS", content);
    frame.setSize (800, 600); // card (40, 30, 720, 540)
    const auto image = frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f);

    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0x9e000000u);
    EXPECT_EQ (image.getPixelAt (400, 300), theme::panelRaised);
    EXPECT_EQ (image.getPixelAt (400, 30 + 44), theme::border); // divider under the title row
}
