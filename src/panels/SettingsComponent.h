#pragma once

#include "panels/DiagnosticsExport.h"
#include "panels/ShowingWatcher.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kzr
{
class AudioDeviceHost;
class SessionController;

// The settings sheet's content: audio device and status lines, the MIDI
// settings with one row per input, the MIDI-learn list, two switches, the
// diagnostics export and the about text, on one scrolling page. Without a
// device host it is the reduced keyboard page. Message thread only.
class SettingsComponent : public juce::Component,
                          public juce::ChangeListener,
                          public juce::Timer,
                          private juce::ComponentListener
{
public:
    SettingsComponent (AudioDeviceHost* host, SessionController& session);
    ~SettingsComponent() override;

    // Called after the curve was stored without a device host, and after
    // "ui.presetBar" was stored.
    std::function<void()> onVelocityCurveChanged;
    std::function<void()> onPresetBarToggled;

    // Before the sheet shows: status lines, a scan of the outputs, a new
    // selector and input rows. With a host the once-a-second timer runs
    // while the page can be seen, and only then: closing the sheet stops it.
    void refresh();
    void updateAudioStatus();
    void updateMemoryStatus();
    void rebuildAudioSelector();
    // Rebuilds the input rows and re-selects the curve and channel boxes.
    void rebuildDeviceToggles();
    // Rebuilds the mapping list; called whenever MIDI learn reports a change.
    void refreshMidiLearn();
    // The export button's work, on the given folders; reveals the report or
    // says that there is nothing to send.
    void exportDiagnostics (const juce::File& dataFolder, const juce::File& tempRoot);

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // Runs a tick only while the page can be seen.
    void timerCallback() override;
    // One tick: both status lines, and every third tick a look for outputs
    // that came or went.
    void tick();

    // How a written report is shown; the file browser unless replaced (tests).
    std::function<void (const juce::File&)> revealReport = [] (const juce::File& f) { f.revealToUser(); };

    int tickCount = 0;
    AudioDeviceHost* deviceHost = nullptr;
    SessionController& sessionController;

    juce::Viewport viewport;
    juce::Component content;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> audioSelector;
    juce::StringArray knownOutputNames;

    juce::Label audioHeader, audioStatusLabel, memoryStatusLabel;
    juce::Label midiHeader, curveLabel, channelLabel, aboutLabel;
    juce::Label learnHeader, learnListLabel;
    juce::TextButton clearLearnButton;
    juce::TextButton exportButton;
    juce::Label exportHint;
    juce::ToggleButton programChangeToggle, presetBarToggle;
    juce::Label programChangeHint;
    int learnLineCount = 1;
    juce::ComboBox curveBox, channelBox;
    std::vector<std::unique_ptr<juce::ToggleButton>> deviceToggles;
    std::vector<std::unique_ptr<juce::ComboBox>> deviceChannelBoxes;
    juce::TextButton bluetoothButton;

private:
    void curveChosen();
    void inputChannelChosen();
    void clearMappings();
    juce::StringArray scanOutputs() const;
    int selectorHeightFor (int width);
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void showingChanged (bool showing);

    bool layingOut = false;
    ShowingWatcher showingWatcher{*this, [this] (bool showing) { showingChanged (showing); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
} // namespace kzr
