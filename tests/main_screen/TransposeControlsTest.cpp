// The stepper and the panel write the same parameter the same way; each
// behaviour is checked on both.
#include "controls/KzrLookAndFeel.h"
#include "controls/Theme.h"
#include "Ink.h"
#include "main_screen/Semitones.h"
#include "main_screen/TransposePanel.h"
#include "main_screen/TransposeStepper.h"
#include "support/BareProcessor.h"
#include "support/HostView.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
using test::HostView;

// Sets the parameter the way a host would, by converting semitones into the parameter's normalised
// 0 to 1 range. Tests call it to fix a starting value before the HostView that counts gestures is
// created.
void setTo (juce::RangedAudioParameter& p, float semitones)
{
    p.setValueNotifyingHost (p.convertTo0to1 (semitones));
}

// The controls' buttons as the user presses them.
struct Controls
{
    // Both controls are attached to one parameter, so each case can check that the pressed control
    // and the other one show the same value.
    TransposeStepper stepper;
    TransposePanel panel;

    void attach (juce::RangedAudioParameter* p)
    {
        stepper.attachTo (p);
        panel.attachTo (p);
    }
};

using Press = std::function<void (Controls&)>;
// The name appears only in the SCOPED_TRACE text, so a failing case says which button was pressed.
struct NamedPress
{
    const char* name;
    Press press;
};
} // namespace

// Each of the four step buttons is pressed once. The host must see exactly one begin, one value
// and one end, and the result must be clamped to plus or minus 12.
TEST (TransposeControls, EveryPressSendsOneGestureAndStaysInRange)
{
    const NamedPress plus[] = {{"stepper +", [] (Controls& c) { c.stepper.plusButton.onClick(); }},
                               {"panel +", [] (Controls& c) { c.panel.plusButton.onClick(); }}};
    const NamedPress minus[] = {{"stepper -", [] (Controls& c) { c.stepper.minusButton.onClick(); }},
                                {"panel -", [] (Controls& c) { c.panel.minusButton.onClick(); }}};

    struct Case
    {
        const NamedPress* press;
        int from, to;
    };
    // The cases cover presses at an end of the range that cannot move, ordinary steps from 0, -5
    // and 3, and steps that land on an end, such as 11 to 12 and -11 to -12.
    const Case cases[] = {
        {&plus[0], 12, 12}, {&plus[1], 12, 12}, {&minus[0], -12, -12}, {&minus[1], -12, -12}, {&plus[0], 0, 1},
        {&plus[1], -5, -4}, {&minus[0], 0, -1}, {&minus[1], 3, 2},     {&plus[0], 11, 12},    {&minus[1], -11, -12},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.press->name) + " from " + juce::String (c.from));
        // A fresh processor, parameter and pair of controls for each case keep one case's counts
        // and listeners out of the next.
        test::BareProcessor processor;
        auto& p = *processor.params.transpose;
        setTo (p, (float) c.from);
        Controls controls;
        controls.attach (&p);

        // The HostView is created after setTo, so the starting value is not among the single
        // begin, value and end expected from the press.
        HostView host (p);
        c.press->press (controls);
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
        // At 12 with plus, the value is still sent once even though it stays at 12.
        ASSERT_EQ (host.values.size(), 1u); // sent even when the value stays
        EXPECT_EQ (p.get(), c.to);
        // Both displays must change although only one control was pressed, so each control has to
        // follow the parameter rather than its own press.
        EXPECT_EQ (controls.stepper.valueText(), semitones::toText (c.to));
        EXPECT_EQ (controls.panel.valueText(), semitones::toText (c.to));
    }
}

// The panel's zero button sends one gesture with one value from a positive value, from the bottom
// of the range, and from 0 where nothing moves.
TEST (TransposeControls, ZeroButtonSetsZeroInsideAGesture)
{
    for (const int from : {7, -12, 0})
    {
        SCOPED_TRACE (from);
        test::BareProcessor processor;
        auto& p = *processor.params.transpose;
        setTo (p, (float) from);
        TransposePanel panel;
        panel.attachTo (&p);
        HostView host (p);
        panel.zeroButton.onClick();
        EXPECT_EQ (p.get(), 0);
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
        EXPECT_EQ (host.values.size(), 1u);
    }
}

