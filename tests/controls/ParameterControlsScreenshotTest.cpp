#include "controls/Fader.h"
#include "controls/FaderBank.h"
#include "controls/Knob.h"
#include "controls/KnobPager.h"
#include "controls/KzrLookAndFeel.h"
#include "controls/LevelMeterComponent.h"
#include "controls/MidiChannelBox.h"
#include "controls/Theme.h"
#include "LayerSheetGroups.h"
#include "ParameterHelpers.h"
#include "support/BareProcessor.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

using namespace kzr;

namespace
{
// A panel-coloured surface in the program's look holding one control at its
// full size, so the picture shows the control as a strip or sheet would.
struct Backdrop : juce::Component
{
    Backdrop (juce::Component& control, int width, int height)
    {
        setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (control);
        setSize (width, height);
        control.setBounds (getLocalBounds());
    }
    ~Backdrop() override
    {
        removeAllChildren();
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::panel); }

    KzrLookAndFeel lookAndFeel;
};

void picture (juce::Component& control, int width, int height, const char* name)
{
    Backdrop backdrop (control, width, height);
    EXPECT_TRUE (test::writeScreenshot (backdrop, name)) << name;
}
} // namespace

// Pictures for a person to compare with the design; written only when
// KZR_SCREENSHOT_DIR names a folder.
TEST (ParameterControlsScreenshots, WritesEveryControlInItsForms)
{
    test::BareProcessor processor;
    auto& layer = processor.params.layers[0];

    {
        test::setReal (*layer.volume, -6.0f);
        Fader fader;
        fader.attachTo (*layer.volume);
        fader.setDetent (0.0, 2.0);
        fader.slider.setColour (theme::valueColourId, theme::layerColour (0));
        picture (fader, 60, 360, "fader-60x360");
    }
    {
        test::setReal (*processor.params.pads_volume, -12.0f);
        Fader fader;
        fader.narrowForm = true;
        fader.valueLabel.setFont (theme::font (11.0f));
        fader.attachTo (*processor.params.pads_volume);
        fader.setReferenceMark (-6.0, 2.0);
        fader.slider.setColour (theme::valueColourId, theme::ledGreen);
        picture (fader, 60, 360, "fader-narrow-60x360");
    }
    {
        test::setReal (*layer.pan, -35.0f);
        Fader fader;
        fader.bankForm = true;
        fader.attachTo (*layer.pan);
        fader.slider.setColour (theme::valueColourId, theme::groupTint (juce::String::fromUTF8 ("POSIÇÃO")));
        picture (fader, 60, 360, "fader-bank-60x360");
    }
    {
        std::array<RelaxedAtomic<float>, 2> levels{};
        LevelMeterComponent stereo (levels.data(), 2, 20);
        stereo.stopTimer();
        levels[0] = 1.0f;
        levels[1] = 1.0f;
        stereo.timerCallback();
        levels[0] = juce::Decibels::decibelsToGain (-14.0f);
        levels[1] = juce::Decibels::decibelsToGain (-5.0f);
        for (int i = 0; i < 12; ++i)
            stereo.timerCallback();
        picture (stereo, 24, 200, "meter-2x20");

        LevelMeterComponent mono (levels.data(), 1, 18);
        mono.stopTimer();
        levels[0] = juce::Decibels::decibelsToGain (-20.0f);
        mono.timerCallback();
        picture (mono, 12, 180, "meter-1x18");
    }
    {
        Knob knob ("RELEASE");
        knob.slider.setColour (theme::valueColourId, theme::knobArc);
        knob.attachTo (*layer.release);
        picture (knob, 70, 90, "knob-auto-70x90");
    }
    {
        test::setReal (*layer.low, 4.5f);
        test::setReal (*layer.mid, -3.0f);
        test::LayerSheetGroups sheet (processor);
        std::vector<KnobPager::Page> pages;
        for (auto& group : sheet.groups)
            if (!group.knobs.empty())
                pages.push_back ({group.name, group.knobs, nullptr});
        for (auto& knob : sheet.knobs)
            knob->slider.setColour (theme::valueColourId, theme::knobArc);
        KnobPager pager;
        pager.setPages (pages);
        picture (pager, 420, 160, "knob-pager-420x160");
    }
    {
        test::setReal (*layer.reverb, 35.0f);
        test::setReal (*layer.tune, 7.0f);
        test::setReal (*layer.release, 0.4f);
        test::LayerSheetGroups sheet (processor);
        FaderBank regular;
        regular.setGroups (sheet.groups);
        regular.setMaxGroupsPerPage (3);
        picture (regular, 980, 420, "fader-bank-980x420");

        FaderBank compact;
        compact.setGroups (sheet.groups);
        compact.setMaxFadersPerPage (5);
        picture (compact, 600, 420, "fader-bank-600x420");
    }
    {
        // The strip's sizes: 76 × 22, and 60 × 22 in its narrow form.
        MidiChannelBox box;
        box.attachTo (*layer.midich);
        picture (box, 76, 22, "channel-box-76x22");

        MidiChannelBox compact;
        compact.compact = true;
        compact.rebuildItems();
        picture (compact, 60, 22, "channel-box-compact-60x22");

        test::setReal (*processor.params.layers[1].midich, 12.0f);
        MidiChannelBox channel;
        channel.compact = true;
        channel.rebuildItems();
        channel.attachTo (*processor.params.layers[1].midich);
        picture (channel, 60, 22, "channel-box-compact-channel-60x22");
    }
}
