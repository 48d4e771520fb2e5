// The learnable switches of the strips: a plain click toggles the bound
// parameter, a popup click (kept for the MIDI-learn menu) never does.
#include "controls/MouseEvents.h"
#include "main_screen/LayerComponent.h"
#include "main_screen/MixerStripComponent.h"
#include "main_screen/PadStripComponent.h"
#include "session/MidiLearn.h"
#include "StripSession.h"
#include "support/RepaintRecorder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace kzr;

TEST (StripSwitches, PlainClickTogglesThePopupClickDoesNot)
{
    test::StripSession s;
    const int layer = 2;
    LayerComponent layerStrip (layer, *s.controller);
    MixerStripComponent mixerStrip (layer, *s.controller);
    PadStripComponent padStrip (*s.controller);
    layerStrip.setSize (240, 600);
    mixerStrip.setSize (140, 400);
    padStrip.setSize (58, 400);
    // Both strips show the same layer, so the layer and mixer cases read and toggle the same
    // parameter objects.
    auto& p = s.processor.parameters.layers[layer];

    struct Case
    {
        const char* what;
        juce::Button& button;
        LongPressDetector& detector;
        juce::AudioParameterBool& parameter;
    };
    // Each case pairs a switch with the long-press detector its clicks go through and the
    // parameter a plain click must toggle.
    const Case cases[] = {
        {"layer power", layerStrip.powerButton, layerStrip.switches.power.longPress, *p.enabled},
        {"layer solo", layerStrip.soloButton, layerStrip.switches.solo.longPress, *p.solo},
        {"layer mute", layerStrip.muteButton, layerStrip.switches.mute.longPress, *p.mute},
        {"mixer power", mixerStrip.powerButton, mixerStrip.switches.power.longPress, *p.enabled},
        {"mixer solo", mixerStrip.soloButton, mixerStrip.switches.solo.longPress, *p.solo},
        {"mixer mute", mixerStrip.muteButton, mixerStrip.switches.mute.longPress, *p.mute},
        {"pads on", padStrip.playButton, padStrip.powerLongPress, *s.processor.parameters.pads_on},
    };
    // The bindings are checked directly, so a toggle seen below is known to land on the parameter
    // the case reads.
    EXPECT_EQ (&layerStrip.switches.power.parameter, p.enabled);
    EXPECT_EQ (&mixerStrip.switches.power.parameter, p.enabled);
    EXPECT_EQ (padStrip.padsOnParameter, s.processor.parameters.pads_on);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const bool before = c.parameter.get();
        test::MouseDriver mouse{c.button, c.detector};

        // A right-button click and a ctrl-left click both count as popup clicks, and neither may
        // change the value.
        for (const auto& mods : {test::rightButton, test::ctrlLeftButton})
        {
            mouse.down ({5, 5}, mods);
            mouse.up ({5, 5});
            // Anything the click posted to the message loop must run before the value is read.
            // Otherwise a toggle that arrives late would go unseen.
            ASSERT_TRUE (test::drainMessages());
            EXPECT_EQ (c.parameter.get(), before);
        }

        mouse.down ({5, 5}, test::leftButton);
        mouse.up ({5, 5});
        ASSERT_TRUE (test::drainMessages());
        EXPECT_EQ (c.parameter.get(), !before);
        // The value is written back because the layer and mixer cases share one parameter. With
        // before true this writes 1.0, and the next case starts from the same value.
        c.parameter.setValueNotifyingHost (before ? 1.0f : 0.0f);
    }
}

