#pragma once

#include "shell/ClientGraph.h"
#include "shell/DeviceRecovery.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kzr::test
{
// A device type "Fake" whose output devices the test adds and takes away, as
// a sound card that is unplugged or a sound server that dies would. Its
// devices never call back; they only say whether they play.
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
    class Device;

public:
    // What the test and the type share: the device type is owned by the device manager.
    //
    // The server it stands for keeps connections as JACK does: a pair of full
    // port names ("client:port"), from an output to an input. The devices'
    // own ports are "program:out_1" and on, one per input of their client
    // when they are made; a device's client is the output of its name, whose
    // input ports are listed in the server's order.
    struct World
    {
        using Link = std::pair<juce::String, juce::String>;

        juce::StringArray outputs;
        // As ALSA's type: each type object lists the outputs of its first scan only.
        bool scansOnce = false;
        std::vector<Device*> openDevices;
        FakeAudioDeviceType* type = nullptr;

        std::set<Link> links;
        // Connections the devices did not hear of: they play none there.
        std::set<Link> unheard;

        static juce::String ourPort (int output) { return "program:out_" + juce::String (output + 1); }

        // The device manager hears that a device's connections (or the list) changed.
        void tell()
        {
            if (type != nullptr)
                type->listChanged();
        }

        // The device leaves the list, and the device manager hears of it.
        void unplug (const juce::String& name)
        {
            outputs.removeString (name);
            tell();
        }

        // Its server goes away, as a JACK server does: the device stops by
        // itself and can never open again, the next scan no longer finds the
        // name, and nobody is told.
        void serverDies (const juce::String& name)
        {
            outputs.removeString (name);

            for (auto* device : openDevices)
                if (device->getName() == name)
                    device->dies();
        }

        // The server is back: a scan finds the name again; nobody is told.
        void serverReturns (const juce::String& name) { outputs.addIfNotAlreadyThere (name); }

        // The next opens of a device make their connections without the
        // device hearing of them, as a JACK client whose connections do not
        // show yet.
        int opensWithoutOutputs = 0;

        // The open device's connections to its client show (made again as
        // it made them, where gone), or are taken away (a patchbay), while
        // it plays on, and the device manager hears of it.
        void outputsShow (const juce::String& name, bool show = true)
        {
            for (auto* device : openDevices)
                if (device->getName() == name)
                    show ? device->connectAsOpened (false) : device->disconnectFromClient();

            tell();
        }

        // Devices made so far (open or not); a reopen makes a new one.
        int devicesMade = 0;

        // Input ports of every client, as a JACK server's playback ports
        // ("playback_1" and on); a server that comes back with fewer ports
        // is a new count here.
        int channels = 2;
        // Clients whose input ports are listed apart (registered one by one,
        // or in another order), and how often a port of a client came or went.
        std::map<juce::String, juce::StringArray> clientPorts;
        std::map<juce::String, int> portChanges;

        // A client's input ports, by their own names, in the server's order.
        juce::StringArray portsOf (const juce::String& name) const
        {
            if (const auto found = clientPorts.find (name); found != clientPorts.end())
                return found->second;

            return playbackPorts (channels);
        }

        static juce::StringArray playbackPorts (int count)
        {
            juce::StringArray ports;

            for (int i = 1; i <= count; ++i)
                ports.add ("playback_" + juce::String (i));

            return ports;
        }

        // The client's ports become "playback_1" to "playback_N" (registered
        // or unregistered, as JACK allows after it became active); nobody is
        // told (the graph hears of it).
        void portsRegistered (const juce::String& name, int ports)
        {
            portChanges[name] += std::abs (ports - portsOf (name).size());
            clientPorts[name] = playbackPorts (ports);
            dropLinksOfGonePorts (name);
        }

        // One input port of the client is unregistered while the client
        // stays: its connections go, and the devices hear of that; the graph
        // hears of the port (graphChanged).
        void portUnregistered (const juce::String& name, const juce::String& port)
        {
            auto ports = portsOf (name);
            ports.removeString (port);
            clientPorts[name] = ports;
            ++portChanges[name];
            dropLinksOfGonePorts (name);
            tell();
        }

        // A port registered while the client stays, in the place given in
        // the server's list, else after the others (jack2 lists ports by slot:
        // one registered again can come after its siblings); nobody is told.
        void portRegistered (const juce::String& name, const juce::String& port, int place = -1)
        {
            auto ports = portsOf (name);
            ports.insert (place, port);
            clientPorts[name] = ports;
            ++portChanges[name];
        }

        // One input port of the client is unregistered and registered again
        // in its place while the client stays: its connection goes, and the
        // device hears of that; the graph hears of the port.
        void portRegisteredAgain (const juce::String& name, int index)
        {
            const auto port = portsOf (name)[index];
            portUnregistered (name, port);
            portRegistered (name, port, index);
        }

        // As JACK's type: the names of the last scan, not those of now.
        bool listsLastScan = false;
        int scans = 0;

        // Names whose client left the running server (an interface bridged
        // in as a JACK client): a device of that name plays on, into no
        // output, and a scan no longer lists it. When its connections were
        // there to lose, the device tells its type, as JUCE's JACK device
        // does; otherwise nobody is told.
        juce::StringArray departed;

        void destinationLeaves (const juce::String& name)
        {
            departed.addIfNotAlreadyThere (name);
            ++clientChanges[name];

            if (dropLinksOfGonePorts (name))
                tell();
        }

        // A client of that name is back; nobody is told (the graph hears of
        // it, and tells when graphChanged says so).
        void destinationReturns (const juce::String& name)
        {
            departed.removeString (name);
            ++clientChanges[name];
        }

        // The client's input ports as the server lists them now: none while it is away.
        juce::StringArray portsThere (const juce::String& name) const
        {
            return departed.contains (name) || !outputs.contains (name) ? juce::StringArray() : portsOf (name);
        }

        // The server's graph, as ClientGraph sees it: how often each client
        // came or went, the clients that do not take connections yet (listed,
        // not active), whether a graph can be opened, the graph open now.
        std::map<juce::String, int> clientChanges;
        juce::StringArray inactive;
        bool graphServerRuns = true;
        int graphsOpened = 0;
        int connectAttempts = 0;
        int connectionsMadeAgain = 0;
        // The next connections made through the graph are not heard of by
        // the device, as the toolkit's JACK device that reads its connections
        // before the server's graph holds them: it plays none there.
        int noticesMissed = 0;
        int reorders = 0;
        ClientGraph* graph = nullptr;
        bool graphGone = false;

        // Joins of the server (a scan, a device made, a graph opened) while a
        // client of an ended server is still held: a dead device open, or a
        // graph that heard its server end. libjack 1.9 frees every such
        // client at the process's next open, under whoever holds it.
        int joinsBesideEndedClients = 0;
        bool endedClientHeld() const;
        void joins()
        {
            if (endedClientHeld())
                ++joinsBesideEndedClients;
        }

        void clientClosed() {}

        // The graph tells of its changes, as its server's notification does.
        void graphChanged()
        {
            if (graph != nullptr && graph->onChange)
                graph->onChange();
        }

        // Runs once, right after the graph next read a client's ports: the
        // server's list can change between two readings of one look.
        std::function<void()> afterPortsRead;

        // The server reorders its graph (a client became active) and tells.
        void graphReordered()
        {
            ++reorders;
            graphChanged();
        }

        // The server restarts: the open graph is of no more use.
        void graphServerRestarts() { graphGone = true; }

        // The graph's client is dead without being told (PipeWire's JACK
        // layer calls only the plain shutdown callback): it still answers
        // the old clients and ports, and every connection through it fails.
        bool graphStale = false;
        std::map<juce::String, int> frozenChanges, frozenPortChanges;

        void graphGoesStale()
        {
            graphStale = true;
            frozenChanges = clientChanges;
            frozenPortChanges = portChanges;
        }

        // The open device's outputs given are connected by hand to a port of
        // another client too (a recorder, a monitor), the others not; the
        // device manager hears of it.
        void connectElsewhere (const juce::String& name, int outputMask)
        {
            for (auto* device : openDevices)
            {
                if (device->getName() != name)
                    continue;

                for (int output = 0; output < device->ownPorts(); ++output)
                {
                    const Link link{ourPort (output), "recorder:in_" + juce::String (output + 1)};

                    if ((outputMask >> output) & 1)
                        links.insert (link);
                    else
                        disconnect (link);
                }
            }

            tell();
        }

        // The outputs of the open device of that name connected elsewhere; -1 when none is open.
        int connectedElsewhere (const juce::String& name) const
        {
            for (auto* device : openDevices)
                if (device->getName() == name)
                    return device->connectedTo (false).toInteger();

            return -1;
        }

        // The program's connections to the client, sorted, as the end-to-end
        // scripts write them: "out_1>playback_1 out_2>playback_2".
        juce::String linksTo (const juce::String& name) const
        {
            juce::StringArray words;

            for (const auto& [from, to] : links)
                if (from.startsWith ("program:") && to.upToFirstOccurrenceOf (":", false, false) == name)
                    words.add (from.fromFirstOccurrenceOf (":", false, false) + ">" +
                               to.fromFirstOccurrenceOf (":", false, false));

            words.sortNatural();
            return words.joinIntoString (" ");
        }

        // Makes the links given from the outputs of the open device of that
        // name to its client's ports, as a graph does: the device hears of it
        // and tells its type.
        ClientGraph::Connection connectToClient (const std::vector<ClientGraph::Link>& wanted, const juce::String& name,
                                                 bool again = false)
        {
            ++connectAttempts;

            if (graphStale)
                return ClientGraph::Connection::refused;

            if (departed.contains (name) || !outputs.contains (name) || wanted.empty())
                return ClientGraph::Connection::impossible;

            if (inactive.contains (name))
                return ClientGraph::Connection::refused;

            for (auto* device : openDevices)
            {
                if (device->getName() != name)
                    continue;

                // Those both sides have: the client's ports, the program's own.
                const auto ports = portsOf (name);
                std::vector<Link> pairs;

                for (const auto& link : wanted)
                    if (ports.contains (link.port) && link.output < device->ownPorts())
                        pairs.push_back ({ourPort (link.output), name + ":" + link.port});

                return connectPairs (pairs, again);
            }

            return ClientGraph::Connection::impossible;
        }

        // Makes the connections given (made again: taken away first), each
        // unheard while notices are missed; the device manager hears of it.
        ClientGraph::Connection connectPairs (const std::vector<Link>& pairs, bool again)
        {
            if (pairs.empty())
                return ClientGraph::Connection::impossible;

            if (!again &&
                std::all_of (pairs.begin(), pairs.end(), [&] (const Link& link) { return links.count (link) > 0; }))
                return ClientGraph::Connection::there;

            const bool missed = noticesMissed > 0;
            noticesMissed = juce::jmax (0, noticesMissed - 1);
            connectionsMadeAgain += again ? 1 : 0;

            for (const auto& link : pairs)
            {
                if (again)
                    disconnect (link);

                if (links.insert (link).second && missed)
                    unheard.insert (link);
            }

            tell();
            return ClientGraph::Connection::made;
        }

        // Takes a connection away; true when it was there.
        bool disconnect (const Link& link)
        {
            unheard.erase (link);
            return links.erase (link) > 0;
        }

        juce::StringArray listed() const
        {
            auto names = outputs;
            for (const auto& name : departed)
                names.removeString (name);
            return names;
        }

        // Only the outputs given of the open device stay connected to its
        // client (the others taken away, those given made again as it made
        // them), and the device manager hears of it.
        void connectOnly (const juce::String& name, int outputMask)
        {
            for (auto* device : openDevices)
                if (device->getName() == name)
                    device->keepOutputs (juce::BigInteger (outputMask));

            tell();
        }

    private:
        // Connections to ports of the client that are not there go, as the
        // server takes them away; true when some went.
        bool dropLinksOfGonePorts (const juce::String& name)
        {
            const auto there = portsThere (name);
            bool dropped = false;

            for (auto link = links.begin(); link != links.end();)
            {
                const auto& to = link->second;

                if (to.upToFirstOccurrenceOf (":", false, false) == name &&
                    !there.contains (to.fromFirstOccurrenceOf (":", false, false)))
                {
                    unheard.erase (*link);
                    link = links.erase (link);
                    dropped = true;
                }
                else
                {
                    ++link;
                }
            }

            return dropped;
        }
    };

    explicit FakeAudioDeviceType (std::shared_ptr<World> sharedWorld, const juce::String& name = "Fake")
        : juce::AudioIODeviceType (name)
        , world (std::move (sharedWorld))
    {
        world->type = this;
    }

    ~FakeAudioDeviceType() override
    {
        if (world->type == this)
            world->type = nullptr;
    }

    void scanForDevices() override
    {
        if (!hasScanned || world->listsLastScan)
            scanned = world->listed();
        hasScanned = true;
        ++world->scans;
        world->joins();
    }
    juce::StringArray getDeviceNames (bool wantInputs) const override
    {
        if (wantInputs)
            return {};

        return world->scansOnce || world->listsLastScan ? scanned : world->listed();
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : getDeviceNames (false).indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        world->joins();
        return world->outputs.contains (outputName) ? new Device (outputName, getTypeName(), world) : nullptr;
    }

    void listChanged() { callDeviceChangeListeners(); }

private:
    class Device : public juce::AudioIODevice
    {
    public:
        // As the toolkit's JACK device: a port of its own for each input of
        // the client when it is made.
        Device (const juce::String& deviceName, const juce::String& deviceType, std::shared_ptr<World> sharedWorld)
            : juce::AudioIODevice (deviceName, deviceType)
            , world (std::move (sharedWorld))
            , own (world->portsThere (deviceName).size())
        {
            world->openDevices.push_back (this);
            ++world->devicesMade;
        }

        ~Device() override
        {
            close();
            auto& open = world->openDevices;
            open.erase (std::remove (open.begin(), open.end(), this), open.end());
            world->clientClosed();
        }

        juce::StringArray getOutputChannelNames() override { return world->portsThere (getName()); }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
        juce::Array<int> getAvailableBufferSizes() override { return {256}; }
        int getDefaultBufferSize() override { return 256; }

        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
        {
            if (dead)
                return "server gone";

            // Opened again: its client was deactivated, every connection of its ports gone.
            disconnectAll();
            requestedOutputs = outputs;
            requestedOutputs.setRange (own, juce::jmax (0, requestedOutputs.getHighestBit() + 1 - own), false);
            const bool notShowing = world->opensWithoutOutputs > 0;
            world->opensWithoutOutputs -= notShowing ? 1 : 0;

            connectAsOpened (notShowing);

            opened = true;
            return {};
        }

        // As the toolkit's open(): each output asked for to the client's
        // input in its place in the server's list. A client that does not
        // take connections yet refuses them.
        void connectAsOpened (bool unheard)
        {
            if (world->inactive.contains (getName()))
                return;

            const auto ports = world->portsThere (getName());

            for (int bit = requestedOutputs.findNextSetBit (0); bit >= 0 && bit < ports.size();
                 bit = requestedOutputs.findNextSetBit (bit + 1))
            {
                const World::Link link{World::ourPort (bit), getName() + ":" + ports[bit]};
                world->links.insert (link);

                if (unheard)
                    world->unheard.insert (link);
                else
                    world->unheard.erase (link);
            }
        }

        void disconnectFromClient()
        {
            for (int output = 0; output < own; ++output)
                for (const auto& link : linksOf (output))
                    if (toClient (link))
                        world->disconnect (link);
        }

        void keepOutputs (const juce::BigInteger& mask)
        {
            disconnectFromClient();
            const auto asked = requestedOutputs;
            requestedOutputs &= mask;
            connectAsOpened (false);
            requestedOutputs = asked;
        }

        int ownPorts() const { return own; }

        // The outputs connected to the client (or to anything else).
        juce::BigInteger connectedTo (bool itsClient) const
        {
            juce::BigInteger outputs;

            for (int output = 0; output < own; ++output)
                for (const auto& link : linksOf (output))
                    if (toClient (link) == itsClient)
                        outputs.setBit (output);

            return outputs;
        }

        void close() override
        {
            stop();
            disconnectAll();
            opened = false;
        }

        void dies()
        {
            dead = true;
            close();
        }

        bool isOpen() override { return opened; }
        bool isDead() const { return dead; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (!opened || newCallback == nullptr)
                return;

            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }

        void stop() override
        {
            if (auto* old = std::exchange (callback, nullptr))
                old->audioDeviceStopped();
        }

        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 256; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        // As JUCE's JACK device: an output is active while it is connected to
        // anything, as far as the device heard.
        juce::BigInteger getActiveOutputChannels() const override
        {
            juce::BigInteger active;

            for (int output = 0; output < own; ++output)
                for (const auto& link : linksOf (output))
                    if (world->unheard.count (link) == 0)
                        active.setBit (output);

            return active;
        }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        std::vector<World::Link> linksOf (int output) const
        {
            std::vector<World::Link> found;

            for (const auto& link : world->links)
                if (link.first == World::ourPort (output))
                    found.push_back (link);

            return found;
        }

        bool toClient (const World::Link& link) const
        {
            return link.second.upToFirstOccurrenceOf (":", false, false) == getName();
        }

        // Every connection of its ports goes (its client deactivated or closed).
        void disconnectAll()
        {
            for (int output = 0; output < own; ++output)
                for (const auto& link : linksOf (output))
                    world->disconnect (link);
        }

        std::shared_ptr<World> world;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger requestedOutputs;
        const int own;
        bool opened = false;
        bool dead = false;
    };

    std::shared_ptr<World> world;
    juce::StringArray scanned;
    bool hasScanned = false;
};

