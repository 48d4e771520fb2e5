#pragma once

#include "controls/Fader.h"
#include "controls/FaderBank.h"
#include "controls/IconButton.h"
#include "controls/Knob.h"
#include "controls/LevelMeterComponent.h"
#include "main_screen/StripLights.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr
{
class PlayerProcessor;

// The master section: volume fader, stereo meter with its clip light, the
// limiter switch and a button to the master equaliser and returns, lit while
// those differ from their defaults. Layout 0 is the wide main panel, 1 the
// narrow one, 3 the content of the master sheet (the returns and equaliser
// as a fader bank). Message thread.
class MasterComponent : public juce::Component
{
public:
    explicit MasterComponent (PlayerProcessor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onOpenMaster;
    PlayerProcessor& processor;
    // Written by the owner, which lays the section out again afterwards.
    int layout = 0;
    bool compact = false;

    Fader volumeFader;
    Knob lowKnob{"LOW"};
    Knob midKnob{"MID"};
    Knob highKnob{"HIGH"};
    Knob reverbKnob{"REVERB"};
    Knob delayKnob{"DELAY"};
    Knob delayTimeKnob{"TEMPO"};
    Knob delayTailKnob;
    LevelMeterComponent meter;
    juce::TextButton limiterButton{"LIMITER", {}};
    IconButton eqButton;
    FaderBank faderBank;
    MasterLights lights;

    // The lowest narrow panel (layout 1) whose controls all stay usable, its
    // fader then lying across the panel.
    static int lowestPanelHeight();
    // The lowest narrow panel whose fader still stands upright.
    static int lowestUprightPanelHeight();

    // Where the clip label goes in the sheet layout (over the meter).
    juce::Rectangle<int> sheetClipArea() const;

private:
    void layoutSheet();
    void layoutPanel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterComponent)
};
} // namespace kzr