// The float parameter starts at 3.4, which the stepper shows as "+3". A step of plus 1 must give
// 4.0 and minus 1 must give 2.0, not 4.4 or 2.4, so the value is rounded to 3 before the step is
// applied.
TEST (TransposeControls, AValueBetweenSemitonesIsRoundedBeforeItMoves)
{
    struct Case
    {
        const char* name;
        std::function<void (Controls&)> press;
        float expected;
    };
    const Case cases[] = {
        {"stepper +", [] (Controls& c) { c.stepper.step (1); }, 4.0f},
        {"stepper -", [] (Controls& c) { c.stepper.step (-1); }, 2.0f},
        {"panel +", [] (Controls& c) { c.panel.plusButton.onClick(); }, 4.0f},
        {"panel -", [] (Controls& c) { c.panel.minusButton.onClick(); }, 2.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::BareProcessor processor;
        // addParameter hands the parameter to the processor, so the test never deletes it.
        auto* fine = new juce::AudioParameterFloat ("fine", "fine", {-12.0f, 12.0f}, 3.4f);
        processor.addParameter (fine);
        Controls controls;
        controls.attach (fine);
        EXPECT_EQ (controls.stepper.valueText(), "+3");
        c.press (controls);
        EXPECT_FLOAT_EQ (fine->get(), c.expected);
    }
}

// Bounds of -12.7 and 12.9 are cut to -12 and 12 rather than rounded: rounding 12.9 would allow
// 13. A request of 20 is set to 12, and -20 to -12.
TEST (TransposeControls, RangeEndsAreTruncatedToWholeSemitones)
{
    test::BareProcessor processor;
    auto* odd = new juce::AudioParameterFloat ("odd", "odd", {-12.7f, 12.9f}, 0.0f);
    processor.addParameter (odd);

    struct Case
    {
        int asked, set;
    };
    for (const auto& c : {Case{20, 12}, Case{-20, -12}, Case{12, 12}, Case{-12, -12}, Case{5, 5}})
    {
        SCOPED_TRACE (c.asked);
        // semitones::limit and the panel's setValue must agree on every case.
        EXPECT_EQ (semitones::limit (*odd, c.asked), c.set);
        TransposePanel panel;
        panel.attachTo (odd);
        panel.setValue (c.asked);
        EXPECT_FLOAT_EQ (odd->get(), (float) c.set);
    }
}

// Controls without a parameter ignore every button, step and setValue, and display 0 with the zero
// caption.
TEST (TransposeControls, UnattachedControlsDoNothingAndShowZero)
{
    Controls controls;
    for (auto* b : std::initializer_list<juce::TextButton*>{&controls.stepper.minusButton, &controls.stepper.plusButton,
                                                            &controls.panel.minusButton, &controls.panel.plusButton,
                                                            &controls.panel.zeroButton})
        b->onClick();
    controls.stepper.step (3);
    controls.panel.setValue (5);
    EXPECT_EQ (controls.stepper.valueText(), "0");
    EXPECT_EQ (controls.panel.valueText(), "0");
    EXPECT_EQ (controls.panel.captionText(), "TOM ORIGINAL");

    // Painting without a parameter is fine too.
    controls.stepper.setSize (120, 40);
    // The sizes give the components non-empty bounds, so the snapshots actually paint them.
    controls.panel.setSize (600, 400);
    controls.stepper.createComponentSnapshot (controls.stepper.getLocalBounds());
    controls.panel.createComponentSnapshot (controls.panel.getLocalBounds());
}

// After a control is attached a second time, a change to the first parameter (-3) leaves the
// displays at "+5", and a step changes only the new parameter, from 5 to 6.
TEST (TransposeControls, AttachingAgainListensOnlyToTheNewParameter)
{
    test::BareProcessor processor;
    auto& transpose = *processor.params.transpose;
    auto* other = new juce::AudioParameterInt ("other", "other", -12, 12, 0);
    processor.addParameter (other);

    Controls controls;
    controls.attach (&transpose);
    controls.attach (other);
    setTo (*other, 5.0f);
    setTo (transpose, -3.0f);
    EXPECT_EQ (controls.stepper.valueText(), "+5");
    EXPECT_EQ (controls.panel.valueText(), "+5");
    controls.stepper.step (1);
    EXPECT_EQ (other->get(), 6);
    EXPECT_EQ (transpose.get(), -3);
}

// A second thread writes the parameter 200 times while the controls are attached. The written
// values cycle from -12 to 12, because i % 25 - 12 covers that range, and the last write (i = 199)
// sets 12.
TEST (TransposeControls, ChangesFromAnotherThreadAreSafe)
{
    test::BareProcessor processor;
    auto& p = *processor.params.transpose;
    {
        Controls controls;
        controls.attach (&p);
        std::thread writer (
            [&p]
            {
                for (int i = 0; i < 200; ++i)
                    p.setValueNotifyingHost (p.convertTo0to1 ((float) (i % 25 - 12)));
            });
        writer.join();
        // Delivers the updates queued by the writer, so the panel is compared against the final
        // value.
        ASSERT_TRUE (test::drainMessages());
        EXPECT_EQ (controls.panel.valueText(), semitones::toText (p.get()));
        // A change left pending when the controls go must not reach them.
        setTo (p, 4.0f);
    }
    // This write comes after the controls are gone. Draining afterwards must not deliver anything
    // to them.
    setTo (p, 2.0f);
    ASSERT_TRUE (test::drainMessages());
}

// The panel's text, colour and caption must all follow a value set through setValue.
TEST (TransposePanel, ValueColourAndCaptionFollowTheValue)
{
    struct Case
    {
        int value;
        const char* text;
        juce::Colour colour;
        const char* caption;
    };
    // Only 0 uses the primary text colour and the zero caption. Positive values get a "+" sign,
    // and negative values keep their own "-".
    const Case cases[] = {
        {0, "0", theme::textPrimary, "TOM ORIGINAL"},
        {1, "+1", theme::accentOrange, "SEMITONS"},
        {3, "+3", theme::accentOrange, "SEMITONS"},
        {-12, "-12", theme::accentOrange, "SEMITONS"},
    };
    test::BareProcessor processor;
    auto& p = *processor.params.transpose;
    TransposePanel panel;
    panel.attachTo (&p);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        panel.setValue (c.value);
        EXPECT_EQ (panel.valueText(), c.text);
        EXPECT_EQ (panel.valueColour(), c.colour);
        EXPECT_EQ (panel.captionText(), c.caption);
    }
    EXPECT_EQ (panel.noteLabel.getText(), juce::String::fromUTF8 ("Vale para todas as layers e não entra no preset."));
}

