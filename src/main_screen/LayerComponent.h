#pragma once

#include "controls/Fader.h"
#include "controls/IconButton.h"
#include "controls/Knob.h"
#include "controls/LevelMeterComponent.h"
#include "controls/MidiChannelBox.h"
#include "main_screen/LayerSwitches.h"
#include "main_screen/StripLights.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace kzr
{
class PlayerProcessor;
class SessionController;

// The strip of one layer on the main screen: number, instrument title and
// status over a wave drawn from the title, the file row with stepping
// buttons, volume fader and meter, power, solo and mute, reset, the detail
// sheet button (lit while the layer's sound differs from its defaults) and
// the MIDI channel; in the Row density also the effect knobs on four pages.
// Every control is bound to the layer's processor parameters; the
// instrument changes only through the session or the two hooks. Message
// thread.
class LayerComponent : public juce::Component, private juce::ChangeListener
{
public:
    enum Density : int
    {
        Regular = 0,
        Compact = 1,
        Row = 2
    };

    LayerComponent (int layerIndex, SessionController& session);
    ~LayerComponent() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void setDensity (Density d);
    // Shows the knobs of page 0..3 and names the page on the page button.
    void setKnobPage (int page);
    // Copies the layer's status into the texts and repaints.
    void refreshFromSession();

    // The seed of the title's wave: the same wave for the same layer and title.
    static juce::int64 waveSeed (int layerIndex, const juce::String& title);

    std::function<void (int layer)> onChooseInstrument;
    std::function<void (int layer)> onOpenDetail;

    const int layerIndex;
    SessionController& session;
    PlayerProcessor& processor;
    const juce::Colour tint;
    Density density = Regular;
    bool compact = false;
    int knobPage = 0;

    IconButton powerButton;
    MidiChannelBox channelBox;
    Knob reverbKnob{"REVERB"};
    Knob delayKnob{"DELAY"};
    Knob chorusKnob{"CHORUS"};
    Knob cutoffKnob{"CUTOFF"};
    Knob releaseKnob{"RELEASE"};
    Knob autopanKnob{"AUTOPAN"};
    Knob autopanRateKnob{"RAPIDEZ"};
    Knob compKnob{"COMP"};
    Knob lowKnob{"GRAVE"};
    Knob midKnob;
    Knob highKnob{"AGUDO"};
    Knob volumeKnob{"VOLUME"};
    Knob panKnob{"PAN"};
    Knob tuneKnob{"TUNE"};
    std::array<std::vector<Knob*>, 4> knobPages;
    juce::TextButton pageButton;
    IconButton detailButton;
    Fader fader;
    LevelMeterComponent meter;
    juce::TextButton soloButton{"S"};
    juce::TextButton muteButton{"M"};
    bool muteLaidOutOn = false;
    LayerSwitches switches;
    LayerSettingsLight detailLight;
    IconButton resetButton;
    IconButton prevButton;
    IconButton nextButton;
    juce::Rectangle<int> titleArea;
    juce::Rectangle<int> instrumentArea;
    juce::Rectangle<int> fileArea;
    juce::Rectangle<int> titleHitArea;
    juce::String title;
    juce::String fileText;
    juce::String detail;
    int state = 0;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void stepInstrument (int delta);
    void resetParameters();
    void layoutStrip();
    void layoutRow();
    void paintHeader (juce::Graphics& g);
    void paintInstrumentArea (juce::Graphics& g);
    void paintFileRow (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerComponent)
};
} // namespace kzr
