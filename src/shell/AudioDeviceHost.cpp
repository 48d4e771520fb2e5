#include "shell/AudioDeviceHost.h"

#include "engine/PlayerProcessor.h"
#include "session/AppSettings.h"
#include "shell/ExternalAudioInterface.h"
#include "shell/JackDevice.h"
#include "shell/JackDeviceType.h"
#include "shell/JackLayerGraph.h"
#include "shell/JackLibrary.h"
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

    // A state's channels as a snapshot writes them: "outputs|inputs", "-" for the defaults.
    juce::String channelsOf (const juce::String& stateText)
    {
        const auto state = juce::parseXML (stateText);
        juce::StringArray channels;

        for (const auto* key : {"audioDeviceOutChans", "audioDeviceInChans"})
        {
            juce::BigInteger bits;

            if (state != nullptr && state->hasAttribute (key))
                bits.parseString (state->getStringAttribute (key), 2);

            channels.add (state != nullptr && state->hasAttribute (key) ? bits.toString (2) : juce::String ("-"));
        }

        return channels.joinIntoString ("|");
    }

    // " device=... sr=... buffer=... outs=..." and " usb" when it applies.
    juce::String deviceFields (const AudioDeviceHost::Status& status)
    {
        auto fields = " device=" + status.deviceName + " sr=" + juce::String (status.sampleRate, 0) +
                      " buffer=" + juce::String (status.bufferSize) + " outs=" + juce::String (status.numOutputs);

        if (status.usb)
            fields << " usb";

        return fields;
    }
} // namespace

AudioDeviceHost::AudioDeviceHost (PlayerProcessor& processorToPlay, AppSettings& settingsToUse)
    : AudioDeviceHost (processorToPlay, std::make_unique<ProcessorEngineInput> (processorToPlay), settingsToUse)
{
}

AudioDeviceHost::AudioDeviceHost (juce::AudioProcessor& processorToPlay,
                                  std::unique_ptr<MidiManager::EngineInput> engine, AppSettings& settingsToUse,
                                  std::vector<std::unique_ptr<juce::AudioIODeviceType>> deviceTypes,
                                  RecoveryChecks checks, DeviceRecovery::GraphOpener graphs)
    : processor (processorToPlay)
    , settings (settingsToUse)
    , engineInput (std::move (engine))
    , recovery (
          deviceManager, [this] { return storedState; }, deviceTypes.empty() ? jackGraphs() : std::move (graphs))
{
    jassert (engineInput != nullptr);

    if (deviceTypes.empty())
        addSystemTypes (deviceTypes);

    for (auto& type : deviceTypes)
        deviceManager.addAudioDeviceType (std::move (type));

    std::unique_ptr<juce::XmlElement> stored;
    storedState = settings.getValue (kDeviceStateKey, juce::String()).toString();

    if (storedState.isNotEmpty())
        stored = juce::parseXML (storedState);

    rememberChoice (storedState);

    auto error = deviceManager.initialise (limits::audioInputChannels, limits::audioOutputChannels, stored.get(), true,
                                           {}, nullptr);

    if (deviceManager.getCurrentAudioDevice() == nullptr)
        error = deviceManager.initialiseWithDefaultDevices (limits::audioInputChannels, limits::audioOutputChannels);

    if (deviceManager.getCurrentAudioDevice() == nullptr && error.isEmpty())
        error = kNoDeviceError;

    // The start-up line names the outputs the device plays on: it waits for
    // them as the recovery waits for a device's return.
    startError = error;
    recovery.onRecovered = [this] { logDeviceCounted(); };
    // The client a device plays into left: told here, whatever change message
    // comes after (the device may be back before the host hears of it).
    recovery.onLost = [this]
    {
        const auto now = takeSnapshot();
        logDeviceLoss (deviceManager.getAudioDeviceSetup().outputDeviceName, deviceManager.getCurrentAudioDeviceType(),
                       now);
        lastSeen = now;
    };
    recovery.countAtStart();

    if (!startLogged && !takeSnapshot().playing)
        logDeviceCounted();

    logRestoreFailure();

    player.setProcessor (&processor);
    deviceManager.addAudioCallback (&player);
    deviceManager.addChangeListener (this);

    if (auto state = deviceManager.createStateXml())
        restoredState = state->toString();

    midiManager = std::make_unique<MidiManager> (deviceManager, player, *engineInput, settings);

    stored.reset();

    if (error.isNotEmpty())
        juce::Logger::writeToLog ("Audio device error: " + error);

    lastSeen = takeSnapshot();

    if (auto state = deviceManager.createStateXml())
        lastStateText = state->toString();

    if (checks == RecoveryChecks::timed)
        recovery.start();
}

