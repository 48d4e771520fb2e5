/*
 * Passes each incoming MIDI message to the destination after two rules, a per-input channel
 * rewrite and one input-channel filter, and keeps the input list, the disabled inputs, the rewrite
 * channels, the filter channel and the velocity curve, saving each change to the settings at once.
 * The constructor restores these values, lists the inputs, registers for all of them and starts
 * the poll; each timer tick rebuilds the list. The MIDI input thread reads the rewrite map under
 * the lock and the filter channel from an atomic, while the message thread writes both. The other
 * state is used from the message thread only.
 */
#include "shell/MidiManager.h"

#include "session/AppSettings.h"
#include "shell/Limits.h"

namespace kzr
{
namespace
{
    const juce::String kDisabledKey{"midi.disabledDevices"};
    const juce::String kCurveKey{"midi.velocityCurve"};
    const juce::String kChannelKey{"midi.inputChannel"};
    const juce::String kDeviceChannelsKey{"midi.deviceChannels"};

    // Compares in order, so the same inputs listed in a new order count as a change; names are not
    // compared, so a rename alone sends no change.
    bool sameDevices (const std::vector<MidiManager::DeviceInfo>& a, const std::vector<MidiManager::DeviceInfo>& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].identifier != b[i].identifier || a[i].enabled != b[i].enabled || a[i].channel != b[i].channel)
                return false;

        return true;
    }
} // namespace

MidiManager::MidiManager (juce::AudioDeviceManager& deviceManagerToUse, juce::MidiInputCallback& destinationToUse,
                          EngineInput& engineToUse, AppSettings& settingsToUse)
    : deviceManager (deviceManagerToUse)
    , destination (destinationToUse)
    , engine (engineToUse)
    , settings (settingsToUse)
{
    // A missing key reads as an empty string, which parses to no disabled inputs.
    disabledIds = midirules::parseDisabledDevices (settings.getValue (kDisabledKey, juce::String()).toString());

    // The curve goes to the engine and back to the file at every start, clamped,
    // so that a hand-edited value can never index past the engine's tables.
    setVelocityCurve (midirules::velocityCurveFromSetting (settings.getValue (kCurveKey, 0)));

    // Relaxed order is enough: the filter channel is a single value that no other data depends on.
    inputChannel.store (midirules::inputChannelFromSetting (settings.getValue (kChannelKey, 0)),
                        std::memory_order_relaxed);

    {
        const juce::ScopedLock sl (lock);
        deviceChannels =
            midirules::parseDeviceChannels (settings.getValue (kDeviceChannelsKey, juce::String()).toString());
    }

    // Runs before registering, so the enabled flags are already applied to the device manager when
    // messages start to arrive; the list starts empty, so any listed input counts as a change
    // here.
    refreshDevices();
    // An empty identifier registers for messages from every enabled input.
    deviceManager.addMidiInputDeviceCallback ({}, this);
    startTimer (limits::midiDevicePollMs);
}

MidiManager::~MidiManager()
{
    stopTimer();
    deviceManager.removeMidiInputDeviceCallback ({}, this);
}

void MidiManager::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // A null source gives an empty identifier, so no channel rewrite is applied.
    handleMessageFrom (source, source != nullptr ? source->getIdentifier() : juce::String(), message);
}

void MidiManager::handleMessageFrom (juce::MidiInput* source, const juce::String& identifier,
                                     const juce::MidiMessage& message)
{
    const auto rewriteChannel = identifier.isNotEmpty() ? getDeviceChannel (identifier) : 0;

    // For example, a note-on 0x90 (channel 1) from an input mapped to 3 becomes 0x92; with filter
    // 2 it is dropped, and with filter 3 or 0 it passes.
    if (auto passed =
            midirules::applyInputRules (message, rewriteChannel, inputChannel.load (std::memory_order_relaxed)))
        destination.handleIncomingMidiMessage (source, *passed);
}

void MidiManager::timerCallback()
{
    refreshDevices();
}

