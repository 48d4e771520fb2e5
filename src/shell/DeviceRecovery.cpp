#include "shell/DeviceRecovery.h"

#include "shell/Limits.h"

#include <utility>
#include <vector>

namespace kzr
{
namespace
{
    juce::AudioIODeviceType* findType (juce::AudioDeviceManager& manager, const juce::String& name)
    {
        for (auto* type : manager.getAvailableDeviceTypes())
            if (type->getTypeName() == name)
                return type;

        return nullptr;
    }

    // The toolkit's own comparison of a wanted name with a type's list.
    bool lists (const juce::AudioIODeviceType& type, bool inputs, const juce::String& name)
    {
        for (const auto& listed : type.getDeviceNames (inputs))
            if (listed.trim().equalsIgnoreCase (name.trim()))
                return true;

        return false;
    }

    bool sameDevice (const DeviceRecovery::Wanted& a, const DeviceRecovery::Wanted& b)
    {
        return a.type == b.type && a.setup.outputDeviceName == b.setup.outputDeviceName &&
               a.setup.inputDeviceName == b.setup.inputDeviceName;
    }

    // The outputs among those given that a device of so many outputs has.
    juce::BigInteger within (juce::BigInteger outputs, int channels)
    {
        if (const int highest = outputs.getHighestBit(); highest >= channels)
            outputs.setRange (channels, highest + 1 - channels, false);

        return outputs;
    }

    juce::String deviceNamed (const juce::AudioDeviceManager& manager)
    {
        return manager.getAudioDeviceSetup().outputDeviceName + " (" + manager.getCurrentAudioDeviceType() + ")";
    }
} // namespace

DeviceRecovery::DeviceRecovery (juce::AudioDeviceManager& managerToWatch, std::function<juce::String()> stored)
    : manager (managerToWatch)
    , storedState (std::move (stored))
{
}

DeviceRecovery::~DeviceRecovery()
{
    stopTimer();
}

void DeviceRecovery::countAtStart()
{
    // The device the toolkit opened counts as a return does, so that the
    // start-up line names the outputs it plays on.
    if (playing())
    {
        playOnOwnOutputs();
        missing = true;
    }

    rememberPlaying();
}

void DeviceRecovery::start()
{
    startTimer (limits::audioRetryMs);
}

void DeviceRecovery::rememberPlaying()
{
    if (!playing())
    {
        if (!userChoseNoDevice())
            missing = true;

        return;
    }

    // After a loss, a device back without its outputs plays nothing there: no
    // return yet, and the next check tries again. One whose client came back
    // is no return before it is opened on it: outputs connected elsewhere
    // meanwhile would count it as back while the client hears nothing.
    if (missing && (awaitedDestination.isNotEmpty() || !hasWantedOutputs()))
        return;

    count();
}

void DeviceRecovery::count()
{
    lastRan = Wanted{manager.getCurrentAudioDeviceType(), manager.getAudioDeviceSetup()};
    checksSinceStop = 0;
    reopensForOutputs = 0;

    if (std::exchange (missing, false) && onRecovered)
        onRecovered();
}

void DeviceRecovery::timerCallback()
{
    check();
}

bool DeviceRecovery::playing() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isPlaying();
}

juce::BigInteger DeviceRecovery::askedOutputs() const
{
    // The outputs the set-up wanted for this device asks for; the default ones
    // when none names it.
    juce::BigInteger asked;
    asked.setRange (0, limits::audioOutputChannels, true);
    const auto name = manager.getAudioDeviceSetup().outputDeviceName;

    for (const auto& wanted : wantedSetups())
    {
        if (wanted.type == manager.getCurrentAudioDeviceType() && wanted.setup.outputDeviceName == name)
        {
            if (!wanted.setup.useDefaultOutputChannels)
                asked = wanted.setup.outputChannels;

            break;
        }
    }

    return asked;
}

juce::BigInteger DeviceRecovery::outputsToPlay() const
{
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr)
        return {};

    const int channels = device->getOutputChannelNames().size();
    auto outputs = within (askedOutputs(), channels);

    if (outputs.isZero())
        outputs.setRange (0, juce::jmin (channels, limits::audioOutputChannels), true);

    return outputs;
}

bool DeviceRecovery::hasWantedOutputs() const
{
    auto* device = manager.getCurrentAudioDevice();
    const auto wanted = outputsToPlay();
    return device != nullptr && !wanted.isZero() && (device->getActiveOutputChannels() & wanted) == wanted;
}

