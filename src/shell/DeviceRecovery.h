#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <optional>
#include <vector>

namespace kzr
{
// Brings the sound back by itself after the audio device or its server went
// away. While no device plays, every 2 s it scans the wanted device type again
// and re-applies the wanted set-up: the stored choice, else the set-up that ran
// last, else (nothing ever ran, nothing stored) the default devices, as
// start-up does. A dead device is closed first, at the second check that finds
// it stopped: the toolkit keeps a device whose server went away and never
// reopens it. Set-ups are applied as not chosen, so the toolkit's state, and
// with it "audioDeviceState", stays as it was. Only the user's stored choice
// decides: "<< nenhum >>" stored stops the retries, whatever the toolkit's own
// state says meanwhile (a rescan or a MIDI input switched on may rewrite it
// while no device is open). A device counts as back only with the outputs
// its set-up asks for (a JACK client's connections may not show yet): until
// then it is no return, and the next check opens it again. Every return of a
// device after a loss is announced once, whoever opened it again. Message
// thread.
class DeviceRecovery : private juce::Timer
{
public:
    // A set-up and the device type it belongs to.
    struct Wanted
    {
        juce::String type;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
    };

    // `storedState` gives "audioDeviceState" as the host last read or stored
    // it: the user's own choice.
    DeviceRecovery (juce::AudioDeviceManager& manager, std::function<juce::String()> storedState);
    ~DeviceRecovery() override;

    // Remembers the set-up now playing, if any, and starts the 2 s checks.
    void start();
    // Remembers the set-up now playing, if any: the host calls it after every
    // device change, so a choice is what a later loss brings back. A device
    // playing again after a loss is announced here when another path opened it.
    void rememberPlaying();
    void stop() { stopTimer(); }
    bool isRunning() const { return isTimerRunning(); }

    // One check, as the timer makes it: first lets the device manager's
    // pending change reach its listeners (a choice made just now is stored
    // before it is read); remembers the set-up of a playing device; otherwise
    // closes a dead one (the second time it finds it) or one back without its
    // outputs, and tries the wanted set-ups in turn. True when a retry made a
    // device play on its outputs.
    bool check();

    // Once for every return of a device after a loss (or after a start with
    // none), whoever opened it: a retry here (before the device manager's
    // change message goes out), a change the host heard, or the next check.
    std::function<void()> onRecovered;

    // The set-up a saved state names, read as the toolkit restores it; none
    // when the state is not a set-up or names no device or no channel.
    static std::optional<Wanted> fromState (const juce::XmlElement& state);

private:
    void timerCallback() override;
    bool playing() const;
    bool hasWantedOutputs() const;
    bool userChoseNoDevice() const;
    // The stored choice, then the set-up that ran last when it is another device.
    std::vector<Wanted> wantedSetups() const;
    bool reopen (const Wanted& wanted);
    bool openDefaultDevices();
    bool recovered();

    juce::AudioDeviceManager& manager;
    std::function<juce::String()> storedState;
    std::optional<Wanted> lastRan;
    int checksSinceStop = 0; // checks that found a device present but stopped
    bool missing = false;    // no device has played on its outputs since a loss or the start

    JUCE_DECLARE_NON_COPYABLE (DeviceRecovery)
};
} // namespace kzr
