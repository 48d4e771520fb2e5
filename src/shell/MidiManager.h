#pragma once

#include "shell/MidiRules.h"
#include "shell/MidiSystem.h"
#include "shell/VelocityCurve.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

namespace kzr
{
class AppSettings;

// Connects the MIDI inputs to the audio processor: keeps the input list (polled
// every 2000 ms), the enabled inputs, a per-input rewrite channel, one input-
// channel filter and the velocity curve, each stored in the settings at once.
// Whenever a change could leave notes hanging it sends one all-notes-off event.
class MidiManager : public juce::ChangeBroadcaster, public juce::MidiInputCallback, private juce::Timer
{
public:
    // What the manager writes into the engine. Message thread only (the engine's
    // event ring has the message thread as its one producer).
    class EngineInput
    {
    public:
        virtual ~EngineInput() = default;
        // One all-notes-off event into the engine's ring (dropped and counted when full).
        virtual void pushAllNotesOff() = 0;
        virtual void setVelocityCurve (VelocityCurve curve) = 0;
    };

    struct DeviceInfo
    {
        juce::String identifier;
        juce::String name;
        bool enabled = true;
        int channel = 0; // 1..16 rewrites the input's channel messages; 0 leaves them
    };

    // Message thread. destination receives every message that passes (the
    // audio processor player). Restores the settings, stores the curve back and
    // saves, lists the inputs, registers for them and starts the poll.
    MidiManager (juce::AudioDeviceManager& deviceManager, juce::MidiInputCallback& destination, EngineInput& engine,
                 AppSettings& settings);
    // Message thread. Stops the poll and unregisters; nothing is saved.
    ~MidiManager() override;

    // MIDI input thread.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    // MIDI input thread: the same for a message whose input is known by its
    // identifier (empty: no input, no rewrite).
    void handleMessageFrom (juce::MidiInput* source, const juce::String& identifier, const juce::MidiMessage& message);

    // Message thread: rebuilds the input list; sends a change only when it changed.
    void refreshDevices();

    // Any thread; takes the lock.
    int getDeviceChannel (const juce::String& identifier) const;

    // Message thread.
    void setDeviceEnabled (const juce::String& identifier, bool enabled);
    void setDeviceChannel (const juce::String& identifier, int channel);
    void setInputChannel (int channel);
    void setVelocityCurve (VelocityCurve curve);

    const std::vector<DeviceInfo>& getDevices() const { return devices; }
    VelocityCurve getVelocityCurve() const { return curve; }
    int getInputChannel() const { return inputChannel.load (std::memory_order_relaxed); }

    // Where the input list comes from; the toolkit's MIDI inputs unless replaced
    // (tests). Message thread.
    std::function<juce::Array<juce::MidiDeviceInfo>()> listInputs = []
    { return juce::MidiInput::getAvailableDevices(); };
    // Why the system's MIDI cannot be opened (empty when it can); asked while
    // no input is listed, logged once per change. Replaced in tests.
    std::function<juce::String()> systemError = &midisystem::openError;

private:
    void timerCallback() override;
    void applyEnabledFlags();
    void storeAndSave (const juce::String& key, const juce::var& value);
    void checkSystem (bool anyInputListed);

    juce::AudioDeviceManager& deviceManager;
    juce::MidiInputCallback& destination;
    EngineInput& engine;
    AppSettings& settings;

    std::vector<DeviceInfo> devices;
    juce::StringArray disabledIds;

    juce::CriticalSection lock;
    midirules::DeviceChannelMap deviceChannels; // guarded by lock

    VelocityCurve curve = VelocityCurve::normal;
    std::atomic<int> inputChannel{0};

    juce::String lastSystemError; // message thread

    JUCE_DECLARE_NON_COPYABLE (MidiManager)
};
} // namespace kzr