// The note sits at h - 26, is 20 px tall and spans w - 16, for example y 374 at a height of 400.
// The 160 px zero button is centred horizontally: (600 - 160) / 2 = 220, and (271 - 160) / 2
// rounds down to 55.
TEST (TransposePanel, Layout)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> note, zero, minus, plus, display;
    };
    // At 271 px wide, a quarter of the 255 px inner width is 63.75, below 64, so the fixed column
    // applies. At 280, a quarter of 264 is 66.
    const Case cases[] = {
        {600,
         400,
         {8, 374, 584, 20},
         {220, 322, 160, 44},
         {11, 77, 134, 164},
         {455, 77, 134, 164},
         {156, 74, 288, 170}},
        // Narrow: fixed 64 px side columns; the zero button's height comes
        // from the room above its row (216 / 5).
        {271, 300, {8, 274, 255, 20}, {55, 222, 160, 43}, {11, 27, 58, 164}, {202, 27, 58, 164}, {80, 24, 111, 170}},
        // A quarter of 264 once there is room.
        {280, 300, {8, 274, 264, 20}, {60, 222, 160, 43}, {11, 27, 60, 164}, {209, 27, 60, 164}, {82, 24, 116, 170}},
        // Too small for anything: nothing gets a negative size.
        {10, 10, {8, 6, 0, 0}, {-72, 6, 160, 0}, {11, 9, 0, 0}, {11, 9, 0, 0}, {16, 6, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        TransposePanel panel;
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.noteLabel.getBounds(), c.note);
        EXPECT_EQ (panel.zeroButton.getBounds(), c.zero);
        EXPECT_EQ (panel.minusButton.getBounds(), c.minus);
        EXPECT_EQ (panel.plusButton.getBounds(), c.plus);
        // displayArea is the space between the two step buttons where the value is drawn.
        EXPECT_EQ (panel.displayArea, c.display);
    }
}

