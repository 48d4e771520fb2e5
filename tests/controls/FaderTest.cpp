/*
 * Tests the single fader: a slider bound to a parameter, with a value label, a long-press handler
 * and several layout forms. The slider snaps drags to a detent within both its catch width and 3 %
 * of the travel; wheel steps and typed values are left alone. The detent comes from the fader's
 * own detent, a reference mark or a centre rule, in that order of priority. It survives rebinding
 * unless the centre rule no longer applies, and disableDetent overrides all of them. Snapping is
 * checked through snapValue directly, mouse gestures go through a driver, and ticks are read from
 * a snapshot of the fader.
 */
#include "controls/Fader.h"
#include "MouseEvents.h"
#include "ParameterHelpers.h"
#include "support/BareProcessor.h"
#include "support/HostView.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kzr;

namespace
{
using Slider = juce::Slider;

// Left button with Alt, the click that returns a fader to its parameter's default.
const juce::ModifierKeys altLeftButton{juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier};

// A volume range coarse near 0 dB: 3 % of the travel there spans more than 2 dB.
juce::AudioParameterFloat makeCoarseVolume()
{
    // The range runs from -60 to 6 in 0.1 steps, with a skew of 0.3 and a default of -20. A skew
    // below 1 spends most of the travel on the low end, which leaves the region near 0 dB coarse.
    return juce::AudioParameterFloat (juce::ParameterID ("coarse", 1), "Coarse", {-60.0f, 6.0f, 0.1f, 0.3f}, -20.0f);
}

// Whether the fader draws its detent ticks: a pixel of the left tick is set.
bool ticksShown (Fader& fader)
{
    // The snapshot is taken at scale 1, so image pixels line up with the fader's own coordinates.
    const auto image = fader.createComponentSnapshot (fader.getLocalBounds(), true, 1.0f);
    // The tick's row is the slider's top plus the detent's position inside the slider. Going half
    // a pixel up and testing two rows catches a tick drawn across a pixel boundary.
    const float y = (float) fader.slider.getY() + fader.slider.getPositionOfValue (fader.slider.detentValue) - 0.5f;
    const int row = (int) y;
    // A pixel counts as drawn when its alpha exceeds 0x40 (about a quarter of full opacity) on
    // either row, at x 1 near the left edge.
    return juce::jmax (image.getPixelAt (1, row).getAlpha(), image.getPixelAt (1, row + 1).getAlpha()) > 0x40;
}

int tickLength (Fader& fader)
{
    const auto image = fader.createComponentSnapshot (fader.getLocalBounds(), true, 1.0f);
    const float y = (float) fader.slider.getY() + fader.slider.getPositionOfValue (fader.slider.detentValue);
    int length = 0;
    // Counts drawn pixels from the left edge along the tick's row until the first faint one; that
    // count is the left tick's length.
    while (length < fader.getWidth() && image.getPixelAt (length, (int) y).getAlpha() > 0x40)
        ++length;
    return length;
}
} // namespace

