#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace kzr
{
class PlayerProcessor;

// The light of a layer strip's button to the layer sheet: lit while the
// layer's sound differs from its defaults, read from the engine every
// limits::layerLightPollMs. Made after the button and gone before it.
// Message thread.
class LayerSettingsLight : private juce::Timer
{
public:
    LayerSettingsLight (PlayerProcessor& processor, int layerIndex, juce::Button& button);
    ~LayerSettingsLight() override;

    // The timer's work.
    void update();

private:
    void timerCallback() override;

    PlayerProcessor& processor;
    const int layerIndex;
    juce::Button& button;

    JUCE_DECLARE_NON_COPYABLE (LayerSettingsLight)
};

// What the master section and the master strip both show of the master bus:
// the limiter switch bound to its parameter (green while on), the clip light
// and the light of the button to the master sheet (lit while the master's
// equaliser or returns differ from their defaults), read from the engine
// every limits::masterPollMs. The owner draws the clip light from clipLit.
// Made after the two buttons and gone before them. Message thread.
class MasterLights : private juce::Timer
{
public:
    MasterLights (PlayerProcessor& processor, juce::TextButton& limiterButton, juce::Button& sheetButton);
    ~MasterLights() override;

    // The timer's work: reads the engine's clips and values, lights the sheet
    // button and calls onClipChanged when the clip light turned on or off.
    void poll();

    // Where the owner repaints its clip light.
    std::function<void()> onClipChanged;
    bool clipLit = false;
    // The engine's clip count when this owner last looked (each owner keeps
    // its own, so every one of them sees a clip).
    std::uint32_t clipSeen = 0;

private:
    void timerCallback() override;

    PlayerProcessor& processor;
    juce::Button& sheetButton;
    juce::ButtonParameterAttachment limiterAttachment;

    JUCE_DECLARE_NON_COPYABLE (MasterLights)
};
} // namespace kzr
