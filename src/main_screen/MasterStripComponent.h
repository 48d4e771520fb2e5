#pragma once

#include "controls/Fader.h"
#include "controls/IconButton.h"
#include "controls/LevelMeterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace kzr
{
class PlayerProcessor;

// The master strip at the end of the mixer row: volume fader, stereo meter,
// "LIMITER" switch, a button to the master sheet (lit while the equaliser or
// returns differ from their defaults) and a "CLIP" light. Message thread.
class MasterStripComponent : public juce::Component, public juce::Timer
{
public:
    explicit MasterStripComponent (PlayerProcessor& processor);
    ~MasterStripComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    std::function<void()> onOpenMaster;
    PlayerProcessor& processor;
    Fader fader;
    LevelMeterComponent meter;
    IconButton detailButton;
    juce::TextButton limiterButton{"LIMITER", {}};
    std::unique_ptr<juce::ButtonParameterAttachment> limiterAttachment;
    juce::Rectangle<int> titleArea;
    bool clipLit = false;
    // The engine's clip count when this strip last looked.
    std::uint32_t clipSeen = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterStripComponent)
};
} // namespace kzr