void AudioDeviceHost::addSystemTypes (std::vector<std::unique_ptr<juce::AudioIODeviceType>>& types)
{
    // In the toolkit's own order: ALSA first.
    types.emplace_back (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());

    if (!jack::library().loaded())
        return;

    JackLayer::Options options;
    options.clientName = KZR_JACK_CLIENT_NAME;
    jackLayer = std::make_shared<JackLayer> (options);
    types.push_back (std::make_unique<JackDeviceType> (jackLayer));

    // The stored device is restored from the JACK type's lists, which the
    // client's first open fills: waited for once, at most the bound, before
    // the window exists (a server that does not answer is not waited for
    // longer; its device opens when it answers).
    jackLayer->waitForFirstTry (limits::jackFirstTryMs);
}

DeviceRecovery::GraphOpener AudioDeviceHost::jackGraphs()
{
    return [this] (const juce::String& type) -> std::unique_ptr<ClientGraph>
    {
        if (type != "JACK" || jackLayer == nullptr)
            return nullptr;

        return JackLayerGraph::openOn (jackLayer, [this]
                                       { return dynamic_cast<JackDevice*> (deviceManager.getCurrentAudioDevice()); });
    };
}

void AudioDeviceHost::logDeviceCounted()
{
    auto status = getStatus();

    // Where the recovery follows the device's links, the outputs linked to
    // its client (the device counts an output linked to anything).
    if (const auto linked = recovery.outputsLinked())
        status.numOutputs = *linked;

    juce::Logger::writeToLog (startLogged ? formatRecoveryLine (status) : formatStatusLine (status, startError));
    startLogged = true;
    lossTold = false;
}

AudioDeviceHost::~AudioDeviceHost()
{
    recovery.stop();

    // A quit before the device's outputs showed still leaves its start-up line.
    if (!startLogged)
        logDeviceCounted();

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

    recovery.deviceChanged();
    const auto now = takeSnapshot();
    const auto state = deviceManager.createStateXml();
    const auto stateText = state != nullptr ? state->toString() : juce::String();

    // The toolkit rewrites its state only for a choice (a set-up chosen, a MIDI
    // input switched); a device that vanishes or stops leaves it as it was.
    const bool choiceMade = stateText != lastStateText;
    // A stand-in that gives way to the stored choice is no loss.
    const bool onChoice = now.playing && now.type == chosenType && now.output == chosenOutput;

    if (!choiceMade && lastSeen.playing && !onChoice &&
        !(now.playing && now.type == lastSeen.type && now.output == lastSeen.output))
        logDeviceLoss (lastSeen.output, lastSeen.type, now);

    // A device chosen has no return to tell: its own loss is told again.
    if (choiceMade)
        lossTold = false;

    // The toolkit's own state of the stored choice as it restored it is no
    // choice: never stored for itself (a return to the chosen outputs would
    // write it over the user's, the device's rate added).
    if (choiceMade || stateText != restoredState)
        storeState (stateText, now, choiceMade);

    lastSeen = now;
    lastStateText = stateText;

    if (onDevicesChanged)
        onDevicesChanged();
}

void AudioDeviceHost::storeState (const juce::String& toolkitState, const DeviceSnapshot& now, bool choiceMade)
{
    // No state (the toolkit's defaults) never overwrites a stored choice, and
    // neither does a state that names another device than the one that plays:
    // the toolkit rewrites its state from whatever set-up it holds, also while
    // no device is open, for paths that are no choice.
    if (toolkitState.isEmpty() || !describes (toolkitState, now))
        return;

    // The toolkit reads a device's connections back into its set-up (a JACK
    // output taken away in a patchbay, or gone with the client it fed) and
    // writes them into the states it makes for a MIDI input switched; the
    // state of a set-up chosen names the channels it asked for (as patched).
    // The selector asks for the channels it read with a pair flipped, and
    // for those it read unchanged with a rate or a buffer size: the stored
    // channels change only when the state's differ from that reading.
    const bool channelsChosen = choiceMade && channelsOf (toolkitState) != lastSeen.channels;
    const auto stateText = channelsChosen ? toolkitState : withStoredChannels (toolkitState, now);

    if (stateText == storedState)
        return;

    // While the chosen device is missing, only a new set-up counts as a choice:
    // a MIDI switch would otherwise store the stand-in device in its place.
    // The chosen device without the chosen outputs is a stand-in too.
    const bool onChosenDevice =
        now.playing && (chosenOutput.isEmpty() || (now.type == chosenType && now.output == chosenOutput &&
                                                   !recovery.playsInPlaceOfChosenOutputs()));

    if (!onChosenDevice && !(choiceMade && now.setup != lastSeen.setup))
        return;

    settings.setValue (kDeviceStateKey, stateText);
    settings.save();
    storedState = stateText;
    rememberChoice (stateText);
}

