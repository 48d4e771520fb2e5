#pragma once

#include "controls/Fader.h"
#include "controls/IconButton.h"
#include "controls/LevelMeterComponent.h"
#include "main_screen/StripLights.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr
{
class PlayerProcessor;

// The master strip at the end of the mixer row: volume fader, stereo meter,
// "LIMITER" switch, a button to the master sheet (lit while the equaliser or
// returns differ from their defaults) and a "CLIP" light. Message thread.
class MasterStripComponent : public juce::Component
{
public:
    explicit MasterStripComponent (PlayerProcessor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onOpenMaster;
    PlayerProcessor& processor;
    Fader fader;
    LevelMeterComponent meter;
    IconButton detailButton;
    juce::TextButton limiterButton{"LIMITER", {}};
    MasterLights lights;
    juce::Rectangle<int> titleArea;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterStripComponent)
};
} // namespace kzr
