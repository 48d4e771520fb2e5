#include "shell/DeviceRecovery.h"

#include "shell/Limits.h"

#include <algorithm>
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
    retired.reset();
}

// The transition function: the table in docs/platform.md, row by row.
DeviceRecovery::Step DeviceRecovery::decide (const Phase& p, Event e, const Facts& f)
{
    using S = State;
    using A = Action;
    using C = ClientGraph::Connection;

    const bool atCheck = e == Event::check;
    const auto fresh = [] (State state)
    {
        Phase next;
        next.state = state;
        return next;
    };
    const auto onIt = fresh (f.onChoice ? S::playing : S::standIn);

    // No device plays (or the graph heard its server end).
    if (!f.plays)
    {
        if (f.noneChosen)
            return {fresh (S::stoppedByChoice)};

        auto next = p.state == S::waitingForServer ? p : fresh (S::waitingForServer);

        // A device that stopped by itself, or whose server the graph heard
        // end, is closed as soon as that is known; the wanted set-ups are
        // tried at the checks.
        if (atCheck)
            return {next, A::reopenWanted};

        return {next, f.open ? A::closeDead : A::none};
    }

    // Outputs that never showed: counted with those there once some show
    // (the device of the start-up line at once), said once.
    const auto settle = [&]
    {
        auto next = f.anyOutput || p.fromStart ? onIt : p;
        next.settled = true;
        return Step{next, p.settled ? A::none : A::saySettled};
    };
    // Opened again for outputs that do not show, a few times at most.
    const auto reopenForOutputs = [&] (bool renewGraph)
    {
        if (p.settled || p.reopens >= limits::audioOutputReopens)
            return settle();

        auto next = p;
        ++next.reopens;
        next.refusals = 0;
        return Step{next, renewGraph ? A::renewAndReopen : A::reopenOnClient};
    };

    // Another device than the one waited on or joined (the toolkit's
    // stand-in, or the user's choice) is taken as it plays.
    if (f.anotherClient && (p.state == S::waitingForClient || p.state == S::joining))
        return {f.complete ? onIt : fresh (S::joining)};

    switch (p.state)
    {
        case S::stoppedByChoice:
            return {onIt}; // a device chosen: no return to tell

        case S::starting:
        case S::waitingForServer:
        {
            auto next = fresh (S::joining);
            next.fromStart = p.state == S::starting;

            // Opened for the recovery, the device paired outputs and ports
            // by their places: those that are not each output's own are
            // made again by name.
            if (f.graph && !f.fits)
                return {next, A::connect};

            return {f.complete ? onIt : next};
        }

        case S::playing:
        case S::standIn:
            if (!f.clientThere || f.leftSinceJoined)
                return {fresh (S::waitingForClient), A::announceLoss};

            // Ports that came later, or one registered again while the
            // client stayed: connected, whatever the device shows (an output
            // connected elsewhere by hand shows as active too); links of the
            // recovery's that no longer fit are taken away. Connections taken
            // away by hand (the ports unchanged) are left alone.
            if (f.graph && e != Event::connected && (f.portsMoved || (!f.fits && f.retryDue)))
                return {onIt, A::connect};

            if (atCheck && p.state == S::standIn && f.choiceCame)
                return {fresh (S::joining), A::takeBack};

            return {onIt};

        case S::waitingForClient:
        {
            // Back, but none of the chosen ports there yet while its ports come.
            if (!f.clientThere || (f.graph && !f.toPlay))
                return {p};

            auto next = fresh (S::joining);
            next.fromAway = true;

            // Connected without a reopen where the graph can, so hand-made
            // connections elsewhere stay; elsewhere opened on it again.
            if (f.graph)
                return atCheck || e == Event::graphChanged ? Step{next, A::connect} : Step{p};

            return atCheck ? Step{next, A::reopenOnClient} : Step{p};
        }

        case S::joining:
            if (!f.clientThere || f.leftSinceJoined)
            {
                auto next = fresh (S::waitingForClient);
                return {next}; // no return yet: no second loss
            }

            // Its ports still coming: nothing is connected in place of the
            // chosen ones. A connection a check found impossible (the links
            // in their place from outputs the device does not feed) is
            // answered below, though: the device opens on the client again.
            if (f.graph && !f.toPlay && !(e == Event::connected && f.connection == C::impossible && f.triedAtCheck))
                return {p};

            if (e == Event::connected)
            {
                switch (f.connection)
                {
                    case C::made:
                        break;

                    case C::there:
                        // Connected: complete once the server's cycle ran on the links.
                        break;

                    case C::impossible:
                        // Nothing to connect and the device does not show
                        // its outputs: opened again.
                        if (f.triedAtCheck && !f.complete)
                            return reopenForOutputs (false);
                        break;

                    case C::refused:
                    {
                        // Refused in the few ms between a client's ports and
                        // its activation is no news; refused at checks on
                        // end is said, then ends in a reopen.
                        if (!f.triedAtCheck)
                            return {p};

                        auto next = p;

                        if (++next.refusals > limits::audioRefusedChecks)
                            return reopenForOutputs (true);

                        return {next, next.refusals == 2 ? A::sayRefused : A::none};
                    }

                    case C::serverGone:
                        return reopenForOutputs (true);
                }
            }

            // Links of the recovery's that do not fit: made again by name first.
            if (f.graph && !f.fits && f.retryDue && e != Event::connected)
                return {p, A::connect};

            // Complete: a return. Counted at once when the client has every
            // output asked for, else at a check that finds its ports as the
            // one before did (more may come).
            if (f.complete && (f.whole || (atCheck && f.portsStayed) || !f.graph))
                return {onIt};

            if (f.complete)
                return {p};

            if (atCheck)
            {
                if (p.settled || p.reopens >= limits::audioOutputReopens)
                    return settle();

                return f.graph ? Step{p, A::connect} : reopenForOutputs (false);
            }

            if (f.graph && e == Event::graphChanged && f.retryDue)
                return {p, A::connect};

            return {p};
    }

    return {p};
}

