#include "shell/AudioDeviceHost.h"

#include "engine/PlayerProcessor.h"
#include "session/AppSettings.h"
#include "shell/ExternalAudioInterface.h"
#include "shell/Limits.h"
#include "shell/ProcessorEngineInput.h"

namespace kzr
{
namespace
{
    const juce::String kDeviceStateKey{"audioDeviceState"};
    // The toolkit says nothing when no device type lists a device at all (no
    // sound card, no JACK server): the log still has to tell why there is no sound.
    const juce::String kNoDeviceError{"nenhum dispositivo de audio encontrado"};
} // namespace

AudioDeviceHost::AudioDeviceHost (PlayerProcessor& processorToPlay, AppSettings& settingsToUse)
    : AudioDeviceHost (processorToPlay, std::make_unique<ProcessorEngineInput> (processorToPlay), settingsToUse)
{
}

AudioDeviceHost::AudioDeviceHost (juce::AudioProcessor& processorToPlay,
                                  std::unique_ptr<MidiManager::EngineInput> engine, AppSettings& settingsToUse)
    : processor (processorToPlay)
    , settings (settingsToUse)
    , engineInput (std::move (engine))
{
    jassert (engineInput != nullptr);

    std::unique_ptr<juce::XmlElement> stored;
    const auto storedText = settings.getValue (kDeviceStateKey, juce::String()).toString();

    if (storedText.isNotEmpty())
        stored = juce::parseXML (storedText);

    auto error = deviceManager.initialise (limits::audioInputChannels, limits::audioOutputChannels, stored.get(), true,
                                           {}, nullptr);

    if (deviceManager.getCurrentAudioDevice() == nullptr)
        error = deviceManager.initialiseWithDefaultDevices (limits::audioInputChannels, limits::audioOutputChannels);

    if (deviceManager.getCurrentAudioDevice() == nullptr && error.isEmpty())
        error = kNoDeviceError;

    juce::Logger::writeToLog (formatStatusLine (getStatus(), error));

    player.setProcessor (&processor);
    deviceManager.addAudioCallback (&player);
    deviceManager.addChangeListener (this);

    midiManager = std::make_unique<MidiManager> (deviceManager, player, *engineInput, settings);

    stored.reset();

    if (error.isNotEmpty())
        juce::Logger::writeToLog ("Audio device error: " + error);
}

AudioDeviceHost::~AudioDeviceHost()
{
    deviceManager.removeChangeListener (this);
    midiManager.reset();
    deviceManager.removeAudioCallback (&player);
    player.setProcessor (nullptr);
    deviceManager.closeAudioDevice();
}

void AudioDeviceHost::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (midiManager != nullptr)
        midiManager->refreshDevices();

    // Only a set-up that was chosen or restored has a state; otherwise the key
    // is cleared so that the next start opens the default device again.
    if (auto state = deviceManager.createStateXml())
        settings.setValue (kDeviceStateKey, state->toString());
    else
        settings.setValue (kDeviceStateKey, juce::var());

    settings.save();

    if (onDevicesChanged)
        onDevicesChanged();
}

AudioDeviceHost::Status AudioDeviceHost::getStatus() const
{
    Status status;

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        status.deviceName = device->getName();
        status.sampleRate = device->getCurrentSampleRate();
        status.bufferSize = device->getCurrentBufferSizeSamples();
        status.numOutputs = device->getActiveOutputChannels().countNumberOfSetBits();
        status.running = device->isPlaying();
        status.usb = isExternalInterface (status.deviceName, &mac::isUsbAudioDevice);
    }

    status.cpuUsage = juce::jlimit (0.0, 1.0, deviceManager.getCpuUsage());
    status.xruns = juce::jmax (0, deviceManager.getXRunCount());

    if (midiManager != nullptr)
        for (const auto& input : midiManager->getDevices())
            if (input.enabled)
                status.midiInputs.add (input.name);

    return status;
}

void AudioDeviceHost::rescanAudioDevices()
{
    auto setup = deviceManager.getAudioDeviceSetup();

    for (auto* type : deviceManager.getAvailableDeviceTypes()) // scans once if never done
        type->scanForDevices();

    deviceManager.setAudioDeviceSetup (setup, true);

    if (onDevicesChanged)
        onDevicesChanged();
}

juce::String AudioDeviceHost::formatStatusLine (const Status& status, const juce::String& error)
{
    auto line = juce::String ("KZR audio: ") + (status.running ? "ok" : "PARADO") + " device=" + status.deviceName +
                " sr=" + juce::String (status.sampleRate, 0) + " buffer=" + juce::String (status.bufferSize) +
                " outs=" + juce::String (status.numOutputs);

    if (status.usb)
        line << " usb";

    if (error.isNotEmpty())
        line << " erro=" << error;

    return line;
}

bool AudioDeviceHost::isExternalInterface (const juce::String& deviceName,
                                           const std::function<bool (const juce::String&)>& systemTest)
{
    return deviceName.containsIgnoreCase ("usb") || deviceName.containsIgnoreCase ("interface") ||
           (systemTest != nullptr && systemTest (deviceName));
}
} // namespace kzr
