/*
 * Checks the knob component on its own: which value texts draw an overlay, how the caption and the
 * slider split the height, how rebinding and double-click treat parameters, and what the caption
 * shows when it shows the value. Snapshots are compared pixel by pixel to tell whether a change of
 * text altered the drawing. Parameters come either from a bare processor or from a local parameter
 * whose value text the test sets freely.
 */
#include "controls/Knob.h"
#include "controls/Theme.h"
#include "MouseEvents.h"
#include "ParameterHelpers.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// A parameter whose value text is whatever the test puts in `text`.
struct TextParameter
{
    // The text member is declared before the parameter, so it already exists when the lambda is
    // stored. The lambda reads it on every call, so assigning text changes the parameter's value
    // text without touching its value.
    TextParameter()
        : parameter (
              juce::ParameterID ("texted", 1), "Texted", juce::NormalisableRange<float> (0.0f, 10.0f), 0.0f,
              juce::AudioParameterFloatAttributes().withStringFromValueFunction ([this] (float, int) { return text; }))
    {
    }

    juce::String text;
    juce::AudioParameterFloat parameter;
};

juce::Image snapshot (Knob& knob)
{
    return knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Walks only the first image's size, so the second must be at least as large; the knob
    // snapshots here all share one size.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (Knob, AutoOverlayOnlyForTheExactText)
{
    struct Case
    {
        const char* text;
        bool overlay;
    };
    // Only the exact upper-case "AUTO" changes the drawing; a change of case, surrounding spaces
    // or an ordinary value text all draw the same as "----".
    for (const auto c : {Case{"AUTO", true}, Case{"auto", false}, Case{"AUTO ", false}, Case{" AUTO", false},
                         Case{"Auto", false}, Case{"12 ms", false}})
    {
        TextParameter p;
        p.text = c.text;
        Knob knob ("RELEASE");
        knob.setSize (70, 90);
        knob.attachTo (p.parameter);
        // Both pictures are taken at the same value, so any difference comes from the text alone.
        const auto withText = snapshot (knob);
        p.text = "----";
        const auto plain = snapshot (knob);
        EXPECT_EQ (!sameImage (withText, plain), c.overlay) << c.text;
    }

    // The layers' release reads "AUTO" at its lowest value.
    test::BareProcessor processor;
    auto& release = *processor.params.layers[0].release;
    Knob knob ("RELEASE");
    knob.setSize (70, 90);
    knob.attachTo (release);
    ASSERT_EQ (release.getCurrentValueAsText(), "AUTO");
    const auto atMinimum = snapshot (knob);
    TextParameter lookalike; // same range position, another text
    lookalike.text = "x";
    Knob other ("RELEASE");
    other.setSize (70, 90);
    other.attachTo (lookalike.parameter);
    // A differing picture shows that the overlay follows the text rather than the knob's position.
    EXPECT_FALSE (sameImage (atMinimum, snapshot (other)));
}

TEST (Knob, CaptionTakesTheBottomSixteenPixelsAtMost)
{
    struct Case
    {
        int height, sliderHeight, captionHeight;
    };
    // The caption height is the smaller of 16 and the knob height, and the slider gets the rest:
    // 90 splits into 74 + 16, while 10 gives 0 + 10.
    for (const auto c : {Case{90, 74, 16}, Case{16, 0, 16}, Case{10, 0, 10}, Case{0, 0, 0}})
    {
        Knob knob ("GRAVE");
        knob.setSize (70, c.height);
        EXPECT_EQ (knob.slider.getBounds(), (juce::Rectangle<int> (0, 0, 70, c.sliderHeight))) << c.height;
        EXPECT_EQ (knob.caption.getBounds(),
                   (juce::Rectangle<int> (0, c.height - c.captionHeight, 70, c.captionHeight)))
            << c.height;
    }
}

TEST (Knob, RebindingLeavesTheOldParameterAndDoubleClickGivesTheNewDefault)
{
    test::BareProcessor processor;
    auto& first = *processor.params.layers[0].tremolo_rate;
    auto& second = *processor.params.layers[1].autopan_rate;
    test::setReal (first, 9.0f);
    test::setReal (second, 0.5f);

    Knob knob ("RAPIDEZ");
    knob.setSize (70, 90);

    // Before binding, double-click returns to 0.
    knob.slider.setValue (4.0);
    knob.slider.mouseDoubleClick (test::mouseEventOn (knob.slider, {35.0f, 35.0f}, test::leftButton));
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.0);

    knob.attachTo (first);
    // Rebinding must not write the knob's current value into either parameter.
    knob.attachTo (second);
    EXPECT_EQ (knob.param, &second);
    EXPECT_NEAR (test::realValue (first), 9.0f, 0.01f);
    EXPECT_NEAR (test::realValue (second), 0.5f, 0.01f);

    knob.slider.mouseDoubleClick (test::mouseEventOn (knob.slider, {35.0f, 35.0f}, test::leftButton));
    EXPECT_NEAR (test::realValue (second), 1.0f, 0.01f); // its default
    EXPECT_NEAR (test::realValue (first), 9.0f, 0.01f);

    // One attachment only: the first parameter no longer moves the knob.
    test::setReal (first, 2.0f);
    EXPECT_NEAR (knob.slider.getValue(), 1.0, 0.01);
}

TEST (Knob, ShowingValuePutsTheParameterTextInTheCaption)
{
    test::BareProcessor processor;
    auto& pan = *processor.params.layers[0].pan;
    test::setReal (pan, -40.0f);

    Knob unbound ("PAN");
    // Unbound, the caption shows the slider's own value with two decimals, "3.14".
    unbound.slider.setValue (3.14159);
    unbound.setShowingValue (true);
    EXPECT_EQ (unbound.caption.getText(), "3.14");

    Knob knob ("PAN");
    knob.attachTo (pan);
    // Bound but not showing the value, the caption keeps the knob's name in the secondary colour.
    EXPECT_EQ (knob.caption.getText(), "PAN");
    EXPECT_EQ (knob.caption.findColour (juce::Label::textColourId), theme::textSecondary);
    knob.setShowingValue (true);
    EXPECT_EQ (knob.caption.getText(), pan.getCurrentValueAsText());
    EXPECT_EQ (knob.caption.findColour (juce::Label::textColourId), theme::textPrimary);
}