void DeviceRecovery::countAtStart()
{
    // The device the toolkit opened counts as a return does, so that the
    // start-up line names the outputs it plays on.
    if (playing())
        playOnOwnOutputs();

    // The clients are followed from the start: the one the device plays
    // into may leave at once, and a stored choice that is missing may come.
    followServer();
    handle (Event::start);
}

void DeviceRecovery::start()
{
    startTimer (limits::audioRetryMs);
}

void DeviceRecovery::deviceChanged()
{
    handle (Event::deviceChanged);
}

void DeviceRecovery::timerCallback()
{
    check();
}

bool DeviceRecovery::check()
{
    // A choice made since the last change message was delivered is stored
    // by the host before the stored choice is read.
    manager.dispatchPendingMessages();
    announced = false;

    // A server's end the graph heard and has not told yet is acted on
    // before the graph is dropped: its device is closed before anything
    // joins a server again.
    if (serverToldGone())
        handle (Event::graphChanged);

    followServer();
    handle (Event::check);
    checkedAt = markOf (client());
    return announced;
}

void DeviceRecovery::handle (Event event)
{
    const auto stateBefore = phase.state;
    bool touched = false;
    std::optional<Happening> next = Happening{event};

    // An action's outcome is an event of its own; a few at most follow one another.
    for (int i = 0; next.has_value() && i < 6; ++i)
    {
        const auto happening = *next;
        const auto facts = observe (happening);
        const auto step = decide (phase, happening.event, facts);
        const auto from = phase;
        touched = touched || (step.action != Action::none && step.action != Action::sayRefused &&
                              step.action != Action::saySettled);
        phase = step.next;
        next = perform (step.action, happening, from);

        // A device counted after a loss or the start is a return (a choice
        // after "<< nenhum >>" is none): told after the action.
        if (counts (phase.state))
        {
            lastRan = Wanted{manager.getCurrentAudioDeviceType(), manager.getAudioDeviceSetup()};

            if (!counts (from.state) && from.state != State::stoppedByChoice)
                count();
        }
    }

    // The host hears of what it did not make itself.
    if (event != Event::deviceChanged && (phase.state != stateBefore || touched))
        manager.sendChangeMessage();
}

void DeviceRecovery::count()
{
    announced = true;

    if (onRecovered)
        onRecovered();
}

