/*
 * Tests the octave control. A press on the up or down button moves the bound tune parameter by
 * twelve semitones inside one host gesture, clamped to ±24, and when no parameter is bound every
 * press and step does nothing. octave::display and octave::buttonHeight are checked as pure
 * functions, and rebinding must leave only the newest parameter's changes asking for a repaint.
 * HostView supplies the counts of gesture begins and ends and the values sent to the host.
 */
#include "main_screen/OctaveButtons.h"
#include "support/BareProcessor.h"
#include "support/HostView.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kzr;

namespace
{
using test::HostView;

void setTune (juce::AudioParameterInt& p, int semitones)
{
    // setValueNotifyingHost takes a normalised value, so the semitones are first converted into
    // the parameter's 0-1 range.
    p.setValueNotifyingHost (p.convertTo0to1 ((float) semitones));
}
} // namespace

TEST (OctaveButtons, EachPressMovesAnOctaveInsideOneGestureAndStaysInRange)
{
    struct Case
    {
        int from;
        bool up;
        int to;
    };
    // The cases cover a clamp at each limit (20 up ends at 24, 24 up stays at 24), plain
    // twelve-semitone moves (5 up gives 17) and a press already at the bottom.
    const Case cases[] = {{20, true, 24},   {24, true, 24}, {-20, false, -24}, {5, true, 17},
                          {-5, false, -17}, {0, true, 12},  {-24, false, -24}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + (c.up ? " +8va" : " -8va"));
        test::BareProcessor processor;
        auto& tune = *processor.params.layers[0].tune;
        setTune (tune, c.from);
        OctaveButtons octave;
        octave.attachTo (&tune);

        HostView host (tune);
        (c.up ? octave.upButton : octave.downButton).onClick();
        EXPECT_EQ (tune.get(), c.to);
        // Exactly one gesture per press, even when clamping leaves the value where it was.
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
        EXPECT_EQ (host.values.size(), 1u); // sent again even when the value stays
    }
}

TEST (OctaveButtons, UnboundControlDoesNothingAndShowsTheOriginalPitch)
{
    test::BareProcessor processor;
    auto& tune = *processor.params.layers[0].tune;
    setTune (tune, 3);
    HostView host (tune);

    OctaveButtons octave;
    octave.setSize (60, 200);
    octave.upButton.onClick();
    octave.downButton.onClick();
    // step(12) is ignored as well when nothing is bound.
    octave.step (12);
    EXPECT_EQ (tune.get(), 3);
    EXPECT_TRUE (host.values.empty());
    EXPECT_EQ (host.begins, 0);
    EXPECT_EQ (octave.getParameter(), nullptr);

    // Paints without a parameter.
    const auto image = octave.createComponentSnapshot (octave.getLocalBounds());
    // The snapshot must still come out at the full 60 px width.
    EXPECT_EQ (image.getWidth(), 60);
}

TEST (OctaveButtons, ShowsWholeOctavesElseSemitones)
{
    struct Case
    {
        int semitones;
        const char* number;
        const char* unit;
    };
    // Multiples of 12 show as octaves (24 gives +2), other values as signed semitones (-13 stays
    // -13), and zero with its own unit.
    const Case cases[] = {{12, "+1", "OITAVAS"}, {-24, "-2", "OITAVAS"},   {24, "+2", "OITAVAS"},
                          {7, "+7", "SEMITONS"}, {-13, "-13", "SEMITONS"}, {0, "0", "NO TOM"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        const auto shown = octave::display (c.semitones);
        EXPECT_EQ (shown.number, c.number);
        EXPECT_EQ (shown.unit, c.unit);
    }
}

TEST (OctaveButtons, ButtonsGrowWithTheHeightBetweenTheirLimits)
{
    struct Case
    {
        int height;
        int button;
    };
    // The button is 34 px up to a height of 146 and 52 px from 182, growing half a pixel per pixel
    // in between: 160 gives 34 + 14 / 2 = 41.
    const Case cases[] = {{100, 34}, {145, 34}, {146, 34}, {160, 41}, {182, 52}, {400, 52}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        EXPECT_EQ (octave::buttonHeight (c.height), c.button);

        OctaveButtons octave;
        octave.setSize (70, c.height);
        const auto up = octave.upButton.getBounds();
        const auto down = octave.downButton.getBounds();
        EXPECT_EQ (up, juce::Rectangle<int> (4, 0, 62, c.button));
        // The down button ends 18 px above the bottom; both buttons sit 4 px in from each side (4
        // + 62 + 4 = 70).
        EXPECT_EQ (down, juce::Rectangle<int> (4, c.height - 18 - c.button, 62, c.button));
        // The value area fills the gap between the buttons, leaving 4 px on each side.
        EXPECT_EQ (octave.valueArea.getY(), up.getBottom() + 4);
        EXPECT_EQ (octave.valueArea.getBottom(), down.getY() - 4);
    }

    // Too low for both buttons: the upper one takes what there is, the value
    // area never turns negative.
    OctaveButtons low;
    low.setSize (70, 40);
    // At 40 px the up button gets 22 px, which is 40 less the bottom 18 px.
    EXPECT_EQ (low.upButton.getHeight(), 22);
    EXPECT_EQ (low.downButton.getHeight(), 0);
    EXPECT_EQ (low.valueArea.getHeight(), 0);
}

TEST (OctaveButtons, AChangeFromElsewhereAsksForOneRepaintOfTheBoundParameterOnly)
{
    test::BareProcessor processor;
    auto& first = *processor.params.layers[0].tune;
    auto& fourth = *processor.params.layers[3].tune;
    OctaveButtons octave;
    octave.attachTo (&first);
    octave.attachTo (&fourth);
    // The second attachTo replaces the first binding.
    EXPECT_EQ (octave.getParameter(), &fourth);

    setTune (first, 7);
    // A change to the parameter no longer bound asks for no repaint.
    EXPECT_FALSE (octave.isRepaintPending());
    setTune (fourth, 7);
    EXPECT_TRUE (octave.isRepaintPending());

    // Bound twice to the same parameter, it still listens once: after it lets
    // go, a change no longer reaches it.
    ASSERT_TRUE (test::drainMessages());
    // Draining the queue lets the pending repaint run and clears the flag.
    EXPECT_FALSE (octave.isRepaintPending());
    octave.attachTo (&fourth);
    octave.attachTo (&first);
    setTune (fourth, 0);
    // After binding fourth twice and then first, a change to fourth reaches nothing, so the
    // repeated bind left no second listener behind.
    EXPECT_FALSE (octave.isRepaintPending());
}