// The strips draw the title muted while the layer is switched off. A change of
// "enabled" from anywhere (the power button, a MIDI switch, a preset) repaints
// the title at once, not only with the next repaint of something else.
TEST (StripSwitches, TitleIsRepaintedWhenTheLayerIsSwitched)
{
    test::StripSession s;
    const int layer = 4;
    LayerComponent layerStrip (layer, *s.controller);
    MixerStripComponent mixerStrip (layer, *s.controller);
    layerStrip.setBounds (0, 0, 240, 600);
    mixerStrip.setBounds (0, 0, 140, 400);
    auto& enabled = *s.processor.parameters.layers[layer].enabled;

    struct Strip
    {
        const char* what;
        juce::Component& strip;
        juce::Button& power;
        LongPressDetector& detector;
        juce::Rectangle<int> title;
    };
    const Strip strips[] = {
        {"layer strip", layerStrip, layerStrip.powerButton, layerStrip.switches.power.longPress, layerStrip.titleArea},
        {"mixer strip", mixerStrip, mixerStrip.powerButton, mixerStrip.switches.power.longPress, mixerStrip.nameArea},
    };
    for (const auto& strip : strips)
    {
        // The component takes ownership of the recorder through setCachedComponentImage. Setting
        // nullptr at the end of the loop deletes it, so it is never deleted here.
        auto* repaints = new test::RepaintRecorder (strip.strip);
        // A component that is not visible drops its repaint requests, and the recorder would see
        // none.
        strip.strip.setVisible (true);
        strip.strip.setCachedComponentImage (repaints);
        test::MouseDriver mouse{strip.power, strip.detector};

        // The changes run in order. The power-button click comes after "parameter on", so it
        // toggles the layer off and expects false.
        const struct
        {
            const char* how;
            std::function<void()> act;
            bool on;
        } changes[] = {
            {"parameter off", [&] { enabled.setValueNotifyingHost (0.0f); }, false},
            {"parameter on", [&] { enabled.setValueNotifyingHost (1.0f); }, true},
            {"power button",
             [&]
             {
                 mouse.down ({5, 5}, test::leftButton);
                 mouse.up ({5, 5});
             },
             false},
        };
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (strip.what) + ", " + change.how);
            // Only the repaints caused by this one change count toward the area checked below.
            repaints->reset();
            change.act();
            ASSERT_TRUE (test::drainMessages());
            EXPECT_EQ (enabled.get(), change.on);
            // The repainted area must cover the whole title box, not just part of it.
            EXPECT_TRUE (repaints->area.contains (strip.title)) << repaints->area.toString();
        }
        // Switched back on, so the next strip's first change, "parameter off", really changes the
        // value.
        enabled.setValueNotifyingHost (1.0f);
        ASSERT_TRUE (test::drainMessages());
        strip.strip.setCachedComponentImage (nullptr);
    }
}

namespace
{
// The parent of both strips; it hands out the MidiLearn that the test starts and cancels.
struct LearnHost : juce::Component, MidiLearnHost
{
    MidiLearn* learn = nullptr;
    MidiLearn* getMidiLearn() override { return learn; }
};
} // namespace

TEST (StripSwitches, LearnDotSitsOnTheSwitchBeingLearned)
{
    test::StripSession s;
    MidiLearn learn (s.processor, s.settings);
    LearnHost host;
    host.learn = &learn;
    host.setSize (400, 700);
    LayerComponent layerStrip (2, *s.controller);
    PadStripComponent padStrip (*s.controller);
    host.addAndMakeVisible (layerStrip);
    host.addAndMakeVisible (padStrip);
    layerStrip.setBounds (0, 0, 240, 600);
    padStrip.setBounds (250, 0, 58, 400);

    // The colour the learn dot must show, matched exactly rather than within a tolerance.
    const juce::Colour learning{0xffff8c1a};
    auto dotOn = [&] (juce::Component& strip, juce::Button& button, int offset)
    {
        // The snapshot includes children, so the dot is read where it is drawn over the button, a
        // few pixels in from the button's top-left corner.
        const auto image = strip.createComponentSnapshot (strip.getLocalBounds(), true);
        return image.getPixelAt (button.getX() + offset, button.getY() + offset) == learning;
    };

    // The layer index 2 strip learns the switch of layer number 3.
    learn.startLearning (ids::layerParam (2, "enabled"));
    EXPECT_EQ (layerStrip.switches.power.parameter.getParameterID(), ids::layerParam (2, "enabled"));
    EXPECT_TRUE (dotOn (layerStrip, layerStrip.powerButton, 3));
    EXPECT_FALSE (dotOn (padStrip, padStrip.playButton, 2));

    // Learning a second switch moves the dot: the layer strip loses it and the pad strip gains it.
    learn.startLearning ("pads_on");
    EXPECT_FALSE (dotOn (layerStrip, layerStrip.powerButton, 3));
    EXPECT_TRUE (dotOn (padStrip, padStrip.playButton, 2));
    // Learning ends before the strips and the host, which are declared after learn, are destroyed.
    learn.cancelLearning();
}