// Each case sets up a fresh fader and tries one value. Pan's centre detent pulls 2 to 0 but leaves
// 7, which lies beyond 3 % of its travel. On the skewed volume, -1 dB is inside a 2 dB catch but
// beyond 3 %, so it stays. On the coarse range, -2.5 is inside 3 % but beyond the catch, so it
// stays too. Tune pulls ±0.8 to 0 but keeps a whole step of 1.0.
TEST (Fader, DragsSnapByTheDetentRules)
{
    test::BareProcessor processor;
    auto& layer = processor.params.layers[0];
    auto coarse = makeCoarseVolume();

    struct Case
    {
        const char* what;
        std::function<void (Fader&)> setUp;
        double attempted;
        double expected;
    };
    const Case cases[] = {
        {"pan, centre detent", [&] (Fader& f) { f.attachTo (*layer.pan); }, 2.0, 0.0},
        {"pan, beyond 3 % of the travel", [&] (Fader& f) { f.attachTo (*layer.pan); }, 7.0, 7.0},
        {"volume, mark at 0 dB catching 2 dB",
         [&] (Fader& f)
         {
             f.attachTo (*layer.volume);
             f.setReferenceMark (0.0, 2.0);
         },
         -0.5, 0.0},
        {"volume, -1 dB lies beyond 3 % of the skewed travel",
         [&] (Fader& f)
         {
             f.attachTo (*layer.volume);
             f.setReferenceMark (0.0, 2.0);
         },
         -1.0, -1.0},
        {"volume, own detent",
         [&] (Fader& f)
         {
             f.attachTo (*layer.volume);
             f.setDetent (0.0, 2.0);
         },
         -0.5, 0.0},
        {"volume, own detent, -1 dB",
         [&] (Fader& f)
         {
             f.attachTo (*layer.volume);
             f.setDetent (0.0, 2.0);
         },
         -1.0, -1.0},
        {"coarse range, inside the catch width",
         [&] (Fader& f)
         {
             f.attachTo (coarse);
             f.setReferenceMark (0.0, 2.0);
         },
         -1.5, 0.0},
        {"coarse range, within 3 % but beyond the catch width",
         [&] (Fader& f)
         {
             f.attachTo (coarse);
             f.setReferenceMark (0.0, 2.0);
         },
         -2.5, -2.5},
        {"tune, step rule", [&] (Fader& f) { f.attachTo (*layer.tune); }, 0.8, 0.0},
        {"tune, step rule below", [&] (Fader& f) { f.attachTo (*layer.tune); }, -0.8, 0.0},
        {"tune, one step away", [&] (Fader& f) { f.attachTo (*layer.tune); }, 1.0, 1.0},
        {"volume without mark", [&] (Fader& f) { f.attachTo (*layer.volume); }, -0.1, -0.1},
    };

    for (const auto& c : cases)
    {
        Fader fader;
        c.setUp (fader);
        // Absolute and velocity drags follow the same rule.
        EXPECT_DOUBLE_EQ (fader.slider.snapValue (c.attempted, Slider::absoluteDrag), c.expected) << c.what;
        EXPECT_DOUBLE_EQ (fader.slider.snapValue (c.attempted, Slider::velocityDrag), c.expected) << c.what;
        // Wheel steps and typed values are never snapped.
        EXPECT_DOUBLE_EQ (fader.slider.snapValue (c.attempted, Slider::notDragging), c.attempted) << c.what;
    }
}

// Disabling the detent, whether before or after a mark is set, hides the ticks and stops snapping.
// The mark itself is kept, still at 0. Neither rebinding nor a later setDetent turns the detent
// back on.
TEST (Fader, DisabledDetentNeverSnapsNorShowsTicks)
{
    test::BareProcessor processor;
    auto& volume = *processor.params.layers[0].volume;

    for (const bool disableFirst : {true, false})
    {
        Fader fader;
        fader.setSize (60, 360);
        fader.attachTo (volume);
        // The value is moved far from 0 dB so that the cap does not cover the tick rows that
        // ticksShown reads.
        test::setReal (volume, -40.0f);
        if (disableFirst)
            fader.disableDetent();
        fader.setReferenceMark (0.0, 2.0);
        if (!disableFirst)
        {
            // This first shows the ticks were drawn while the detent was on, so the later false
            // comes from disabling it.
            ASSERT_TRUE (ticksShown (fader));
            fader.disableDetent();
        }
        EXPECT_FALSE (ticksShown (fader)) << disableFirst;
        EXPECT_DOUBLE_EQ (fader.slider.snapValue (-0.5, Slider::absoluteDrag), -0.5) << disableFirst;
        EXPECT_TRUE (fader.hasReference);
        EXPECT_DOUBLE_EQ (fader.referenceValue, 0.0);

        // Stays off through rebinding and a later own detent.
        fader.attachTo (*processor.params.layers[1].pan);
        fader.setDetent (0.0, 0.0);
        EXPECT_FALSE (fader.slider.detentEnabled) << disableFirst;
        EXPECT_FALSE (ticksShown (fader)) << disableFirst;
    }
}

