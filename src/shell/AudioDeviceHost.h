#pragma once

#include "shell/DeviceRecovery.h"
#include "shell/ExternalAudioInterface.h"
#include "shell/JackLayer.h"
#include "shell/MidiManager.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <vector>

namespace kzr
{
class AppSettings;
class PlayerProcessor;

// The program's audio host: owns the device manager, the player that plays the
// processor on the open device and the MIDI manager. Restores the device from
// "audioDeviceState" and stores it again when the set-up changed by a choice;
// a device that vanished or fell back to another keeps the stored choice, and
// while no device plays the wanted set-up is tried again every 2 s
// (DeviceRecovery). Message thread only.
class AudioDeviceHost : private juce::ChangeListener
{
public:
    struct Status
    {
        juce::String deviceName;
        double sampleRate = 0.0;
        int bufferSize = 0;
        int numOutputs = 0;
        double cpuUsage = 0.0;        // 0..1
        juce::StringArray midiInputs; // enabled inputs, in list order
        bool running = false;
        bool usb = false; // an external audio interface
        int xruns = 0;
    };

    // Opens the stored set-up (else the default devices), logs the status line
    // (once the device plays on its outputs, as a return is counted), starts
    // playing the processor and creates the MIDI manager. Without any device
    // the program goes on without audio; the error is logged.
    AudioDeviceHost (PlayerProcessor& processor, AppSettings& settings);

    // Whether the recovery checks every 2 s or only when checkDeviceNow asks (tests).
    enum class RecoveryChecks
    {
        timed,
        byHand
    };

    // The same for any processor; engine receives the MIDI manager's guards and
    // curve. Device types given here replace the system's (ALSA, and JACK
    // through the program's own client), and graphs opens the graph of their
    // servers (tests).
    AudioDeviceHost (juce::AudioProcessor& processor, std::unique_ptr<MidiManager::EngineInput> engine,
                     AppSettings& settings, std::vector<std::unique_ptr<juce::AudioIODeviceType>> deviceTypes = {},
                     RecoveryChecks checks = RecoveryChecks::timed, DeviceRecovery::GraphOpener graphs = {});
    // MIDI manager first, then the callback, the processor and the device.
    ~AudioDeviceHost() override;

    Status getStatus() const;
    // Rescans every device type. A device that plays keeps playing (its
    // set-up re-applied as not chosen); while none plays the recovery alone
    // reopens one. Never a choice: the stored state stays as it is.
    void rescanAudioDevices();

    // JUCE 7.0.5's ALSA type lists its devices once per object, so no rescan
    // sees a card plugged in later. While it is the current type, a fresh
    // object of it is scanned and compared with it: true when the outputs
    // differ; the fresh object is kept for swapInFreshType. Under any other
    // type no object is made.
    bool freshTypeDiffers();
    // Puts the kept fresh object in place of the old one (the manager appends
    // it after the other types). The open device belongs to the manager and
    // keeps playing. Whatever refers to the old type (a device selector) must
    // be gone before this.
    void swapInFreshType();
    // Makes the fresh object, of the type named freshTypeName; the system's
    // ALSA type unless replaced (tests).
    std::function<std::unique_ptr<juce::AudioIODeviceType>()> makeFreshType = []
    { return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA()); };
    juce::String freshTypeName{"ALSA"};

    juce::AudioDeviceManager& getDeviceManager() { return deviceManager; }
    // Reopens the wanted set-up while no device plays. Seen, not steered.
    const DeviceRecovery& getRecovery() const { return recovery; }
    // One recovery check now, as its timer makes it; true when it reopened a
    // device (tests with RecoveryChecks::byHand).
    bool checkDeviceNow() { return recovery.check(); }
    MidiManager* getMidiManager() const { return midiManager.get(); }

    // The device selector, the one place where "<< nenhum >>" can be chosen,
    // is on the screen or not (its page says so). A state that names no device
    // is stored as the user's choice only while it is: other paths rewrite the
    // toolkit's state with the names cleared while no device is open. A change
    // still on its way is handled before the selector is gone.
    void setSelectorShowing (bool showing);

    // Called after every device change and every rescan, when set.
    std::function<void()> onDevicesChanged;

    // The system's test for an external interface, asked only when the open
    // output device changes; replaced in tests.
    std::function<bool (const juce::String&)> systemExternalTest = [] (const juce::String& name)
    { return ExternalAudioInterface::isExternal (name); };

    // "KZR audio: ok device=... sr=... buffer=... outs=..." with " usb" and " erro=..." when they apply.
    static juce::String formatStatusLine (const Status& status, const juce::String& error);
    // "KZR audio: dispositivo recuperado device=... sr=... buffer=... outs=..." with " usb" when it applies.
    static juce::String formatRecoveryLine (const Status& status);
    // A device named with "usb" or "interface" (any case) is external without
    // asking the system; otherwise the system's test decides.
    static bool isExternalInterface (const juce::String& deviceName,
                                     const std::function<bool (const juce::String&)>& systemTest);

private:
    // What is open now, to tell a choice from a loss between two changes.
    struct DeviceSnapshot
    {
        juce::String type;
        juce::String output;
        bool open = false; // a device object, playing or not
        bool playing = false;
        juce::String setup;    // the whole set-up as text; a choice changes it
        juce::String channels; // its channels as the toolkit reads them back ("outputs|inputs", "-" for defaults)
    };

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    DeviceSnapshot takeSnapshot() const;
    void rememberChoice (const juce::String& stateText);
    void logRestoreFailure();
    void logDeviceLoss (const juce::String& output, const juce::String& type, const DeviceSnapshot& now);
    // The start-up line for the first device counted (or none), the recovery
    // line for every later one.
    void logDeviceCounted();
    void storeState (const juce::String& toolkitState, const DeviceSnapshot& now, bool choiceMade);
    bool describes (const juce::String& stateText, const DeviceSnapshot& now) const;
    // The state with the stored choice's channels when both name the device now open.
    juce::String withStoredChannels (const juce::String& stateText, const DeviceSnapshot& now) const;
    bool isExternal (const juce::String& deviceName) const;

    // The system's device types, the program's JACK client among them (none
    // where libjack is missing), and the graph of that client's server.
    void addSystemTypes (std::vector<std::unique_ptr<juce::AudioIODeviceType>>& types);
    DeviceRecovery::GraphOpener jackGraphs();

    juce::AudioProcessor& processor;
    AppSettings& settings;
    std::unique_ptr<MidiManager::EngineInput> engineInput;
    std::shared_ptr<JackLayer> jackLayer;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<MidiManager> midiManager;

    juce::String storedState;              // "audioDeviceState" as last read or stored
    juce::String chosenType, chosenOutput; // the device it names; empty when none
    DeviceSnapshot lastSeen;
    juce::String lastStateText;
    juce::String restoredState; // the toolkit's state as it restored the stored one, before anything changed it
    juce::String startError;
    bool startLogged = false;
    bool lossTold = false; // a loss line, and no line of sound since

    // The external-interface answer for the device last asked about.
    std::unique_ptr<juce::AudioIODeviceType> freshType;

    bool selectorShowing = false;

    mutable juce::String checkedDevice;
    mutable bool checkedExternal = false;

    DeviceRecovery recovery;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceHost)
};
} // namespace kzr
