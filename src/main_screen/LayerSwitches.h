#pragma once

#include "controls/IconButton.h"
#include "controls/LongPressDetector.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr
{
class PlayerProcessor;

// A switch bound to its parameter: a popup click or a long press on the
// button opens the MIDI-learn menu for that parameter over `owner`, and does
// not toggle it. Made after the button and gone before it. Message thread.
class LearnableSwitch
{
public:
    LearnableSwitch (juce::Component& owner, juce::Button& button, juce::RangedAudioParameter& parameter);
    ~LearnableSwitch();

    juce::Button& button;
    juce::RangedAudioParameter& parameter;
    LongPressDetector longPress;

private:
    juce::ButtonParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (LearnableSwitch)
};

// The power, solo and mute switches of one layer on a strip: each toggles
// and is learnable, power is a flat icon, solo lights yellow and mute orange.
// The owner adds the buttons, lays them out and gives them their tooltips.
struct LayerSwitches
{
    LayerSwitches (juce::Component& owner, PlayerProcessor& processor, int layerIndex, IconButton& powerButton,
                   juce::TextButton& soloButton, juce::TextButton& muteButton);

    LearnableSwitch power;
    LearnableSwitch solo;
    LearnableSwitch mute;
};
} // namespace kzr