DeviceRecovery::Facts DeviceRecovery::observe (const Happening& happening)
{
    Facts f;
    linkedAtLook = -1;
    f.noneChosen = userChoseNoDevice();
    f.connection = happening.connection;
    f.triedAtCheck = happening.atCheck;

    auto* device = manager.getCurrentAudioDevice();
    f.open = device != nullptr;

    // The device is not asked once the graph heard its server end: it is
    // dead, and closed at once.
    if (!f.open || serverToldGone() || !device->isPlaying())
        return f;

    f.plays = true;
    const auto type = manager.getCurrentAudioDeviceType();
    const auto name = client();

    if (auto* typeObject = manager.getCurrentDeviceTypeObject())
        f.listed = lists (*typeObject, false, name);

    auto* clients = graphOf (type);
    f.graph = clients != nullptr;
    const auto now = markOf (name);

    if (joinedAt.client != name)
    {
        // The first look at this client.
        f.anotherClient = joinedAt.client.isNotEmpty();
        joinedAt = now;
    }

    if (clients != nullptr)
    {
        f.clientThere = clients->takesInput (name) && !device->getOutputChannelNames().isEmpty();
        f.leftSinceJoined = now.changes != joinedAt.changes;
        f.portsMoved = now.ports != joinedAt.ports;
        f.retryDue = triedAt.client != name || now.changes != triedAt.changes || now.ports != triedAt.ports ||
                     now.reorders != triedAt.reorders;
        f.portsStayed = happening.event == Event::check && portsStayed (now);
    }
    else
    {
        f.clientThere = !device->getOutputChannelNames().isEmpty();
    }

    juce::BigInteger toPlay;
    bool allLinked = true;

    if (clients != nullptr)
    {
        // One reading of the client's ports: they may come while it is looked at.
        const auto ports = clients->inputsOf (name);
        const auto links = linksToPlay (ports, f.portsStayed);

        for (const auto& link : links)
            toPlay.setBit (link.output);

        // The graph's own links judge a return: the device counts an output
        // active when it is linked to anything (a hand-made link elsewhere
        // too), and a port registered while it was being linked has no link.
        if (const auto there = clients->linksTo (name))
        {
            juce::BigInteger linked;

            for (const auto& link : links)
                if (std::find (there->begin(), there->end(), link) != there->end())
                    linked.setBit (link.output);

            allLinked = linked == toPlay;
            linkedAtLook = linked.countNumberOfSetBits();
        }

        f.fits = std::all_of (routes.ours.begin(), routes.ours.end(),
                              [&] (const ClientGraph::Link& link)
                              { return std::find (links.begin(), links.end(), link) != links.end(); });
        f.whole = std::all_of (routes.ports.begin(), routes.ports.end(),
                               [&] (const auto& route) { return ports.contains (route.second); }) &&
                  (int) routes.ports.size() == routes.chosen.countNumberOfSetBits();
    }
    else
    {
        toPlay = outputsToPlay();
        f.whole = askedOutputs().getHighestBit() < device->getOutputChannelNames().size();
    }

    const auto active = device->getActiveOutputChannels();
    f.toPlay = !toPlay.isZero();
    // Linked, and the server's cycle ran since: sound on them, never a line over silence.
    f.complete =
        f.toPlay && allLinked && (active & toPlay) == toPlay && (clients == nullptr || clients->carriesSound());
    f.anyOutput = !active.isZero();

    if (const auto choice = storedChoice())
    {
        f.onChoice = choice->type == type && choice->setup.outputDeviceName == name;

        if (!f.onChoice && happening.event == Event::check)
        {
            if (auto* theirs = graphOf (choice->type))
            {
                const auto& wanted = choice->setup.outputDeviceName;
                f.choiceCame = theirs->takesInput (wanted) && !markOf (wanted).sameClientAs (takenBackAt);
            }
        }
    }

    return f;
}

std::optional<DeviceRecovery::Happening> DeviceRecovery::perform (Action action, const Happening& happening,
                                                                  const Phase& before)
{
    const bool atCheck = happening.event == Event::check;

    switch (action)
    {
        case Action::none:
            return {};

        case Action::announceLoss:
            if (onLost)
                onLost();

            // Gone and back between two looks: the same event finds it back.
            if (atCheck || happening.event == Event::graphChanged)
                return happening;

            return {};

        case Action::connect:
            return Happening{Event::connected, connect (atCheck && portsStayed (markOf (client()))), atCheck};

        case Action::reopenOnClient:
        case Action::renewAndReopen:
            reopenOnClient (action == Action::renewAndReopen);
            return Happening{Event::opened};

        case Action::closeDead:
            closeDead (happening.event == Event::graphChanged);
            return {};

        case Action::reopenWanted:
            reopenWanted();
            return Happening{Event::opened};

        case Action::takeBack:
            takeBack();
            return Happening{Event::opened};

        case Action::sayRefused:
            juce::Logger::writeToLog ("KZR audio: " + deviceNamed (manager) +
                                      " ainda nao aceita conexoes; nova tentativa a cada " +
                                      juce::String (limits::audioRetryMs / 1000) + " s");
            return {};

        case Action::saySettled:
            juce::Logger::writeToLog ("KZR audio: saidas " + formatOutputs (outputsToPlay()) + " de " +
                                      deviceNamed (manager) + " sem conexao depois de " +
                                      juce::String (before.reopens) + " tentativas; tocando em " +
                                      formatOutputs (manager.getCurrentAudioDevice()->getActiveOutputChannels()));
            return {};
    }

    return {};
}

