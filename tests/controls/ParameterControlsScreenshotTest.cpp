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
#include "support/PixelChecks.h"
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

// Writes the picture when asked; gives it back for the checks.
juce::Image picture (juce::Component& control, int width, int height, const char* name)
{
    Backdrop backdrop (control, width, height);
    EXPECT_TRUE (test::writeScreenshot (backdrop, name)) << name;
    return backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true, 1.0f);
}

// Pixels of `area` lit in one of the meter's segment colours.
int litSegmentPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return test::pixelsNear (image, area, theme::ledGreen, 8) + test::pixelsNear (image, area, theme::ledYellow, 8) +
           test::pixelsNear (image, area, theme::ledRed, 8);
}

// Pixels of `area` brighter than the panel: text and marks.
int inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    const auto r = area.getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            count += image.getPixelAt (x, y).getPerceivedBrightness() > 0.5f ? 1 : 0;
    return count;
}

// Whether the fader's detent ticks show at its left edge: the tick row is
// brighter than the panel.
bool ticksShown (const juce::Image& image, const Fader& fader)
{
    const float y = (float) fader.slider.getY() + fader.slider.getPositionOfValue (fader.slider.detentValue) - 0.5f;
    const auto brighter = [&] (int row)
    { return image.getPixelAt (1, row).getBrightness() > theme::panel.getBrightness() + 0.1f; };
    return brighter ((int) y) || brighter ((int) y + 1);
}
} // namespace