// Each case sets up a fader, then rebinds it to another parameter. An own detent beats a mark, and
// a mark beats the centre rule. Unlike those two, the centre rule is derived anew from the new
// parameter, so a volume gets none. The width is checked even when the detent is off: the disabled
// case keeps 2.
TEST (Fader, AttachPicksOwnDetentThenMarkThenCentreAndKeepsItAcrossRebinding)
{
    test::BareProcessor processor;
    auto& a = processor.params.layers[0];
    auto& b = processor.params.layers[1];

    struct Case
    {
        const char* what;
        std::function<void (Fader&)> setUp;
        juce::RangedAudioParameter* rebindTo;
        bool enabled;
        double value;
        double width;
    };
    const Case cases[] = {
        {"pan: centre", [&] (Fader& f) { f.attachTo (*a.pan); }, b.pan, true, 0.0, 0.0},
        {"pan, then a volume: the centre rule is derived anew", [&] (Fader& f) { f.attachTo (*a.pan); }, b.volume,
         false, 0.0, 0.0},
        {"volume: none", [&] (Fader& f) { f.attachTo (*a.volume); }, b.volume, false, 0.0, 0.0},
        {"reference mark over the centre",
         [&] (Fader& f)
         {
             f.attachTo (*a.pan);
             f.setReferenceMark (50.0, 0.0);
         },
         b.pan, true, 50.0, 0.0},
        {"own detent over the mark",
         [&] (Fader& f)
         {
             f.attachTo (*a.volume);
             f.setReferenceMark (-6.0, 1.0);
             f.setDetent (0.0, 2.0);
         },
         b.volume, true, 0.0, 2.0},
        {"own detent stays when a mark comes later",
         [&] (Fader& f)
         {
             f.attachTo (*a.volume);
             f.setDetent (0.0, 2.0);
             f.setReferenceMark (-6.0, 1.0);
         },
         b.volume, true, 0.0, 2.0},
        {"mark set before attaching",
         [&] (Fader& f)
         {
             f.setReferenceMark (-12.0, 3.0);
             f.attachTo (*a.volume);
         },
         b.volume, true, -12.0, 3.0},
        {"disabled over everything",
         [&] (Fader& f)
         {
             f.attachTo (*a.pan);
             f.setDetent (0.0, 2.0);
             f.disableDetent();
         },
         b.pan, false, 0.0, 2.0},
    };

    for (const auto& c : cases)
    {
        Fader fader;
        c.setUp (fader);
        fader.attachTo (*c.rebindTo);
        EXPECT_EQ (fader.slider.detentEnabled, c.enabled) << c.what;
        // A disabled detent's value is not asserted; only its width is.
        if (c.enabled)
        {
            EXPECT_DOUBLE_EQ (fader.slider.detentValue, c.value) << c.what;
        }
        EXPECT_DOUBLE_EQ (fader.slider.detentWidth, c.width) << c.what;
    }
}

// Rebinding changes neither parameter's value, and the label then shows the new parameter.
// Double-click and Alt-click reset only the parameter currently bound, to its default of 0 dB, and
// leave the old one at -12.
TEST (Fader, RebindingLeavesTheOldParameterAndDoubleClickGivesTheNewDefault)
{
    test::BareProcessor processor;
    auto& first = *processor.params.layers[0].volume;
    auto& second = *processor.params.layers[1].volume;
    test::setReal (first, -12.0f);
    test::setReal (second, -30.0f);

    Fader fader;
    fader.setSize (60, 360);
    fader.attachTo (first);
    EXPECT_EQ (fader.valueLabel.getText(), first.getCurrentValueAsText());
    fader.attachTo (second);
    EXPECT_FLOAT_EQ (test::realValue (first), -12.0f);
    EXPECT_FLOAT_EQ (test::realValue (second), -30.0f);
    EXPECT_EQ (fader.valueLabel.getText(), second.getCurrentValueAsText());

    fader.slider.mouseDoubleClick (test::mouseEventOn (fader.slider, {30.0f, 100.0f}, test::leftButton));
    EXPECT_FLOAT_EQ (test::realValue (second), 0.0f);
    EXPECT_FLOAT_EQ (test::realValue (first), -12.0f);

    // Alt-click returns to the default too.
    test::setReal (second, -30.0f);
    const auto altClick = test::mouseEventOn (fader.slider, {30.0f, 300.0f}, altLeftButton, {30.0f, 300.0f});
    fader.slider.mouseDown (altClick);
    fader.slider.mouseUp (altClick);
    EXPECT_FLOAT_EQ (test::realValue (second), 0.0f);
}

