/*
 * Checks that a Fader and a Knob draw a dot at a fixed spot in theme::accentBlue only while
 * attached to a parameter that has a MIDI-learn mapping. The dot must go when the control is
 * attached to an unmapped parameter or when the mapping is removed. While that parameter is being
 * learned, the dot must take a second fixed colour. Each check reads one pixel from a snapshot of
 * the control.
 */
#include "controls/Fader.h"
#include "controls/Knob.h"
#include "controls/Theme.h"
#include "support/MidiLearnRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kzr;

namespace
{
// Layer 1's volume mapped to CC 7 on channel 1, inside a host.
struct LearnRig : test::MidiLearnRig
{
    LearnRig()
        : MidiLearnRig (R"([{"param":"layer1_volume","cc":7,"channel":1,"mode":"toggle"}])")
    {
        // The host's bounds hold the fader at 60 × 360 and the knob at 70 × 90.
        host.setSize (200, 400);
    }
};

juce::Colour pixelAt (juce::Component& c, juce::Point<float> p)
{
    // The snapshot covers the whole control, children included, at scale 1. The float point is
    // truncated, so x 58.8 reads pixel 58.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt ((int) p.x, (int) p.y);
}
} // namespace

TEST (ParameterControlLearnDot, FaderAndKnobMarkTheirMappedParameterUntilTheMappingGoes)
{
    LearnRig rig;
    auto& volume = *rig.processor.params.layers[0].volume;
    auto& pan = *rig.processor.params.layers[0].pan;

    Fader fader;
    fader.setSize (60, 360);
    Knob knob ("VOL");
    knob.setSize (70, 90);
    rig.host.addAndMakeVisible (fader);
    rig.host.addAndMakeVisible (knob);

    struct Case
    {
        const char* what;
        juce::Component& control;
        std::function<void (juce::RangedAudioParameter&)> attach;
        juce::Point<float> dot;
    };
    const auto sb = [] (juce::Component& c) { return c.getBounds().toFloat(); };
    // The fader's dot sits 5 px below the top centre of its slider. The knob's dot is inset 16 %
    // of the slider's size from its top-right corner. For a slider 70 px wide starting at x 0,
    // that gives x = 70 − 11.2 = 58.8.
    const Case cases[] = {
        {"fader",
         fader,
         [&] (juce::RangedAudioParameter& p) { fader.attachTo (p); },
         {sb (fader.slider).getCentreX(), sb (fader.slider).getY() + 5.0f}},
        {"knob",
         knob,
         [&] (juce::RangedAudioParameter& p) { knob.attachTo (p); },
         {sb (knob.slider).getRight() - 0.16f * sb (knob.slider).getWidth(),
          sb (knob.slider).getY() + 0.16f * sb (knob.slider).getHeight()}},
    };

    for (const auto& c : cases)
    {
        c.attach (volume);
        EXPECT_EQ (pixelAt (c.control, c.dot), theme::accentBlue) << c.what;
        c.attach (pan);
        EXPECT_NE (pixelAt (c.control, c.dot), theme::accentBlue) << c.what;
        // Reattached so that the later steps start with both controls on the mapped parameter.
        c.attach (volume);
    }

    // The controls are not reattached, so the dot must clear from the mapping change alone.
    rig.learn->removeMapping ("layer1_volume");
    for (const auto& c : cases)
        EXPECT_NE (pixelAt (c.control, c.dot), theme::accentBlue) << c.what;

    rig.learn->startLearning ("layer1_volume");
    for (const auto& c : cases)
        EXPECT_EQ (pixelAt (c.control, c.dot), juce::Colour (0xffff8c1a)) << c.what;
    rig.host.removeAllChildren();
}