std::optional<int> DeviceRecovery::outputsLinked() const
{
    if (linkedAtLook < 0 || graphOf (manager.getCurrentAudioDeviceType()) == nullptr)
        return {};

    return linkedAtLook;
}

bool DeviceRecovery::playing() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isPlaying();
}

bool DeviceRecovery::serverToldGone() const
{
    return graph != nullptr && manager.getCurrentAudioDevice() != nullptr &&
           graphType == manager.getCurrentAudioDeviceType() && graph->serverGone();
}

bool DeviceRecovery::silenced() const
{
    return phase.state == State::waitingForClient || (phase.state == State::joining && phase.fromAway) ||
           serverToldGone();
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
    noteOpened (setup);

    juce::Logger::writeToLog ("KZR audio: saidas escolhidas " + formatOutputs (askedOutputs()) + " ausentes em " +
                              deviceNamed (manager) + "; tocando em " + formatOutputs (own));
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

std::vector<DeviceRecovery::Wanted> DeviceRecovery::wantedSetups() const
{
    std::vector<Wanted> wanted;

    if (auto choice = storedChoice())
        wanted.push_back (std::move (*choice));

    if (lastRan.has_value() && (wanted.empty() || !sameDevice (wanted.front(), *lastRan)))
        wanted.push_back (*lastRan);

    return wanted;
}

ClientGraph* DeviceRecovery::graphOf (const juce::String& type) const
{
    return graph != nullptr && graphType == type && !graph->serverGone() ? graph.get() : nullptr;
}

DeviceRecovery::Mark DeviceRecovery::markOf (const juce::String& name) const
{
    Mark mark;
    mark.client = name;

    if (graph != nullptr && !graph->serverGone())
    {
        mark.changes = graph->changesOf (name);
        mark.ports = graph->portChangesOf (name);
        mark.reorders = graph->reorders();
    }

    return mark;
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

void DeviceRecovery::retireGraph()
{
    // Its callback may be the one running now: it stays, and finds the
    // graph no more the recovery's.
    retired = std::move (graph);
    joinedAt = triedAt = takenBackAt = checkedAt = {};
}

bool DeviceRecovery::answersForAGoneServer() const
{
    // The device, on the server that runs now, lists no port of its client
    // while the graph still does: the graph's server went away untold
    // (PipeWire's JACK layer tells only through jack_on_shutdown, and keeps
    // answering the old ports).
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && graphType == manager.getCurrentAudioDeviceType() && device->isPlaying() &&
           device->getOutputChannelNames().isEmpty() && graph->takesInput (client());
}

void DeviceRecovery::followServer()
{
    retired.reset();

    // A graph whose server went away, however it was told, is dropped; one
    // is opened again when a server answers.
    if (graph != nullptr && (graph->serverGone() || !graphOfUse() || answersForAGoneServer()))
    {
        retireGraph();
        retired.reset();
    }

    // Not beside a device that stopped by itself: libjack 1.9 frees every
    // client of an ended server at the process's next open, under whoever
    // still holds one. Such a device is closed first.
    if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && !device->isPlaying())
        return;

    if (graph != nullptr || !openGraph)
        return;

    // The device's type, else the stored choice's, else the one that ran
    // last; one open a check at most (each joins the server).
    juce::StringArray types;

    if (manager.getCurrentAudioDevice() != nullptr)
        types.add (manager.getCurrentAudioDeviceType());

    for (const auto& wanted : wantedSetups())
        types.addIfNotAlreadyThere (wanted.type);

    for (const auto& type : types)
    {
        if ((graph = openGraph (type)) != nullptr)
        {
            graphType = type;
            joinedAt = triedAt = takenBackAt = checkedAt = {};
            graph->onChange = [this] { handle (Event::graphChanged); };
            return;
        }
    }
}

ClientGraph::Connection DeviceRecovery::connect (bool forGood)
{
    using C = ClientGraph::Connection;
    auto* clients = graphOf (manager.getCurrentAudioDeviceType());

    if (clients == nullptr)
        return C::impossible;

    const auto name = client();
    // Taken before the ports are read: a port registered meanwhile is a
    // change still to connect, never one counted as joined without a link.
    const auto before = markOf (name);
    const auto toPlay = linksToPlay (clients->inputsOf (name), forGood);
    auto result = C::impossible;

    if (!toPlay.empty())
    {
        // The type lists its client again (a scan made while the client was
        // away), so that the device is found there.
        if (auto* type = manager.getCurrentDeviceTypeObject(); type != nullptr && !lists (*type, false, name))
            type->scanForDevices();

        result = clients->connect (toPlay, name);
    }

    triedAt = joinedAt = before;

    // A refusal is asked again at the next event, and so is a client none
    // of whose chosen ports is there yet; ports that cannot be paired wait
    // for the next change of the client's ports.
    if (result == C::refused || result == C::serverGone || toPlay.empty())
        joinedAt.ports = -1;

    if (result != C::made && result != C::there)
        return result;

    // Those to play hold: the recovery's own links that are not among them
    // (a stand-in's once the chosen ports came, a pairing by place) go.
    for (const auto& link : routes.ours)
        if (std::find (toPlay.begin(), toPlay.end(), link) == toPlay.end())
            clients->disconnect (link, name);

    routes.ours = toPlay;
    return result;
}

std::vector<ClientGraph::Link> DeviceRecovery::linksToPlay (const juce::StringArray& ports, bool forGood)
{
    followRoutes (ports);
    std::vector<ClientGraph::Link> links;

    // A port that is a chosen output's own is never another's in its place.
    const auto ownOfAnother = [this] (int output, const juce::String& port)
    {
        return std::any_of (routes.ports.begin(), routes.ports.end(),
                            [&] (const auto& route) { return route.first != output && route.second == port; });
    };

    // Each chosen output to its own port; its own not there, the link made in
    // its place stays, and one is made in its place (the client's port in the
    // same place of the server's list) only once the client's ports stay as
    // they are, never while they come.
    for (int bit = routes.chosen.findNextSetBit (0); bit >= 0; bit = routes.chosen.findNextSetBit (bit + 1))
    {
        if (const auto own = routes.ports.find (bit); own != routes.ports.end() && ports.contains (own->second))
        {
            links.push_back ({bit, own->second});
            continue;
        }

        const auto made = std::find_if (routes.ours.begin(), routes.ours.end(),
                                        [&] (const ClientGraph::Link& link)
                                        { return link.output == bit && !ownOfAnother (bit, link.port); });

        if (made != routes.ours.end())
            links.push_back (*made);
        else if (forGood && bit < ports.size() && !ownOfAnother (bit, ports[bit]))
            links.push_back ({bit, ports[bit]});
    }

    // None of the chosen outputs has a port: what plays in their place stays.
    // Once the client's ports stay as they are, it plays on its own first
    // two, as a fresh choice would.
    if (!links.empty() || !routes.ours.empty())
        return links.empty() ? routes.ours : links;

    if (!forGood)
        return links;

    auto outputs = within (routes.chosen, ports.size());

    if (outputs.isZero())
        outputs.setRange (0, juce::jmin (ports.size(), limits::audioOutputChannels), true);

    for (int bit = outputs.findNextSetBit (0); bit >= 0; bit = outputs.findNextSetBit (bit + 1))
        links.push_back ({bit, ports[bit]});

    return links;
}

void DeviceRecovery::followRoutes (const juce::StringArray& ports)
{
    const auto type = manager.getCurrentAudioDeviceType();
    const auto name = client();
    const auto chosen = askedOutputs();

    if (!routes.isFor (type, name, chosen))
    {
        routes = {};
        routes.type = type;
        routes.client = name;
        routes.chosen = chosen;
    }

    // Before the device played on them, a chosen output's port is the one in
    // its place in the server's list, as the device pairs them at its open.
    for (int bit = chosen.findNextSetBit (0); bit >= 0 && bit < ports.size(); bit = chosen.findNextSetBit (bit + 1))
    {
        const bool named = std::any_of (routes.ports.begin(), routes.ports.end(),
                                        [&] (const auto& route) { return route.second == ports[bit]; });

        if (routes.ports.count (bit) == 0 && !named)
            routes.ports[bit] = ports[bit];
    }

    // A port that went took its links with it.
    auto& ours = routes.ours;
    ours.erase (std::remove_if (ours.begin(), ours.end(),
                                [&] (const ClientGraph::Link& link) { return !ports.contains (link.port); }),
                ours.end());
}

void DeviceRecovery::noteOpened (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // The links of the device before are gone with it; the new one's are looked at anew.
    routes.ours.clear();
    triedAt = {};
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr || !device->isOpen())
        return;

    const auto ports = device->getOutputChannelNames();
    followRoutes (ports);
    auto opened = setup.outputChannels;

    if (setup.useDefaultOutputChannels)
    {
        opened.clear();
        opened.setRange (0, limits::audioOutputChannels, true);
    }

    for (int bit = opened.findNextSetBit (0); bit >= 0 && bit < ports.size(); bit = opened.findNextSetBit (bit + 1))
        routes.ours.push_back ({bit, ports[bit]});
}