// Right-click and Ctrl-click leave the value untouched through a press and drag, and reach the
// long-press handler once. A plain left click at y 300, near the bottom of 360, jumps the value
// below -10 dB and fires nothing.
TEST (Fader, PopupClicksLeaveTheValueAndReachTheLongPress)
{
    test::BareProcessor processor;
    auto& volume = *processor.params.layers[0].volume;

    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        bool popup;
    };
    const Case cases[] = {
        {"right click", test::rightButton, true},
        {"ctrl-click", test::ctrlLeftButton, true},
        {"plain click jumps (the strip fader snaps to the mouse)", test::leftButton, false},
    };

    for (const auto& c : cases)
    {
        test::setReal (volume, 0.0f);
        Fader fader;
        fader.setSize (60, 360);
        fader.attachTo (volume);
        int fired = 0;
        fader.longPress.onLongPress = [&] (juce::Point<int>) { ++fired; };

        test::MouseDriver mouse (fader.slider, fader.longPress);
        mouse.down ({30.0f, 300.0f}, c.mods);
        mouse.drag ({30.0f, 320.0f}, c.mods);
        mouse.up ({30.0f, 320.0f});

        if (c.popup)
        {
            EXPECT_FLOAT_EQ (test::realValue (volume), 0.0f) << c.what;
            EXPECT_EQ (fired, 1) << c.what;
        }
        else
        {
            EXPECT_LT (test::realValue (volume), -10.0f) << c.what;
            EXPECT_EQ (fired, 0) << c.what;
        }
    }
}

// A strip fader jumps to the press point; a press held for the learn menu
// used to leave the volume there (0 dB to about -29 dB near the bottom).
TEST (Fader, ALongPressGivesBackTheValueTheFaderHadBeforeThePress)
{
    // The press at y 300 first jumps the value. If the press is held until the long press fires,
    // the value from before the press (0 dB) comes back, and the rest of the gesture moves
    // nothing. If it is released in time, it counts as a plain click and keeps the press point.
    test::BareProcessor processor;
    auto& volume = *processor.params.layers[0].volume;

    struct Case
    {
        const char* what;
        std::vector<float> dragsBeforeFiring; // y positions, the press is at y = 300
        bool holdUntilFired;
        bool keepsPressPoint;
    };
    const Case cases[] = {
        {"held still", {}, true, false},
        {"held after a small move", {306.0f}, true, false},
        {"released in time: a plain click", {}, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::setReal (volume, 0.0f);
        Fader fader;
        fader.setSize (60, 360);
        fader.attachTo (volume);
        test::HostView host (volume);
        test::MouseDriver mouse (fader.slider, fader.longPress);

        mouse.down ({30.0f, 300.0f}, test::leftButton);
        for (auto y : c.dragsBeforeFiring)
            mouse.drag ({30.0f, y}, test::leftButton);
        const float pressed = test::realValue (volume);
        // This is a precondition: the jump happened, so getting back to 0 dB is the long press's
        // doing.
        EXPECT_LT (pressed, -10.0f); // the slider took the press point

        if (c.holdUntilFired)
        {
            // waitUntil polls until the long press is no longer pending. If it times out, the
            // assertion ends this case.
            ASSERT_TRUE (test::waitUntil ([&] { return !fader.longPress.isPressPending(); }));
            EXPECT_FLOAT_EQ (test::realValue (volume), 0.0f);
            ASSERT_FALSE (host.values.empty());
            // The host is told the normalised value of 0 dB, not the real one.
            EXPECT_FLOAT_EQ (host.values.back(), volume.convertTo0to1 (0.0f)); // the host heard it
            mouse.drag ({30.0f, 340.0f}, test::leftButton);                    // the rest of the press moves nothing
            EXPECT_FLOAT_EQ (test::realValue (volume), 0.0f);
        }
        mouse.up ({30.0f, 300.0f});

        EXPECT_FLOAT_EQ (test::realValue (volume), c.keepsPressPoint ? pressed : 0.0f);
        // Each press makes exactly one begin and one end of the gesture for the host, whether or
        // not the long press fired.
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);

        // A popup click afterwards finds no press to give back.
        mouse.down ({30.0f, 100.0f}, test::rightButton);
        mouse.up ({30.0f, 100.0f});
        EXPECT_FLOAT_EQ (test::realValue (volume), c.keepsPressPoint ? pressed : 0.0f);
    }
}