// Draws the panel at 600 x 400 with the real look, where the step buttons are 134 px wide. It then
// measures the ink of each sign.
TEST (TransposePanel, StepSignsAreDrawnAtTheButtonsSize)
{
    // On the 134 x 164 buttons a sign drawn as 13 pt text was 8 px tall.
    KzrLookAndFeel look;
    TransposePanel panel;
    panel.setLookAndFeel (&look);
    panel.setSize (600, 400);
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());

    struct Case
    {
        const char* label;
        juce::Button& button;
        int minWidth, minHeight, maxHeight;
    };
    // The minus sign must be a bar at least 36 px wide and 3 to 8 px tall. The plus sign must be
    // at least 36 px in both directions.
    const Case cases[] = {
        {"minus", panel.minusButton, 36, 3, 8},
        {"plus", panel.plusButton, 36, 36, 200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_EQ (c.button.getWidth(), 134);
        // Inside the plate's outline and highlight.
        const auto inside = c.button.getBounds().reduced (8);
        // The ink is measured only inside the button shrunk by 8 px, so the plate's outline and
        // highlight do not count as part of the sign.
        const auto ink = test::inkBounds (image, inside, 0.5f);
        EXPECT_GE (ink.getWidth(), c.minWidth);
        EXPECT_GE (ink.getHeight(), c.minHeight);
        EXPECT_LE (ink.getHeight(), c.maxHeight);
        // Centred in the button.
        EXPECT_NEAR (ink.getCentreX(), c.button.getBounds().getCentreX(), 2);
        EXPECT_NEAR (ink.getCentreY(), c.button.getBounds().getCentreY(), 2);
    }
    EXPECT_EQ (panel.minusButton.getButtonText(), "-");
    EXPECT_EQ (panel.plusButton.getButtonText(), "+");

    // A disabled sign is dimmed like the look's button text.
    auto brightnessAt = [] (const juce::Image& im, juce::Point<int> p)
    { return im.getPixelAt (p.x, p.y).getPerceivedBrightness(); };
    // The plus button's centre pixel falls on the sign, so disabling the button must make that
    // pixel more than 0.2 darker in perceived brightness.
    const auto centre = panel.plusButton.getBounds().getCentre();
    panel.plusButton.setEnabled (false);
    const auto dimmed = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_LT (brightnessAt (dimmed, centre), brightnessAt (image, centre) - 0.2f);
    panel.setLookAndFeel (nullptr);
}

// The button side is 0.3 of the inner width, with 3 px margins, capped at 24. At 40 px wide: 0.3 x
// 34 = 10.2, giving 10. At 100 px: 0.3 x 94 = 28.2, capped to 24.
TEST (TransposeStepper, LayoutAndCaption)
{
    struct Case
    {
        int w, h, button;
        int captionHeight;
        const char* caption;
    };
    // The 13 px caption needs at least 38 px of height. The full word needs 86 px of inner width
    // (92 - 6); at 85 px the short form is used.
    const Case cases[] = {
        {40, 60, 10, 13, "TRANSP."}, // 0.3 x 34 = 10.2
        {200, 60, 24, 13, "TRANSPOSE"},
        {100, 37, 24, 0, ""}, // 31 px left: no caption
        {100, 38, 24, 13, "TRANSPOSE"},
        {92, 40, 24, 13, "TRANSPOSE"}, // caption 86 px wide
        {91, 40, 24, 13, "TRANSP."},   // 85 px
        {4, 4, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        TransposeStepper stepper;
        stepper.setSize (c.w, c.h);
        EXPECT_EQ (stepper.minusButton.getWidth(), c.button);
        EXPECT_EQ (stepper.minusButton.getHeight(), c.button);
        EXPECT_EQ (stepper.plusButton.getWidth(), c.button);
        EXPECT_EQ (stepper.captionArea.getHeight(), c.captionHeight);
        EXPECT_EQ (stepper.captionText(), c.caption);
        if (c.captionHeight > 0)
        {
            EXPECT_EQ (stepper.captionArea.getBottom(), c.h - 3);
        }
    }

    // The buttons sit centred in their columns, the value between them.
    TransposeStepper stepper;
    // At 60 px tall, the area above the caption is 60 - 3 - 3 - 13 = 41 px. The 24 px buttons are
    // centred vertically at 3 + 17 / 2, which gives 11. The plus button sits at 117 - 24 = 93,
    // leaving 66 px between the buttons for the value.
    stepper.setSize (120, 60); // area (3, 3, 114, 41) above the caption
    EXPECT_EQ (stepper.minusButton.getBounds(), juce::Rectangle<int> (3, 11, 24, 24));
    EXPECT_EQ (stepper.plusButton.getBounds(), juce::Rectangle<int> (93, 11, 24, 24));
    EXPECT_EQ (stepper.valueArea, juce::Rectangle<int> (27, 3, 66, 41));
}