bool DeviceRecovery::portsStayed (const Mark& now) const
{
    return now.ports >= 0 && now.sameClientAs (checkedAt) && now.ports == checkedAt.ports;
}

void DeviceRecovery::closeDead (bool inGraphNotice)
{
    // The graph of the device's server goes with it, its server ended whether
    // or not it heard: libjack 1.9 frees every client of an ended server at
    // the process's next open (a scan, a graph), and a close after that would
    // reach freed memory.
    const bool itsServer = graph != nullptr && graphType == manager.getCurrentAudioDeviceType();

    if (itsServer)
        graph->serverEnded();

    closeWithGraph (itsServer, inGraphNotice);
}

void DeviceRecovery::closeWithGraph (bool dropGraph, bool inGraphNotice)
{
    if (dropGraph)
    {
        retireGraph();

        if (!inGraphNotice)
            retired.reset();
    }

    // Its links went with it.
    routes.ours.clear();
    manager.closeAudioDevice();
    manager.sendChangeMessage();
}

void DeviceRecovery::reopenWanted()
{
    if (manager.getCurrentAudioDevice() != nullptr)
        closeDead (false);

    for (const auto& wanted : wantedSetups())
        if (reopen (wanted))
            return;

    // Nothing has played since start: whatever appears is taken, as at start.
    // After a loss the lost device is waited for: a stand-in could hold the
    // card its server needs to come back.
    if (!lastRan.has_value())
        openDefaultDevices();
}

