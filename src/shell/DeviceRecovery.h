#pragma once

#include "shell/ClientGraph.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kzr
{
// Brings the sound back by itself after the audio device, its server or the
// client it plays into went away. One state machine: every event (the 2 s
// check, a change the host heard, a change the server's graph told) is read
// into Facts and goes through decide(), which gives the next state and the one
// action; the table is in docs/platform.md. Set-ups are applied as not chosen,
// so the toolkit's state, and with it "audioDeviceState", stays as it was;
// only the user's stored choice decides what is wanted. Message thread.
class DeviceRecovery : private juce::Timer
{
public:
    // A set-up and the device type it belongs to.
    struct Wanted
    {
        juce::String type;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
    };

    // Opens the graph of a device type's server; null for a type without one
    // or while its server is not running.
    using GraphOpener = std::function<std::unique_ptr<ClientGraph> (const juce::String& deviceType)>;

    enum class State
    {
        starting,         // the device opened at start not looked at yet
        playing,          // a device plays on its outputs: the stored choice, or any when none is stored
        standIn,          // a device plays on its outputs in place of the stored choice, which is absent
        joining,          // a device plays; its outputs are being connected (or it was opened again)
        waitingForClient, // the device plays into a client that left the running server
        waitingForServer, // no device plays: the wanted set-ups are tried at every check
        stoppedByChoice   // "<< nenhum >>" is the stored choice
    };

    enum class Event
    {
        start,         // the device opened at start
        check,         // the 2 s check
        deviceChanged, // the host heard a change of the device manager
        graphChanged,  // the graph told of a client, a port, a reorder or its server's end
        connected,     // a connection through the graph gave its result
        opened         // the recovery opened a device (or tried to)
    };

    // What an event found.
    struct Facts
    {
        bool noneChosen = false;      // the stored choice is "<< nenhum >>"
        bool open = false;            // a device object is open
        bool plays = false;           // it plays, and the graph did not hear its server end
        bool anotherClient = false;   // it plays into another client than the one it joined last
        bool clientThere = true;      // the client it plays into has input ports
        bool leftSinceJoined = false; // that client left (and maybe came back) since the device joined it
        bool portsMoved = false;      // that client's ports came or went since the device joined it
        bool retryDue = false;        // the client, its ports or the graph's order changed since the last try
        bool toPlay = true;           // some output has a port of the client to play into (with a graph: its own
                                      // port, or a port in its place once the client's ports stay as they are)
        bool complete = false;        // every output to play is connected (with a graph: each link to play is
                                      // there, and the device shows the output)
        bool anyOutput = false;       // some output is connected
        bool whole = true;            // the client has every output the set-up asks for (with a graph: its port)
        bool fits = true;             // every link the recovery made to the client is one to play
        bool portsStayed = false;     // at a check: the client and its ports are as the previous check found them
        bool onChoice = true;         // the device is the stored choice, or none is stored
        bool choiceCame = false;      // the stored choice, another device, is a client that came anew
        bool graph = false;           // a graph follows the device's server
        bool listed = true;           // the device's type, as last scanned, lists its client
        ClientGraph::Connection connection = ClientGraph::Connection::impossible; // Event::connected
        bool triedAtCheck = false;                                                // Event::connected
    };

    // A state and what the state counts.
    struct Phase
    {
        State state = State::starting;
        int reopens = 0;        // joining: reopens for outputs that did not show
        int refusals = 0;       // joining: checks at which the client refused its connections
        bool fromStart = false; // joining: the device opened at start (its start-up line is due even on none)
        bool fromAway = false;  // joining: a client that had left (silent until it is connected)
        bool settled = false;   // joining: the outputs were given up on, and that was said
    };

    enum class Action
    {
        none,
        announceLoss,   // onLost, and the host hears of it
        connect,        // the graph connects the outputs to play to the client (the type rescanned first when
                        // its list lacks the client)
        reopenOnClient, // the device closed and opened on its client again
        renewAndReopen, // the same, and the graph renewed: its connections kept failing
        closeDead,      // a dead device closed, and the graph of its server dropped
        reopenWanted,   // a dead device closed; the wanted set-ups tried in turn, else the defaults
        takeBack,       // the stored choice opened in place of the stand-in
        sayRefused,     // "... ainda nao aceita conexoes ..."
        saySettled      // "... sem conexao depois de N tentativas ..."
    };

    struct Step
    {
        Phase next;
        Action action = Action::none;
    };

    // The transition function. Entering playing or standIn from joining or
    // waitingForServer is a return: onRecovered, after the action.
    static Step decide (const Phase& phase, Event event, const Facts& facts);

    // `storedState` gives "audioDeviceState" as the host last read or stored
    // it: the user's own choice.
    DeviceRecovery (juce::AudioDeviceManager& manager, std::function<juce::String()> storedState,
                    GraphOpener graphs = {});
    ~DeviceRecovery() override;

    // At start-up, once the device is opened: one without any of its chosen
    // outputs plays on its own; the device that plays is announced
    // (onRecovered) once it has its outputs, as a return is.
    void countAtStart();
    // Starts the 2 s checks.
    void start();
    // The host heard a change of the device manager.
    void deviceChanged();
    // Stops the checks and closes the graph.
    void stop();
    bool isRunning() const { return isTimerRunning(); }

    // One check, as the timer makes it: lets the device manager's pending
    // change reach its listeners first (a choice made just now is stored
    // before it is read), follows the server's graph, then Event::check.
    // True when the check made a device count as back.
    bool check();

    State state() const { return phase.state; }

    // The open device has none of the outputs its set-up chose and plays on
    // its own instead: not the user's choice, whatever the toolkit's state
    // says of it.
    bool playsInPlaceOfChosenOutputs() const;

    // With a graph following the device's server: how many outputs to play
    // were linked to the device's client at the last look (the count of a
    // return); none without.
    std::optional<int> outputsLinked() const;

    // The device plays into nothing: its client left and is not connected
    // again yet, or the graph heard its server end (the device is then dead,
    // not asked, and closed at once).
    bool silenced() const;
    bool serverToldGone() const;

    // Once for every departure of the client a playing device plays into,
    // before anything else is done about it.
    std::function<void()> onLost;

    // Once for the device that plays at start and for every return of a
    // device after a loss (or after a start with none, or to the stored
    // choice from a stand-in), whoever opened or connected it.
    std::function<void()> onRecovered;

    // "1+2" for the first two outputs, "nenhuma" for none.
    static juce::String formatOutputs (const juce::BigInteger& outputs);

    // The set-up a saved state names, read as the toolkit restores it; none
    // when the state is not a set-up or names no device or no channel.
    static std::optional<Wanted> fromState (const juce::XmlElement& state);

private:
    // A client as the graph counted it.
    struct Mark
    {
        juce::String client;
        int changes = -1;
        int ports = -1;
        int reorders = -1;

        bool sameClientAs (const Mark& other) const { return client == other.client && changes == other.changes; }
    };

    // Which input port of the device's client each chosen output plays into,
    // by the port's name, and the links to that client the recovery made (or
    // the device made as it opened for the recovery): the only
    // links the recovery ever takes away.
    struct Routes
    {
        juce::String type, client;
        juce::BigInteger chosen;           // the outputs the ports are kept for
        std::map<int, juce::String> ports; // a chosen output and its port
        std::vector<ClientGraph::Link> ours;

        bool isFor (const juce::String& deviceType, const juce::String& name, const juce::BigInteger& outputs) const
        {
            return type == deviceType && client == name && chosen == outputs;
        }
    };

    void timerCallback() override;
    // An event and, for Event::connected, the connection's result.
    struct Happening
    {
        Event event;
        ClientGraph::Connection connection = ClientGraph::Connection::impossible;
        bool atCheck = false;
    };

    // Runs an event and the events its actions lead to.
    void handle (Event event);
    Facts observe (const Happening& happening);
    // Performs the action; what it leads to, if anything.
    std::optional<Happening> perform (Action action, const Happening& happening, const Phase& before);
    void count();
    bool counts (State state) const { return state == State::playing || state == State::standIn; }

    bool playing() const;
    juce::String client() const { return manager.getAudioDeviceSetup().outputDeviceName; }
    // The outputs the set-up wanted for the open device asks for (the first
    // two when none names it), and those it plays on: the asked ones it has,
    // else its own first two.
    juce::BigInteger askedOutputs() const;
    juce::BigInteger outputsToPlay() const;
    // To the device's client whose input ports are given: each chosen output
    // to its own port when it is there, else the link already made in its
    // place, else, only for good (forGood: a check that finds the client's
    // ports as the previous one did), the port in its place unless that is
    // another chosen output's own; none of them with a port, the links
    // already made in their place, else for good the client's first two.
    std::vector<ClientGraph::Link> linksToPlay (const juce::StringArray& ports, bool forGood);
    // The routes of the device's client and chosen outputs, ports that came
    // since named, links to ports that went forgotten.
    void followRoutes (const juce::StringArray& ports);
    // The recovery had the device opened on the set-up given: the
    // links its open() made, each output to the client's input in the same
    // place, are the recovery's own.
    void noteOpened (const juce::AudioDeviceManager::AudioDeviceSetup& setup);
    bool portsStayed (const Mark& now) const;
    // A device just opened with none of its chosen outputs takes its own.
    void playOnOwnOutputs();
    bool userChoseNoDevice() const;
    // The stored choice, then the set-up that ran last when it is another device.
    std::vector<Wanted> wantedSetups() const;
    std::optional<Wanted> storedChoice() const;
    // Scans the wanted type and applies the set-up when the type lists its devices.
    bool reopen (const Wanted& wanted);
    bool isListed (const Wanted& wanted);
    bool apply (const Wanted& wanted);
    bool openDefaultDevices();
    // A device that stopped by itself, or whose server the graph heard end:
    // closed, with the graph of its server (inside the graph's own notice,
    // moved aside: its client is closed already, the rest goes at the next
    // check).
    void closeDead (bool inGraphNotice);
    // The device closed, and the graph with it when asked (moved aside
    // inside the graph's own notice).
    void closeWithGraph (bool dropGraph, bool inGraphNotice);
    void reopenWanted();
    void reopenOnClient (bool renewGraph);
    void takeBack();
    ClientGraph::Connection connect (bool forGood);

    // The graph: dropped when its server went or nothing of its type is
    // wanted; opened (once a check) for the type that is.
    void followServer();
    ClientGraph* graphOf (const juce::String& type) const;
    bool graphOfUse() const;
    bool answersForAGoneServer() const;
    // Moves the graph aside, to be closed at the next check: it may be the
    // one whose callback runs now.
    void retireGraph();
    Mark markOf (const juce::String& client) const;

    juce::AudioDeviceManager& manager;
    std::function<juce::String()> storedState;
    std::optional<Wanted> lastRan; // the set-up that played last

    Phase phase;
    GraphOpener openGraph;
    std::unique_ptr<ClientGraph> graph, retired;
    juce::String graphType;
    Mark joinedAt;          // the device's client when the device last joined it (opened or connected)
    Mark triedAt;           // the device's client when its connection was last tried
    Mark takenBackAt;       // the stored choice's client when it was last taken back from a stand-in
    Mark checkedAt;         // the device's client at the last check
    Routes routes;          // the device's client's ports and the recovery's links to them
    bool announced = false; // the event being handled made a device count as back
    int linkedAtLook = -1;  // outputs to play linked to the client at the last look; -1 unknown

    JUCE_DECLARE_NON_COPYABLE (DeviceRecovery)
};
} // namespace kzr