// The fake type's graph: its clients are the world's outputs.
class FakeClientGraph : public ClientGraph
{
public:
    explicit FakeClientGraph (std::shared_ptr<FakeAudioDeviceType::World> sharedWorld)
        : world (std::move (sharedWorld))
    {
        world->graph = this;
        world->graphGone = false;
        world->graphStale = false;
        ++world->graphsOpened;
    }

    ~FakeClientGraph() override
    {
        if (world->graph == this)
            world->graph = nullptr;

        world->clientClosed();
    }

    bool serverGone() const override { return world->graphGone; }
    void serverEnded() override { world->graphGone = true; }
    int changesOf (const juce::String& client) const override
    {
        const auto& counts = world->graphStale ? world->frozenChanges : world->clientChanges;
        const auto found = counts.find (client);
        return found != counts.end() ? found->second : 0;
    }
    int portChangesOf (const juce::String& client) const override
    {
        const auto& counts = world->graphStale ? world->frozenPortChanges : world->portChanges;
        const auto found = counts.find (client);
        return found != counts.end() ? found->second : 0;
    }
    int reorders() const override { return world->reorders; }
    // A stale graph answers the ports of its last moment: there.
    bool takesInput (const juce::String& client) const override
    {
        return world->graphStale || !world->portsThere (client).isEmpty();
    }
    juce::StringArray inputsOf (const juce::String& client) const override
    {
        const auto ports = world->graphStale ? world->portsOf (client) : world->portsThere (client);

        if (auto then = std::exchange (world->afterPortsRead, nullptr))
            then();

        return ports;
    }
    std::optional<std::vector<Link>> linksTo (const juce::String& client) const override
    {
        std::vector<Link> found;

        for (const auto& [from, to] : world->links)
            if (from.startsWith ("program:out_") && to.upToFirstOccurrenceOf (":", false, false) == client)
                found.push_back ({from.fromFirstOccurrenceOf ("program:out_", false, false).getIntValue() - 1,
                                  to.fromFirstOccurrenceOf (":", false, false)});

        return found;
    }
    Connection connect (const std::vector<Link>& links, const juce::String& client) override
    {
        return world->connectToClient (links, client);
    }
    void disconnect (const Link& link, const juce::String& client) override
    {
        if (!world->graphStale &&
            world->disconnect ({FakeAudioDeviceType::World::ourPort (link.output), client + ":" + link.port}))
            world->tell();
    }

    // Opens graphs of the fake type named as given while the world's server runs.
    static DeviceRecovery::GraphOpener opener (std::shared_ptr<FakeAudioDeviceType::World> world,
                                               const juce::String& typeName = "Fake")
    {
        return [world, typeName] (const juce::String& type) -> std::unique_ptr<ClientGraph>
        {
            if (type != typeName)
                return nullptr;

            world->joins();

            if (!world->graphServerRuns)
                return nullptr;

            return std::make_unique<FakeClientGraph> (world);
        };
    }

private:
    std::shared_ptr<FakeAudioDeviceType::World> world;
};

inline bool FakeAudioDeviceType::World::endedClientHeld() const
{
    return (graph != nullptr && graphGone) ||
           std::any_of (openDevices.begin(), openDevices.end(), [] (const Device* device) { return device->isDead(); });
}
} // namespace kzr::test