juce::String AudioDeviceHost::withStoredChannels (const juce::String& stateText, const DeviceSnapshot& now) const
{
    if (stateText.isEmpty() || chosenOutput.isEmpty() || now.type != chosenType || now.output != chosenOutput)
        return stateText;

    const auto state = juce::parseXML (stateText);
    const auto stored = juce::parseXML (storedState);

    if (state == nullptr || stored == nullptr || !state->hasTagName ("DEVICESETUP"))
        return stateText;

    for (const auto* key : {"audioDeviceOutChans", "audioDeviceInChans"})
    {
        if (stored->hasAttribute (key))
            state->setAttribute (key, stored->getStringAttribute (key));
        else
            state->removeAttribute (key);
    }

    return state->toString();
}

// The state names the device that plays, or no device while none is open
// and the user can have chosen that.
bool AudioDeviceHost::describes (const juce::String& stateText, const DeviceSnapshot& now) const
{
    const auto xml = juce::parseXML (stateText);

    if (xml == nullptr || !xml->hasTagName ("DEVICESETUP"))
        return false;

    if (const auto named = DeviceRecovery::fromState (*xml))
        return now.playing && named->type == now.type && named->setup.outputDeviceName == now.output;

    return !now.open && selectorShowing;
}

void AudioDeviceHost::setSelectorShowing (bool showing)
{
    if (!showing && selectorShowing)
        deviceManager.dispatchPendingMessages();

    selectorShowing = showing;
}

void AudioDeviceHost::rememberChoice (const juce::String& stateText)
{
    chosenType = {};
    chosenOutput = {};

    if (stateText.isEmpty())
        return;

    if (const auto xml = juce::parseXML (stateText); xml != nullptr && xml->hasTagName ("DEVICESETUP"))
    {
        chosenType = xml->getStringAttribute ("deviceType");
        chosenOutput = xml->getStringAttribute ("audioDeviceName", xml->getStringAttribute ("audioOutputDeviceName"));
    }
}

AudioDeviceHost::DeviceSnapshot AudioDeviceHost::takeSnapshot() const
{
    DeviceSnapshot snapshot;
    const auto setup = deviceManager.getAudioDeviceSetup();
    auto* device = deviceManager.getCurrentAudioDevice();

    snapshot.type = deviceManager.getCurrentAudioDeviceType();
    snapshot.output = setup.outputDeviceName;
    snapshot.open = device != nullptr;
    snapshot.playing = snapshot.open && !recovery.silenced() && device->isPlaying();
    snapshot.channels = (setup.useDefaultOutputChannels ? juce::String ("-") : setup.outputChannels.toString (2)) +
                        "|" + (setup.useDefaultInputChannels ? juce::String ("-") : setup.inputChannels.toString (2));
    snapshot.setup = snapshot.type + "|" + setup.outputDeviceName + "|" + setup.inputDeviceName + "|" +
                     juce::String (setup.sampleRate) + "|" + juce::String (setup.bufferSize) + "|" + snapshot.channels +
                     "|" + juce::String (snapshot.open ? 1 : 0);
    return snapshot;
}

void AudioDeviceHost::logRestoreFailure()
{
    if (chosenOutput.isEmpty())
        return;

    const auto now = takeSnapshot();

    if (now.playing && now.type == chosenType && now.output == chosenOutput)
        return;

    juce::Logger::writeToLog ("KZR audio: dispositivo salvo indisponivel: " + chosenOutput + " (" + chosenType +
                              "); usando " + (now.playing ? now.output + " (" + now.type + ")" : "nenhum"));
}

