/*
 * Renders the keyboard and the two wheels offscreen and checks single pixels against expected
 * colours, saving each picture through the screenshot helper as well. Held notes are written
 * straight into the engine's event state, and the keyboard's timer is then called so the component
 * draws them. Probe points come from the keyboard's own key bounds or from the wheel's slot
 * geometry, so the probes move when the layout moves.
 */
#include "controls/KeyboardComponent.h"
#include "controls/WheelComponent.h"
#include "engine/AudioEngine.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// Truncates the point to whole pixels; snapshots are taken at scale 1, so these are component
// coordinates.
juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) p.x, (int) p.y);
}
} // namespace

TEST (KeyboardRowPaint, KeyboardDrawsLitChordOverItsKeys)
{
    struct Size
    {
        int width;
        int height;
        const char* name;
    };

    for (const auto size : {Size{900, 120, "keyboard-900x120"}, Size{320, 100, "keyboard-320x100"}})
    {
        SCOPED_TRACE (size.name);
        AudioEngine engine;
        KeyboardComponent keyboard (engine);
        keyboard.setSize (size.width, size.height);
        keyboard.lowestNote = 36;
        // Rebuilds the keys after the lowest note changes, so the key list the probes search
        // starts at note 36.
        keyboard.rebuildLayout();

        for (const auto note : {36, 40, 43}) // C major from C2
            engine.events.heldNotes[(size_t) note] = 1;
        engine.events.heldNotes[37] = 1; // a black key too
        // Called directly so the keyboard picks up the held notes at once, without waiting for a
        // real timer tick.
        keyboard.timerCallback();

        const auto image = keyboard.createComponentSnapshot (keyboard.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (test::writeScreenshot (keyboard, size.name));

        // The probe adds 22 px to a key's stored centre x to reach the drawn key and stays 24 px
        // above the key's bottom edge.
        const auto lowOnKey = [&] (int note)
        {
            for (const auto& key : keyboard.keys)
                if (key.note == note)
                    return juce::Point<float> (22.0f + key.bounds.getCentreX(), key.bounds.getBottom() - 24.0f);
            ADD_FAILURE() << note;
            return juce::Point<float>();
        };
        const auto highOnBlackKey = [&] (int note)
        {
            for (const auto& key : keyboard.keys)
                if (key.note == note)
                    return juce::Point<float> (22.0f + key.bounds.getCentreX(), key.bounds.getCentreY());
            ADD_FAILURE() << note;
            return juce::Point<float>();
        };

        for (const auto note : {36, 40, 43})
            EXPECT_EQ (pixelAt (image, lowOnKey (note)), juce::Colour (0xff9fb6ff)) << note;
        // The white keys around the chord that are not held must keep the unlit colour.
        for (const auto note : {38, 41, 45, 48})
            EXPECT_EQ (pixelAt (image, lowOnKey (note)), juce::Colour (0xfff4f5f7)) << note;
        EXPECT_EQ (pixelAt (image, highOnBlackKey (37)), juce::Colour (0xff4b6fe0));
        EXPECT_EQ (pixelAt (image, highOnBlackKey (39)), juce::Colour (0xff15191f));
        // The key count follows the width: from note 36, 900 px ends at note 95 (60 keys) and 320
        // px ends at note 54 (19 keys).
        EXPECT_EQ (keyboard.keys.back().note, size.width == 900 ? 95 : 54);
    }
}

TEST (KeyboardRowPaint, WheelsDrawTheirValueBarFromTheRestPosition)
{
    struct Case
    {
        WheelComponent::Mode mode;
        const char* label;
        float value;
        const char* name;
    };

    for (const auto& c : {Case{WheelComponent::Mode::pitch, "PITCH", 0.8f, "wheel-pitch-40x130"},
                          Case{WheelComponent::Mode::modulation, "MOD", 0.3f, "wheel-mod-40x130"}})
    {
        SCOPED_TRACE (c.name);
        WheelComponent wheel (c.mode, c.label);
        wheel.setSize (40, 130);
        wheel.setValue (c.value);

        const auto image = wheel.createComponentSnapshot (wheel.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (test::writeScreenshot (wheel, c.name));

        // The slot runs from y 20 to 126; the thumb sits at value x its height from the bottom.
        const auto thumbY = 126.0f - c.value * 106.0f;
        // Pitch rests at the middle of the slot, (20 + 126) / 2 = 73, and modulation rests at the
        // bottom, 126.
        const auto restY = c.mode == WheelComponent::Mode::pitch ? 73.0f : 126.0f;
        // Probes halfway between the thumb and the rest position. Pitch 0.8 puts the thumb at 126
        // − 84.8 = 41.2, so the probe is at y 57.1; mod 0.3 gives a thumb at 94.2 and a probe at
        // 110.1.
        const auto bar = pixelAt (image, {12.0f, (thumbY + restY) / 2.0f});
        EXPECT_GT (bar.getGreen(), 150) << bar.toDisplayString (true);
        EXPECT_EQ (pixelAt (image, {20.0f, thumbY}), juce::Colours::white);
        // Pitch is probed at y 110, below its rest position, and mod at y 40, above its thumb, so
        // both points lie outside the bar.
        EXPECT_EQ (pixelAt (image, {12.0f, c.mode == WheelComponent::Mode::pitch ? 110.0f : 40.0f}),
                   juce::Colour (0xff10151b)); // slot outside the bar
    }
}
