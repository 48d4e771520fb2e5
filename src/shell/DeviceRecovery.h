#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <optional>

namespace kzr
{
// Brings the sound back by itself after the audio device or its server went
// away. While no device plays, every 2 s it scans the wanted device type again
// and re-applies the wanted set-up: the stored choice, else the set-up that ran
// last, else (nothing ever ran, nothing stored) the default devices, as
// start-up does. A dead device is closed first, at the second check that finds
// it stopped: the toolkit keeps a device whose server went away and never
// reopens it. Set-ups are applied as not chosen, so the toolkit's state, and
// with it "audioDeviceState", stays as it was. The user's choice of no device
// stops the retries. Message thread.
class DeviceRecovery : private juce::Timer
{
public:
    // A set-up and the device type it belongs to.
    struct Wanted
    {
        juce::String type;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
    };

    // `storedState` gives "audioDeviceState" as the host last read or stored it.
    DeviceRecovery (juce::AudioDeviceManager& manager, std::function<juce::String()> storedState);
    ~DeviceRecovery() override;

    // Remembers the set-up now playing, if any, and starts the 2 s checks.
    void start();
    // Remembers the set-up now playing, if any: the host calls it after every
    // device change, so a choice is what a later loss brings back.
    void rememberPlaying();
    void stop() { stopTimer(); }
    bool isRunning() const { return isTimerRunning(); }

    // One check, as the timer makes it: remembers the set-up of a playing
    // device; otherwise closes a dead one (the second time it finds it) and
    // tries the wanted set-ups in turn. True when a retry made a device play.
    bool check();

    // After a retry made a device play, before the device manager's change
    // message goes out.
    std::function<void()> onRecovered;

    // The set-up a saved state names, read as the toolkit restores it; none
    // when the state is not a set-up or names no device or no channel.
    static std::optional<Wanted> fromState (const juce::XmlElement& state);

private:
    void timerCallback() override;
    bool playing() const;
    bool userChoseNoDevice() const;
    bool reopen (const Wanted& wanted);
    bool openDefaultDevices();
    bool recovered();

    juce::AudioDeviceManager& manager;
    std::function<juce::String()> storedState;
    std::optional<Wanted> lastRan;
    int checksSinceStop = 0; // checks that found a device present but stopped

    JUCE_DECLARE_NON_COPYABLE (DeviceRecovery)
};
} // namespace kzr