// Pictures for a person to compare with the design, written only when
// KZR_SCREENSHOT_DIR names a folder; each is checked for what it must show.
TEST (ParameterControlsScreenshots, EveryControlInItsFormsShowsItsValue)
{
    test::BareProcessor processor;
    auto& layer = processor.params.layers[0];

    {
        test::setReal (*layer.volume, -6.0f);
        Fader fader;
        fader.attachTo (*layer.volume);
        fader.setDetent (0.0, 2.0);
        fader.slider.setColour (theme::valueColourId, theme::layerColour (0));
        const auto image = picture (fader, 60, 360, "fader-60x360");
        EXPECT_GT (test::pixelsNear (image, fader.slider.getBounds(), theme::layerColour (0)), 20); // the value line
        EXPECT_TRUE (ticksShown (image, fader));
        EXPECT_GT (inkIn (image, fader.valueLabel.getBounds()), 10); // "-6.0 dB"
    }
    {
        test::setReal (*processor.params.pads_volume, -12.0f);
        Fader fader;
        fader.narrowForm = true;
        fader.valueLabel.setFont (theme::font (11.0f));
        fader.attachTo (*processor.params.pads_volume);
        fader.setReferenceMark (-6.0, 2.0);
        fader.slider.setColour (theme::valueColourId, theme::ledGreen);
        const auto image = picture (fader, 60, 360, "fader-narrow-60x360");
        // The narrow slider: its green value line only in the middle 22 px.
        const auto column = fader.slider.getBounds();
        EXPECT_EQ (column.getWidth(), 22);
        EXPECT_GT (test::pixelsNear (image, column, theme::ledGreen), 20);
        EXPECT_EQ (test::pixelsNear (image, image.getBounds(), theme::ledGreen),
                   test::pixelsNear (image, column, theme::ledGreen));
        EXPECT_TRUE (ticksShown (image, fader));
    }
    {
        test::setReal (*layer.pan, -35.0f);
        Fader fader;
        fader.bankForm = true;
        fader.attachTo (*layer.pan);
        const auto tint = theme::groupTint (juce::String::fromUTF8 ("POSIÇÃO"));
        fader.slider.setColour (theme::valueColourId, tint);
        const auto image = picture (fader, 60, 360, "fader-bank-60x360");
        EXPECT_GT (test::pixelsNear (image, fader.slider.getBounds(), tint), 20);
        EXPECT_TRUE (ticksShown (image, fader)); // the centre detent of a pan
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
        const auto image = picture (stereo, 24, 200, "meter-2x20");
        // Both channels still hold the full-scale peak in red; the louder
        // right channel lights more segments than the left one.
        EXPECT_GT (test::pixelsNear (image, {0, 0, 12, 40}, theme::ledRed, 8), 0);
        EXPECT_GT (test::pixelsNear (image, {12, 0, 12, 40}, theme::ledRed, 8), 0);
        EXPECT_GT (litSegmentPixels (image, {12, 0, 12, 200}), litSegmentPixels (image, {0, 0, 12, 200}));

        LevelMeterComponent mono (levels.data(), 1, 18);
        mono.stopTimer();
        levels[0] = juce::Decibels::decibelsToGain (-20.0f);
        mono.timerCallback();
        const auto monoImage = picture (mono, 12, 180, "meter-1x18");
        EXPECT_GT (test::pixelsNear (monoImage, monoImage.getBounds(), theme::ledGreen, 8), 0); // -20 dB: green only
        EXPECT_EQ (test::pixelsNear (monoImage, monoImage.getBounds(), theme::ledYellow, 8), 0);
        EXPECT_EQ (test::pixelsNear (monoImage, monoImage.getBounds(), theme::ledRed, 8), 0);
    }
    {
        Knob knob ("RELEASE");
        knob.slider.setColour (theme::valueColourId, theme::knobArc);
        knob.attachTo (*layer.release);
        const auto image = picture (knob, 70, 90, "knob-auto-70x90");
        // At its lowest the release reads "AUTO" on the knob, with no arc lit.
        EXPECT_GT (inkIn (image, knob.slider.getBounds()), 30);
        EXPECT_EQ (test::pixelsNear (image, knob.slider.getBounds(), theme::knobArc), 0);
        EXPECT_GT (inkIn (image, knob.caption.getBounds()), 5); // "RELEASE"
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
        const auto image = picture (pager, 420, 160, "knob-pager-420x160");
        EXPECT_GT (test::pixelsNear (image, image.getBounds(), theme::knobArc), 20);
    }
    {
        test::setReal (*layer.reverb, 35.0f);
        test::setReal (*layer.tune, 7.0f);
        test::setReal (*layer.release, 0.4f);
        test::LayerSheetGroups sheet (processor);
        FaderBank regular;
        regular.setGroups (sheet.groups);
        regular.setMaxGroupsPerPage (3);
        const auto regularImage = picture (regular, 980, 420, "fader-bank-980x420");

        FaderBank compact;
        compact.setGroups (sheet.groups);
        compact.setMaxFadersPerPage (5);
        const auto compactImage = picture (compact, 600, 420, "fader-bank-600x420");

        // The first group's faders show their values in the group's tint.
        const auto tint = theme::groupTint (sheet.groups.front().name);
        EXPECT_GT (test::pixelsNear (regularImage, regularImage.getBounds(), tint), 20);
        EXPECT_GT (test::pixelsNear (compactImage, compactImage.getBounds(), tint), 20);
    }
    {
        // The strip's sizes: 76 × 22, and 60 × 22 in its narrow form.
        MidiChannelBox box;
        box.attachTo (*layer.midich);
        const auto image = picture (box, 76, 22, "channel-box-76x22");
        EXPECT_EQ (box.getText(), "Todos");
        EXPECT_GT (inkIn (image, {0, 0, 50, 22}), 10);

        MidiChannelBox compact;
        compact.compact = true;
        compact.rebuildItems();
        compact.setSelectedItemIndex (0, juce::dontSendNotification);
        const auto compactImage = picture (compact, 60, 22, "channel-box-compact-60x22");
        EXPECT_EQ (compact.getText(), "TD");
        EXPECT_GT (inkIn (compactImage, {0, 0, 40, 22}), 10);

        test::setReal (*processor.params.layers[1].midich, 12.0f);
        MidiChannelBox channel;
        channel.compact = true;
        channel.rebuildItems();
        channel.attachTo (*processor.params.layers[1].midich);
        const auto channelImage = picture (channel, 60, 22, "channel-box-compact-channel-60x22");
        EXPECT_EQ (channel.getText(), "12");
        EXPECT_GT (inkIn (channelImage, {0, 0, 40, 22}), 10);
    }
}