bool DeviceRecovery::playsInPlaceOfChosenOutputs() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && within (askedOutputs(), device->getOutputChannelNames().size()).isZero();
}

void DeviceRecovery::playOnOwnOutputs()
{
    if (!playing() || !playsInPlaceOfChosenOutputs())
        return;

    const auto own = outputsToPlay();

    if (own.isZero())
        return; // a device without any output

    // As not chosen: the toolkit's state and the stored choice keep the
    // chosen outputs for a device that has them.
    auto setup = manager.getAudioDeviceSetup();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels = own;
    manager.setAudioDeviceSetup (setup, false);

    juce::Logger::writeToLog ("KZR audio: saidas escolhidas " + formatOutputs (askedOutputs()) + " ausentes em " +
                              deviceNamed (manager) + "; tocando em " + formatOutputs (own));
}

bool DeviceRecovery::countWithTheOutputsThere()
{
    auto* device = manager.getCurrentAudioDevice();
    juce::Logger::writeToLog ("KZR audio: saidas " + formatOutputs (outputsToPlay()) + " de " + deviceNamed (manager) +
                              " sem conexao depois de " + juce::String (reopensForOutputs) +
                              " tentativas; tocando em " + formatOutputs (device->getActiveOutputChannels()));
    count();
    return true;
}

juce::String DeviceRecovery::formatOutputs (const juce::BigInteger& outputs)
{
    juce::StringArray numbers;

    for (int bit = outputs.findNextSetBit (0); bit >= 0; bit = outputs.findNextSetBit (bit + 1))
        numbers.add (juce::String (bit + 1));

    return numbers.isEmpty() ? juce::String ("nenhuma") : numbers.joinIntoString ("+");
}

std::optional<DeviceRecovery::Wanted> DeviceRecovery::fromState (const juce::XmlElement& state)
{
    if (!state.hasTagName ("DEVICESETUP"))
        return {};

    Wanted wanted;
    wanted.type = state.getStringAttribute ("deviceType");
    auto& setup = wanted.setup;

    if (state.getStringAttribute ("audioDeviceName").isNotEmpty())
    {
        setup.inputDeviceName = setup.outputDeviceName = state.getStringAttribute ("audioDeviceName");
    }
    else
    {
        setup.inputDeviceName = state.getStringAttribute ("audioInputDeviceName");
        setup.outputDeviceName = state.getStringAttribute ("audioOutputDeviceName");
    }

    setup.bufferSize = state.getIntAttribute ("audioDeviceBufferSize", setup.bufferSize);
    setup.sampleRate = state.getDoubleAttribute ("audioDeviceRate", setup.sampleRate);
    setup.inputChannels.parseString (state.getStringAttribute ("audioDeviceInChans", "11"), 2);
    setup.outputChannels.parseString (state.getStringAttribute ("audioDeviceOutChans", "11"), 2);
    setup.useDefaultInputChannels = !state.hasAttribute ("audioDeviceInChans");
    setup.useDefaultOutputChannels = !state.hasAttribute ("audioDeviceOutChans");

    if (setup.outputDeviceName.isEmpty() || (!setup.useDefaultOutputChannels && setup.outputChannels.isZero()))
        return {};

    return wanted;
}

bool DeviceRecovery::userChoseNoDevice() const
{
    // The stored choice, not the toolkit's state: while no device is open,
    // paths that are no choice (a set-up re-applied, a MIDI input switched
    // on) rewrite that state with the device names cleared.
    const auto text = storedState ? storedState() : juce::String();

    if (text.isEmpty())
        return false;

    const auto stored = juce::parseXML (text);
    return stored != nullptr && stored->hasTagName ("DEVICESETUP") && !fromState (*stored).has_value();
}