// Ticks are drawn only while a detent is on, and they lengthen with the fader's width: 3 pixels at
// width 12, and 7 at width 40 and still 7 at 60.
TEST (Fader, TicksMarkTheDetentAndGrowWithTheWidth)
{
    test::BareProcessor processor;
    auto& pan = *processor.params.layers[0].pan;
    auto& volume = *processor.params.layers[0].volume;
    test::setReal (pan, 90.0f); // keep the cap away from the centre

    struct Case
    {
        int width;
        int length;
    };
    for (const auto c : {Case{12, 3}, Case{40, 7}, Case{60, 7}})
    {
        Fader fader;
        fader.setSize (c.width, 300);
        fader.attachTo (pan);
        ASSERT_TRUE (fader.slider.detentEnabled);
        EXPECT_TRUE (ticksShown (fader)) << c.width;
        EXPECT_EQ (tickLength (fader), c.length) << c.width;
    }

    Fader noDetent;
    noDetent.setSize (60, 300);
    noDetent.attachTo (volume);
    EXPECT_FALSE (noDetent.slider.detentEnabled);
    EXPECT_FALSE (ticksShown (noDetent));
}

// Each form lays out the slider 4 pixels down, then a 4-pixel gap, then the value line at the
// bottom of the fader. Normal: slider to 338, label 18 tall. Narrow: a 22-wide slider centred at
// (60 - 22) / 2 = 19, with a 14-tall label. Bank: the slider inset 2 on each side, with a 17-tall
// label. Horizontal only switches the slider style. Turned back to vertical at 200 × 60, the
// slider is 34 tall and leaves 18 for the label.
TEST (Fader, FormsLayOutSliderAndValueLine)
{
    struct Case
    {
        bool narrow, bank;
        juce::Rectangle<int> slider, label;
    };
    for (const auto c :
         {Case{false, false, {0, 4, 60, 334}, {0, 342, 60, 18}}, Case{true, false, {19, 4, 22, 338}, {0, 346, 60, 14}},
          Case{false, true, {2, 4, 56, 335}, {0, 343, 60, 17}}})
    {
        Fader fader;
        fader.narrowForm = c.narrow;
        fader.bankForm = c.bank;
        // The forms are plain flags, set before the size so that the layout reads them.
        fader.setSize (60, 360);
        EXPECT_EQ (fader.slider.getBounds(), c.slider);
        EXPECT_EQ (fader.valueLabel.getBounds(), c.label);
    }

    Fader fader;
    fader.setSize (200, 60);
    fader.setHorizontal (true);
    EXPECT_EQ (fader.slider.getSliderStyle(), Slider::LinearHorizontal);
    fader.setHorizontal (false);
    EXPECT_EQ (fader.slider.getSliderStyle(), Slider::LinearVertical);
    EXPECT_EQ (fader.slider.getBounds(), (juce::Rectangle<int> (0, 4, 200, 34)));
}
