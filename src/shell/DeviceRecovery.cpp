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

DeviceRecovery::DeviceRecovery (juce::AudioDeviceManager& managerToWatch, std::function<juce::String()> stored,
                                GraphOpener graphs)
    : manager (managerToWatch)
    , storedState (std::move (stored))
    , openGraph (std::move (graphs))
{
}

DeviceRecovery::~DeviceRecovery()
{
    stop();
}

void DeviceRecovery::stop()
{
    stopTimer();
    graph.reset();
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

    // The clients are followed from the start: the one the device plays
    // into may leave at once, and a stored choice that is missing may come.
    if (const auto choice = storedChoice())
        graphFor (choice->type, true);

    if (graph == nullptr && playing())
        graphFor (manager.getCurrentAudioDeviceType(), true);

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
    settledLogged = false;
    everCounted = true;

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
    const auto active = manager.getCurrentAudioDevice()->getActiveOutputChannels();

    if (!std::exchange (settledLogged, true))
        juce::Logger::writeToLog ("KZR audio: saidas " + formatOutputs (outputsToPlay()) + " de " +
                                  deviceNamed (manager) + " sem conexao depois de " + juce::String (reopensForOutputs) +
                                  " tentativas; tocando em " + formatOutputs (active));

    // Sound on no output is no return: it counts once an output shows. The
    // device that plays at start still gets its start-up line.
    if (active.isZero() && everCounted)
        return false;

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

std::optional<DeviceRecovery::Wanted> DeviceRecovery::storedChoice() const
{
    if (const auto text = storedState ? storedState() : juce::String(); text.isNotEmpty())
        if (const auto stored = juce::parseXML (text))
            return fromState (*stored);

    return {};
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

    // The graph of a server that went away, or of a type nothing wants any
    // more, is closed; a device of a type with a graph has it followed.
    graphTried = false;

    if (graph != nullptr && (graph->serverGone() || !graphOfUse()))
        graph.reset();

    if (playing())
        graphFor (manager.getCurrentAudioDeviceType(), true);

    // A device whose client left plays on into nothing: it is waited for
    // without a reopen or a scan (the client may never come back), and the
    // host hears of it when this check is the first to see it.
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

    // Outputs missing after a loss: the graph connects them where it can.
    if (playing() && missing && !hasWantedOutputs() && joinDestination (true))
        return !missing;

    if (playing() && (!missing || hasWantedOutputs()))
    {
        rememberPlaying();
        return takeBackChoice();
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

    if (auto choice = storedChoice())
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

    const bool plays = device != nullptr && device->isPlaying();
    destinationMissing = plays && device->getOutputChannelNames().isEmpty();

    // Gone now, or gone and back since the device was connected to it (a
    // clean close takes the connections away while its ports still show).
    const bool left = plays && leftSinceFollowed (manager.getAudioDeviceSetup().outputDeviceName);

    if ((destinationMissing || left) && awaitedDestination.isEmpty())
    {
        awaitedDestination = name;
        refusalLogged = false;

        if (!std::exchange (missing, true) && onLost)
            onLost();
    }
}

bool DeviceRecovery::leftSinceFollowed (const juce::String& client)
{
    auto* clients = graphFor (manager.getCurrentAudioDeviceType(), false);

    if (clients == nullptr)
        return false;

    const int changes = clients->changesOf (client);

    if (followed.client != client || followed.generation != graphGeneration)
    {
        followed = {client, graphGeneration, changes};
        return false;
    }

    return changes != followed.changes;
}

void DeviceRecovery::noteFollowed (const juce::String& type, const juce::String& client)
{
    if (auto* clients = graphFor (type, false))
        followed = {client, graphGeneration, clients->changesOf (client)};
}

ClientGraph* DeviceRecovery::graphFor (const juce::String& type, bool mayOpen)
{
    if (graph != nullptr)
        return graphType == type && !graph->serverGone() ? graph.get() : nullptr;

    if (!mayOpen || graphTried || !openGraph)
        return nullptr;

    // One try a check: each open joins the server.
    graphTried = true;
    graph = openGraph (type);

    if (graph == nullptr)
        return nullptr;

    graphType = type;
    ++graphGeneration;
    graph->onChange = [this] { follow(); };
    return graph.get();
}

bool DeviceRecovery::graphOfUse() const
{
    if (manager.getCurrentAudioDevice() != nullptr && manager.getCurrentAudioDeviceType() == graphType)
        return true;

    for (const auto& wanted : wantedSetups())
        if (wanted.type == graphType)
            return true;

    return false;
}

void DeviceRecovery::follow()
{
    // The graph's own change, between two checks: a departure is told at
    // once, and a client back is connected at once. Most changes are none
    // of the device's (a scan's client coming and going): nobody hears of those.
    const bool goneBefore = destinationGone();
    const bool missingBefore = missing;
    lookForDestination();

    if (playing() && !destinationMissing && (awaitedDestination.isNotEmpty() || (missing && !hasWantedOutputs())))
        joinDestination (false);

    if (destinationGone() != goneBefore || missing != missingBefore)
        manager.sendChangeMessage();
}

bool DeviceRecovery::joinDestination (bool atCheck)
{
    auto* device = manager.getCurrentAudioDevice();
    auto* clients = graphFor (manager.getCurrentAudioDeviceType(), false);

    if (clients == nullptr || device == nullptr || !device->isPlaying())
        return false;

    const auto client = manager.getAudioDeviceSetup().outputDeviceName;
    const int changes = clients->changesOf (client);

    // A client that refused is asked again at the next check or once the
    // server's graph changed (it became active), not at every change of the
    // clients; one that came anew is asked at once.
    const int reorders = clients->reorders();

    if (!atCheck && refusedAt == changes && refusedAtReorder == reorders)
        return true;

    switch (clients->connect (outputsToPlay(), client))
    {
        case ClientGraph::Connection::refused:
            refusedAt = changes;
            refusedAtReorder = reorders;

            if (!std::exchange (refusalLogged, true))
                juce::Logger::writeToLog ("KZR audio: " + deviceNamed (manager) +
                                          " ainda nao aceita conexoes; nova tentativa a cada " +
                                          juce::String (limits::audioRetryMs / 1000) + " s");
            return true;

        case ClientGraph::Connection::impossible:
            return false;

        case ClientGraph::Connection::there:
            // Connected, and the device does not show it: opened again.
            if (atCheck && !hasWantedOutputs())
                return false;
            break;

        case ClientGraph::Connection::made:
            break;
    }

    followed = {client, graphGeneration, changes};
    awaitedDestination = {};
    refusedAt = refusedAtReorder = -1;
    refusalLogged = false;

    // Counted at once when the device already shows its outputs, else when
    // it tells that it does (the server tells it of the new connections).
    rememberPlaying();
    manager.sendChangeMessage();
    return true;
}

bool DeviceRecovery::takeBackChoice()
{
    const auto choice = storedChoice();

    if (!choice.has_value() || (choice->type == manager.getCurrentAudioDeviceType() &&
                                choice->setup.outputDeviceName == manager.getAudioDeviceSetup().outputDeviceName))
        return false;

    auto* clients = graphFor (choice->type, true);

    if (clients == nullptr)
        return false;

    // Once for each arrival: a choice that fails to open is not asked at every check.
    const auto& client = choice->setup.outputDeviceName;
    const Followed now{client, graphGeneration, clients->changesOf (client)};

    if ((now.client == takenBack.client && now.generation == takenBack.generation &&
         now.changes == takenBack.changes) ||
        !clients->takesInput (client))
        return false;

    takenBack = now;

    if (!isListed (*choice))
        return false;

    missing = true; // announced once it plays on its outputs, by the recovery line
    return apply (*choice) && recovered();
}

bool DeviceRecovery::reconnect()
{
    const bool wasMissing = missing;

    if (joinDestination (true))
        return wasMissing && !missing;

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

    // Where the server's graph is followed it tells whether the client is
    // there: no scan (each one joins the server) while it is not.
    if (auto* clients = graphFor (wanted.type, true);
        clients != nullptr && !clients->takesInput (wanted.setup.outputDeviceName))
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

    noteFollowed (wanted.type, wanted.setup.outputDeviceName);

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