bool DeviceRecovery::check()
{
    // A choice made since the last change message was delivered is stored
    // by the host before the stored choice is read below.
    manager.dispatchPendingMessages();

    // A device whose client left plays on into nothing: it is waited for
    // without a reopen or a scan (the client may never come back), and the
    // host tells of the loss when this check is the first to see it.
    const bool goneBefore = destinationMissing;
    lookForDestination();

    if (destinationMissing)
    {
        if (!goneBefore)
            manager.sendChangeMessage();

        return false;
    }

    if (awaitedDestination.isNotEmpty() && playing())
        return reconnect();

    if (playing() && (!missing || hasWantedOutputs()))
    {
        rememberPlaying();
        return false;
    }

    if (userChoseNoDevice())
        return false;

    missing = true;

    // A device that stopped by itself is closed at the next check, not at
    // once: what stopped it may still be inside the device's close (a JACK
    // server's shutdown runs on a thread of its own). One that came back
    // without its outputs plays on and is closed at once, a few times at most:
    // every reopen joins its server anew. The host hears of it.
    if (auto* device = manager.getCurrentAudioDevice())
    {
        if (device->isPlaying())
        {
            if (reopensForOutputs >= limits::audioOutputReopens)
                return countWithTheOutputsThere();

            ++reopensForOutputs;
        }
        else if (++checksSinceStop < 2)
        {
            return false;
        }
        else
        {
            reopensForOutputs = 0;
        }

        manager.closeAudioDevice();
        manager.sendChangeMessage();
    }

    checksSinceStop = 0;

    for (const auto& wanted : wantedSetups())
        if (reopen (wanted))
            return recovered();

    // Nothing has played since start: whatever appears is taken, as at start.
    // After a loss the lost device is waited for: a stand-in could hold the
    // card its server needs to come back.
    return !lastRan.has_value() && openDefaultDevices() && recovered();
}

std::vector<DeviceRecovery::Wanted> DeviceRecovery::wantedSetups() const
{
    std::vector<Wanted> wanted;

    if (const auto text = storedState ? storedState() : juce::String(); text.isNotEmpty())
        if (const auto stored = juce::parseXML (text))
            if (auto choice = fromState (*stored))
                wanted.push_back (std::move (*choice));

    if (lastRan.has_value() && (wanted.empty() || !sameDevice (wanted.front(), *lastRan)))
        wanted.push_back (*lastRan);

    return wanted;
}

void DeviceRecovery::lookForDestination()
{
    auto* device = manager.getCurrentAudioDevice();
    const auto name = device != nullptr ? deviceNamed (manager) : juce::String();

    if (awaitedDestination != name)
        awaitedDestination = {}; // another device, or none, since

    destinationMissing = device != nullptr && device->isPlaying() && device->getOutputChannelNames().isEmpty();

    if (destinationMissing)
    {
        awaitedDestination = name;
        missing = true;
    }
}

bool DeviceRecovery::reconnect()
{
    // The toolkit connects a device's outputs only as it opens it. The set-up
    // wanted for this device, else the one it plays, on its default outputs.
    std::optional<Wanted> again;

    for (auto& wanted : wantedSetups())
    {
        if (wanted.type == manager.getCurrentAudioDeviceType() &&
            wanted.setup.outputDeviceName == manager.getAudioDeviceSetup().outputDeviceName)
        {
            again = std::move (wanted);
            break;
        }
    }

    if (!again.has_value())
    {
        again = Wanted{manager.getCurrentAudioDeviceType(), manager.getAudioDeviceSetup()};
        again->setup.useDefaultOutputChannels = true;
    }

    // Gone again before the type lists it: waited for as before.
    if (!isListed (*again))
        return false;

    awaitedDestination = {};
    checksSinceStop = 0;
    reopensForOutputs = 0;
    manager.closeAudioDevice();
    manager.sendChangeMessage();
    return apply (*again) && recovered();
}

bool DeviceRecovery::isListed (const Wanted& wanted)
{
    auto* type = findType (manager, wanted.type);

    if (type == nullptr)
        return false;

    type->scanForDevices();

    // A name the type does not list would be refused, and the refusal clears
    // the manager's set-up: not even asked.
    return lists (*type, false, wanted.setup.outputDeviceName) &&
           (wanted.setup.inputDeviceName.isEmpty() || lists (*type, true, wanted.setup.inputDeviceName));
}

bool DeviceRecovery::reopen (const Wanted& wanted)
{
    return isListed (wanted) && apply (wanted);
}

bool DeviceRecovery::apply (const Wanted& wanted)
{
    if (manager.getCurrentAudioDeviceType() != wanted.type)
        manager.setCurrentAudioDeviceType (wanted.type, false);

    manager.setAudioDeviceSetup (wanted.setup, false);
    playOnOwnOutputs();
    return playing();
}

bool DeviceRecovery::openDefaultDevices()
{
    bool anyListed = false;

    for (auto* type : manager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        anyListed = anyListed || !type->getDeviceNames (false).isEmpty();
    }

    if (!anyListed)
        return false;

    manager.initialiseWithDefaultDevices (limits::audioInputChannels, limits::audioOutputChannels);
    return playing();
}

bool DeviceRecovery::recovered()
{
    rememberPlaying(); // announces the return, once the outputs are there

    manager.sendChangeMessage();
    return !missing;
}
} // namespace kzr
