#pragma once

#include "controls/Fader.h"
#include "controls/IconButton.h"
#include "controls/LevelMeterComponent.h"
#include "main_screen/LayerSwitches.h"
#include "main_screen/StripLights.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr
{
class SessionController;

// The compact channel strip of one layer in the mixer row: number badge,
// instrument and file names, power, solo and mute, a button to the layer
// sheet (lit while the layer's sound differs from its defaults), volume
// fader and meter. Message thread.
class MixerStripComponent : public juce::Component, private juce::ChangeListener
{
public:
    MixerStripComponent (int layerIndex, SessionController& session);
    ~MixerStripComponent() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Copies the layer's status into the two text lines and repaints.
    void refreshFromSession();

    std::function<void (int layer)> onChooseInstrument;
    std::function<void (int layer)> onOpenDetail;
    const int layerIndex;
    SessionController& session;
    const juce::Colour tint;
    IconButton powerButton;
    juce::TextButton soloButton{"S"};
    juce::TextButton muteButton{"M"};
    LayerSwitches switches;
    IconButton detailButton;
    LayerSettingsLight detailLight;
    // Whether the last layout saw the mute switch on.
    bool muteShown = false;
    Fader fader;
    LevelMeterComponent meter;
    juce::Rectangle<int> nameArea;
    juce::Rectangle<int> statusArea;
    juce::String nameText;
    juce::String statusText;
    int state = 0;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerStripComponent)
};
} // namespace kzr