void DeviceRecovery::reopenOnClient (bool renewGraph)
{
    // A device links its outputs as it opens. The set-up
    // wanted for this device, else the one it plays, on its default outputs.
    std::optional<Wanted> again;

    for (auto& wanted : wantedSetups())
    {
        if (wanted.type == manager.getCurrentAudioDeviceType() && wanted.setup.outputDeviceName == client())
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
        return;

    // A graph whose connections keep failing may answer for a server that
    // is gone: a new one is opened at the next check.
    if (renewGraph)
        retireGraph();

    manager.closeAudioDevice();
    manager.sendChangeMessage();
    apply (*again);
}

void DeviceRecovery::takeBack()
{
    const auto choice = storedChoice();

    if (!choice.has_value())
        return;

    // Once for each arrival: a choice that fails to open is not asked at every check.
    takenBackAt = markOf (choice->setup.outputDeviceName);

    if (isListed (*choice))
        apply (*choice);
}

bool DeviceRecovery::isListed (const Wanted& wanted)
{
    auto* type = findType (manager, wanted.type);

    if (type == nullptr)
        return false;

    // Where the server's graph is followed it tells whether the client is
    // there: no scan (each one joins the server) while it is not.
    if (auto* clients = graphOf (wanted.type);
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

    // The client as it is now: a departure after the open is a new count.
    if (graphOf (wanted.type) != nullptr)
        joinedAt = markOf (wanted.setup.outputDeviceName);

    manager.setAudioDeviceSetup (wanted.setup, false);
    noteOpened (wanted.setup);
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

} // namespace kzr