void AudioDeviceHost::logDeviceLoss (const juce::String& output, const juce::String& type, const DeviceSnapshot& now)
{
    // A device that goes before its start-up line was written never sounded:
    // no loss to tell, and the device that sounds first has the start-up line.
    // Likewise one opened again after a loss that goes before its return was
    // told (a close for a kept wake-up, a second end of its server): one loss
    // line, one return line.
    if (!startLogged || lossTold)
        return;

    lossTold = true;

    juce::Logger::writeToLog ("KZR audio: dispositivo perdido: " + output + " (" + type + "); agora " +
                              (now.playing ? now.output + " (" + now.type + ")" : "nenhum"));
}

AudioDeviceHost::Status AudioDeviceHost::getStatus() const
{
    Status status;

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        status.deviceName = device->getName();

        // Its server gone, as the recovery's own graph heard: the device is
        // dead (and closed at once), and not asked.
        if (!recovery.serverToldGone())
        {
            status.sampleRate = device->getCurrentSampleRate();
            status.bufferSize = device->getCurrentBufferSizeSamples();
            status.numOutputs = device->getActiveOutputChannels().countNumberOfSetBits();
            // A JACK call that does not return: the output is stopped until it does.
            const bool stalled = jackLayer != nullptr && jackLayer->stalled() && device->getTypeName() == "JACK";
            status.running = !recovery.silenced() && !stalled && device->isPlaying();
            status.usb = isExternal (status.deviceName);
        }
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
    const auto setup = deviceManager.getAudioDeviceSetup();
    const bool playing = takeSnapshot().playing;

    for (auto* type : deviceManager.getAvailableDeviceTypes()) // scans once if never done
        type->scanForDevices();

    // Never as chosen: a set-up applied as chosen while the device is lost
    // (first refused, which clears its names, then re-applied without names)
    // would turn the toolkit's state into "no device". While none plays,
    // reopening is the recovery's work.
    if (playing)
        deviceManager.setAudioDeviceSetup (setup, false);

    if (onDevicesChanged)
        onDevicesChanged();
}

bool AudioDeviceHost::freshTypeDiffers()
{
    freshType.reset();
    auto* current = deviceManager.getCurrentDeviceTypeObject();

    // JACK and the others rescan by themselves. Making the ALSA object is not
    // free either: destroying one resets ALSA's error handler and frees its
    // global configuration.
    if (current == nullptr || !makeFreshType || current->getTypeName() != freshTypeName)
        return false;

    auto fresh = makeFreshType();

    if (fresh == nullptr || fresh->getTypeName() != current->getTypeName())
        return false;

    fresh->scanForDevices();
    if (fresh->getDeviceNames (false) == current->getDeviceNames (false))
        return false;

    freshType = std::move (fresh);
    return true;
}

void AudioDeviceHost::swapInFreshType()
{
    if (freshType == nullptr)
        return;

    const auto name = freshType->getTypeName();

    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() == name)
        {
            deviceManager.removeAudioDeviceType (type);
            break;
        }
    }

    deviceManager.addAudioDeviceType (std::move (freshType));
}

bool AudioDeviceHost::isExternal (const juce::String& deviceName) const
{
    // The screens ask twice a second; the system is asked again only for another device.
    if (deviceName != checkedDevice)
    {
        checkedDevice = deviceName;
        checkedExternal = isExternalInterface (deviceName, systemExternalTest);
    }

    return checkedExternal;
}

juce::String AudioDeviceHost::formatStatusLine (const Status& status, const juce::String& error)
{
    auto line = juce::String ("KZR audio: ") + (status.running ? "ok" : "PARADO") + deviceFields (status);

    if (error.isNotEmpty())
        line << " erro=" << error;

    return line;
}

juce::String AudioDeviceHost::formatRecoveryLine (const Status& status)
{
    return "KZR audio: dispositivo recuperado" + deviceFields (status);
}

bool AudioDeviceHost::isExternalInterface (const juce::String& deviceName,
                                           const std::function<bool (const juce::String&)>& systemTest)
{
    return deviceName.containsIgnoreCase ("usb") || deviceName.containsIgnoreCase ("interface") ||
           (systemTest != nullptr && systemTest (deviceName));
}
} // namespace kzr
