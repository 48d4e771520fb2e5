#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kzr
{
class AudioDeviceHost;
class FileAccess;
class LibraryManager;
class SessionController;

// The main window's content. For now a plain status view: each layer's status
// and the audio device line, so that a user sees what loaded and whether sound
// runs. Also what the application calls: opening a file handed over on the
// command line and the device-changed hook. Message thread only.
class MainComponent : public juce::Component, private juce::ChangeListener, private juce::Timer
{
public:
    // deviceHost may be null (no device host: no audio line).
    MainComponent (SessionController& session, AudioDeviceHost* deviceHost, LibraryManager& library,
                   FileAccess& fileAccess);
    ~MainComponent() override;

    // A file named on the command line or by a second launch: when it lists at
    // least one preset it goes into the library (saved at once) and its first
    // preset loads into layer 1; otherwise nothing happens.
    void openFile (const juce::File& file);

    // The device host's change hook: reads the audio device line again.
    void refreshOutputs();

    // What the view shows, one line per layer in use, then the audio lines.
    juce::StringArray getStatusLines() const;

    void paint (juce::Graphics& g) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void refreshLayers();

    SessionController& session;
    AudioDeviceHost* deviceHost;
    LibraryManager& library;
    FileAccess& fileAccess;

    juce::StringArray layerLines;
    juce::StringArray audioLines;
    // The state of each layer as last logged, so that only changes are logged.
    std::array<juce::String, 10> loggedLayerStates;

    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};
} // namespace kzr