void MidiManager::refreshDevices()
{
    // Flags come from disabledIds and the channel map, so stored settings also apply to inputs
    // that appear later.
    std::vector<DeviceInfo> fresh;

    for (const auto& input : listInputs())
        fresh.push_back ({input.identifier, input.name, !disabledIds.contains (input.identifier),
                          getDeviceChannel (input.identifier)});

    // Runs on every poll, before the comparison, so an error that appears or clears is logged even
    // when the list stays the same.
    checkSystem (!fresh.empty());

    if (sameDevices (fresh, devices))
        return;

    // Only an enabled input that left needs all-notes-off; disabling an input has already sent
    // one.
    const auto enabledInputVanished =
        std::any_of (devices.begin(), devices.end(),
                     [&] (const DeviceInfo& old)
                     {
                         return old.enabled &&
                                std::none_of (fresh.begin(), fresh.end(),
                                              [&] (const DeviceInfo& now) { return now.identifier == old.identifier; });
                     });

    if (enabledInputVanished)
        engine.pushAllNotesOff();

    devices = std::move (fresh);
    applyEnabledFlags();
    sendChangeMessage();
}

void MidiManager::checkSystem (bool anyInputListed)
{
    // A listed input proves the system works; only an empty list is asked about.
    const auto error = anyInputListed || systemError == nullptr ? juce::String() : systemError();

    // Only changes are logged: lastSystemError starts empty, so a working system logs nothing at
    // start, and a failing one logs once until its text changes.
    if (error == lastSystemError)
        return;

    if (error.isNotEmpty())
        juce::Logger::writeToLog ("KZR midi: sistema MIDI indisponivel: " + error);
    else
        juce::Logger::writeToLog ("KZR midi: sistema MIDI disponivel");

    lastSystemError = error;
}

int MidiManager::getDeviceChannel (const juce::String& identifier) const
{
    const juce::ScopedLock sl (lock);
    const auto found = deviceChannels.find (identifier);
    return found != deviceChannels.end() ? found->second : 0;
}

void MidiManager::setDeviceEnabled (const juce::String& identifier, bool enabled)
{
    // An input that is not listed is still recorded in disabledIds, so it starts disabled when it
    // appears.
    for (auto& device : devices)
        if (device.identifier == identifier)
            device.enabled = enabled;

    if (enabled)
    {
        disabledIds.removeString (identifier);
    }
    else
    {
        disabledIds.addIfNotAlreadyThere (identifier);
        // Notes held on the disabled input would get no note-offs; enabling an input needs no such
        // event.
        engine.pushAllNotesOff();
    }

    applyEnabledFlags();
    storeAndSave (kDisabledKey, midirules::formatDisabledDevices (disabledIds));
    sendChangeMessage();
}

void MidiManager::setDeviceChannel (const juce::String& identifier, int channel)
{
    channel = midirules::clampChannel (channel);

    {
        const juce::ScopedLock sl (lock);

        // Channel 0 removes the entry, so the stored text lists only inputs that rewrite.
        if (channel > 0)
            deviceChannels[identifier] = channel;
        else
            deviceChannels.erase (identifier);
    }

    for (auto& device : devices)
        if (device.identifier == identifier)
            device.channel = channel;

    // Notes held under the old channel would get their note-offs on the new one.
    engine.pushAllNotesOff();

    // The map is read under the lock like every other access to it, and saving happens outside the
    // lock, so disk writes never hold up the input thread.
    juce::String text;
    {
        const juce::ScopedLock sl (lock);
        text = midirules::formatDeviceChannels (deviceChannels);
    }

    storeAndSave (kDeviceChannelsKey, text);
    sendChangeMessage();
}

void MidiManager::setInputChannel (int channel)
{
    channel = midirules::clampChannel (channel);
    inputChannel.store (channel, std::memory_order_relaxed);
    // A filter change could drop note-offs for notes already held.
    engine.pushAllNotesOff();
    storeAndSave (kChannelKey, channel);
    sendChangeMessage();
}

void MidiManager::setVelocityCurve (VelocityCurve newCurve)
{
    // Callers pass combo indexes; the engine indexes a table with the value.
    curve = midirules::clampVelocityCurve (static_cast<int> (newCurve));
    engine.setVelocityCurve (curve);
    storeAndSave (kCurveKey, static_cast<int> (curve));
    sendChangeMessage();
}

void MidiManager::applyEnabledFlags()
{
    for (const auto& device : devices)
        deviceManager.setMidiInputDeviceEnabled (device.identifier, device.enabled);
}

void MidiManager::storeAndSave (const juce::String& key, const juce::var& value)
{
    // Every change is saved at once, with no batching.
    settings.setValue (key, value);
    settings.save();
}
} // namespace kzr
