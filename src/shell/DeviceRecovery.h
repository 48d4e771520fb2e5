#pragma once

#include "shell/ClientGraph.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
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
// while no device is open). A device that has none of the outputs its set-up
// chose (a JACK server back with fewer ports) plays on its own first two, as
// a fresh choice would, and says so; the choice stays for a device that has
// them. A device counts as back only with the outputs it plays on (a JACK
// client's connections may not show yet): until then it is no return, and the
// next check opens it again, a few times at most; then it counts with what it
// has, and says so, though never as a return without any output. The device
// that plays at start counts the same way. Every return of a device after a
// loss is announced once, whoever opened it again.
// A device that plays into a client of a running server (a JACK client that
// stands for an interface) is lost while that client is gone, and also when
// it left and came back between two looks: it plays on into nothing and is
// waited for without a reopen or a scan. Where the server's graph can be
// followed (ClientGraph: JACK), the departure is heard as it happens, and a
// client of that name back is connected to the device's outputs without
// closing it, so connections made by hand elsewhere stay; a client that does
// not take connections yet is asked again at every check. Elsewhere, or when
// the graph cannot connect them, the device is opened on the client again,
// once. A stand-in that plays while the stored choice is such a client (the
// toolkit's fallback at start, or after a rescan) gives way to the choice
// once it comes. Message thread.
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

    // `storedState` gives "audioDeviceState" as the host last read or stored
    // it: the user's own choice.
    DeviceRecovery (juce::AudioDeviceManager& manager, std::function<juce::String()> storedState,
                    GraphOpener graphs = {});
    ~DeviceRecovery() override;

    // At start-up, once the device is opened: one without any of its chosen
    // outputs plays on its own; the device that plays is announced
    // (onRecovered) once it has its outputs, as a return is; none playing is
    // waited for as after a loss.
    void countAtStart();
    // Starts the 2 s checks.
    void start();
    // Remembers the set-up now playing, if any: the host calls it after every
    // device change, so a choice is what a later loss brings back. A device
    // playing again after a loss is announced here when another path opened it.
    void rememberPlaying();
    // Stops the checks and closes the graph.
    void stop();
    bool isRunning() const { return isTimerRunning(); }

    // One check, as the timer makes it: first lets the device manager's
    // pending change reach its listeners (a choice made just now is stored
    // before it is read); drops the graph of a server that went away and
    // opens one for a device of its type; connects a device to its client
    // that came back, or asks a client that refused again; remembers the
    // set-up of a playing device and moves a stand-in to the stored choice
    // that came; otherwise closes a dead device (the second time it finds it)
    // or one back without its outputs (until it was opened again a few
    // times: then it counts with the outputs it has), and tries the wanted
    // set-ups in turn. True when the check made a device count as back.
    bool check();

    // The open device has none of the outputs its set-up chose and plays on
    // its own instead: not the user's choice, whatever the toolkit's state
    // says of it.
    bool playsInPlaceOfChosenOutputs() const;

    // Asks the playing device whether the client it plays into is still
    // there (it lists its outputs only while it is), and the graph whether
    // it left since (and maybe came back). Gone, the device counts as lost,
    // once per departure (onLost), until its outputs are connected to a
    // client of that name again. The host asks at every change it hears, the
    // checks at every check, the graph at every change of its clients.
    void lookForDestination();
    // The device plays into a client that left and is not connected to it
    // again yet, as last looked.
    bool destinationGone() const { return destinationMissing || awaitedDestination.isNotEmpty(); }

    // Once for every departure of the client a playing device plays into,
    // before anything else is done about it.
    std::function<void()> onLost;

    // Once for the device that plays at start and for every return of a
    // device after a loss (or after a start with none, or to the stored
    // choice from a stand-in), whoever opened or connected it: a
    // retry here (before the device manager's change message goes out), a
    // change the host heard, or the next check.
    std::function<void()> onRecovered;

    // "1+2" for the first two outputs, "nenhuma" for none.
    static juce::String formatOutputs (const juce::BigInteger& outputs);

    // The set-up a saved state names, read as the toolkit restores it; none
    // when the state is not a set-up or names no device or no channel.
    static std::optional<Wanted> fromState (const juce::XmlElement& state);

private:
    void timerCallback() override;
    bool playing() const;
    // The outputs the set-up wanted for the open device asks for (the first
    // two when none names it), and those it plays on: the asked ones it has,
    // else its own first two.
    juce::BigInteger askedOutputs() const;
    juce::BigInteger outputsToPlay() const;
    bool hasWantedOutputs() const;
    // A device just opened with none of its chosen outputs takes its own.
    void playOnOwnOutputs();
    void count();
    bool countWithTheOutputsThere();
    bool userChoseNoDevice() const;
    // The stored choice, then the set-up that ran last when it is another device.
    std::vector<Wanted> wantedSetups() const;
    // Scans the wanted type and applies the set-up when the type lists its devices.
    bool reopen (const Wanted& wanted);
    bool isListed (const Wanted& wanted);
    bool apply (const Wanted& wanted);
    // Connects the device to the client that came back, else opens it on it again.
    bool reconnect();
    // Connects the device's outputs to the client it plays into through the
    // graph (atCheck: also when that client refused since it came); false
    // when the graph cannot: no graph, a port missing, or (atCheck) every
    // connection there while the device does not show them.
    bool joinDestination (bool atCheck);
    // The graph of the type given, opened at most once a check when allowed.
    ClientGraph* graphFor (const juce::String& type, bool mayOpen);
    void follow();
    bool leftSinceFollowed (const juce::String& client);
    void noteFollowed (const juce::String& type, const juce::String& client);
    // A stand-in plays while the stored choice is a client that came: it
    // moves there, once for each arrival.
    bool takeBackChoice();
    std::optional<Wanted> storedChoice() const;
    // The graph serves the device that plays or one that is wanted.
    bool graphOfUse() const;
    bool openDefaultDevices();
    bool recovered();

    juce::AudioDeviceManager& manager;
    std::function<juce::String()> storedState;
    std::optional<Wanted> lastRan;
    int checksSinceStop = 0;   // checks that found a device present but stopped
    int reopensForOutputs = 0; // a device back without its outputs opened again
    bool missing = false;      // no device has played on its outputs since a loss or the start
    bool destinationMissing = false;
    juce::String awaitedDestination; // the device whose client left, until connected to it again
    bool everCounted = false;        // a device has counted since start (the start-up line is out)
    bool settledLogged = false;      // the device back without outputs was said to settle so

    GraphOpener openGraph;
    std::unique_ptr<ClientGraph> graph;
    juce::String graphType;
    int graphGeneration = 0; // graphs opened so far
    bool graphTried = false; // in this check

    // The client the device was last connected to, as the graph counted it.
    struct Followed
    {
        juce::String client;
        int generation = -1;
        int changes = 0;
    };
    Followed followed;
    // The client's count and the graph's reorders when it last refused its connections.
    int refusedAt = -1;
    int refusedAtReorder = -1;
    bool refusalLogged = false;
    Followed takenBack; // the stored choice's client when it was last taken back

    JUCE_DECLARE_NON_COPYABLE (DeviceRecovery)
};
} // namespace kzr
