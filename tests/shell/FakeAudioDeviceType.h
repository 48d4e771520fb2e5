#pragma once

#include "shell/ClientGraph.h"
#include "shell/DeviceRecovery.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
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
    struct World
    {
        juce::StringArray outputs;
        // As ALSA's type: each type object lists the outputs of its first scan only.
        bool scansOnce = false;
        std::vector<Device*> openDevices;
        FakeAudioDeviceType* type = nullptr;

        // The device leaves the list, and the device manager hears of it.
        void unplug (const juce::String& name)
        {
            outputs.removeString (name);

            if (type != nullptr)
                type->listChanged();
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

        // The next opens of a device activate none of its outputs, as a JACK
        // client whose connections do not show yet.
        int opensWithoutOutputs = 0;

        // The open device's outputs become active, or stop being active, while
        // it plays on, and the device manager hears of it (a JACK device's
        // connections showing, or taken away in a patchbay).
        void outputsShow (const juce::String& name, bool show = true)
        {
            for (auto* device : openDevices)
                if (device->getName() == name)
                    device->showOutputs (show);

            if (type != nullptr)
                type->listChanged();
        }

        // Devices made so far (open or not); a reopen makes a new one.
        int devicesMade = 0;

        // Outputs of every device, as a JACK server's playback ports; a
        // server that comes back with fewer ports is a new count here.
        int channels = 2;
        // Clients whose input ports are counted apart (registered one by
        // one), and how often a port of a client came or went.
        std::map<juce::String, int> clientPorts;
        std::map<juce::String, int> portChanges;

        int portsOf (const juce::String& name) const
        {
            const auto found = clientPorts.find (name);
            return found != clientPorts.end() ? found->second : channels;
        }

        // The client registers (or unregisters) input ports, as JACK allows
        // after it became active; nobody is told (the graph hears of it).
        void portsRegistered (const juce::String& name, int ports)
        {
            portChanges[name] += std::abs (ports - portsOf (name));
            clientPorts[name] = ports;
        }

        // One input port of the client is unregistered and registered again
        // while the client stays: its connection goes, and the device hears
        // of that; the graph hears of the port.
        void portRegisteredAgain (const juce::String& name, int index)
        {
            portChanges[name] += 2;

            for (auto* device : openDevices)
                if (device->getName() == name)
                    device->dropConnection (index);

            if (type != nullptr)
                type->listChanged();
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
            bool connected = false;

            for (auto* device : openDevices)
            {
                if (device->getName() == name)
                {
                    connected = connected || !device->connectedToClient().isZero();
                    device->showOutputs (false);
                }
            }

            if (connected && type != nullptr)
                type->listChanged();
        }

        // A client of that name is back; nobody is told (the graph hears of
        // it, and tells when graphChanged says so).
        void destinationReturns (const juce::String& name)
        {
            departed.removeString (name);
            ++clientChanges[name];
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

        // The graph tells of its changes, as its server's notification does.
        void graphChanged()
        {
            if (graph != nullptr && graph->onChange)
                graph->onChange();
        }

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

        // The open device's outputs given are connected by hand to some
        // other port too (a recorder, a monitor); the device manager hears of it.
        void connectElsewhere (const juce::String& name, int outputMask)
        {
            for (auto* device : openDevices)
                if (device->getName() == name)
                    device->elsewhere = juce::BigInteger (outputMask);

            if (type != nullptr)
                type->listChanged();
        }

        // The outputs of the open device of that name connected to its client; -1 when none is open.
        int connectedToItsClient (const juce::String& name) const
        {
            for (auto* device : openDevices)
                if (device->getName() == name)
                    return device->connectedToClient().toInteger();

            return -1;
        }

        // The outputs of the open device of that name connected elsewhere; -1 when none is open.
        int connectedElsewhere (const juce::String& name) const
        {
            for (auto* device : openDevices)
                if (device->getName() == name)
                    return device->elsewhere.toInteger();

            return -1;
        }

        // Connects the outputs of the open device of that name to its client,
        // as a graph does: the device hears of it and tells its type.
        ClientGraph::Connection connectToClient (const juce::BigInteger& wanted, const juce::String& name,
                                                 bool again = false)
        {
            ++connectAttempts;

            if (graphStale)
                return ClientGraph::Connection::refused;

            if (departed.contains (name) || !outputs.contains (name) || wanted.isZero())
                return ClientGraph::Connection::impossible;

            if (inactive.contains (name))
                return ClientGraph::Connection::refused;

            for (auto* device : openDevices)
            {
                if (device->getName() != name)
                    continue;

                // Those both sides have: the client's ports, the program's own.
                auto pairs = wanted;
                pairs.setRange (juce::jmin (portsOf (name), device->ownPorts()), 1024, false);

                if (pairs.isZero())
                    return ClientGraph::Connection::impossible;

                if (again)
                {
                    ++connectionsMadeAgain;
                    device->hearsAgain (pairs);
                }
                else if ((device->connectedToClient() & pairs) == pairs)
                {
                    return ClientGraph::Connection::there;
                }

                device->connectToClient (pairs, noticesMissed > 0);
                noticesMissed = juce::jmax (0, noticesMissed - 1);

                if (type != nullptr)
                    type->listChanged();

                return ClientGraph::Connection::made;
            }

            return ClientGraph::Connection::impossible;
        }

        juce::StringArray listed() const
        {
            auto names = outputs;
            for (const auto& name : departed)
                names.removeString (name);
            return names;
        }

        // Only the outputs given of the open device stay connected (a
        // patchbay), and the device manager hears of it.
        void connectOnly (const juce::String& name, int outputMask)
        {
            for (auto* device : openDevices)
                if (device->getName() == name)
                    device->keepOutputs (juce::BigInteger (outputMask));

            if (type != nullptr)
                type->listChanged();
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
        Device (const juce::String& deviceName, const juce::String& deviceType, std::shared_ptr<World> sharedWorld)
            : juce::AudioIODevice (deviceName, deviceType)
            , world (std::move (sharedWorld))
        {
            world->openDevices.push_back (this);
            ++world->devicesMade;
        }

        ~Device() override
        {
            close();
            auto& open = world->openDevices;
            open.erase (std::remove (open.begin(), open.end(), this), open.end());
        }

        juce::StringArray getOutputChannelNames() override
        {
            juce::StringArray names;
            if (world->departed.contains (getName()))
                return names;

            for (int i = 1; i <= world->portsOf (getName()); ++i)
                names.add ("out " + juce::String (i));
            return names;
        }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
        juce::Array<int> getAvailableBufferSizes() override { return {256}; }
        int getDefaultBufferSize() override { return 256; }

        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
        {
            if (dead)
                return "server gone";

            // As the toolkit's JACK device: a port of its own for each input
            // of the client when it opens.
            own = world->portsOf (getName());
            requestedOutputs = outputs;
            requestedOutputs.setRange (own, juce::jmax (0, requestedOutputs.getHighestBit() + 1 - own), false);
            const bool notShowing = world->opensWithoutOutputs > 0;
            world->opensWithoutOutputs -= notShowing ? 1 : 0;
            // A client that does not take connections yet refuses them here too.
            showOutputs (!notShowing && !world->departed.contains (getName()) && !world->inactive.contains (getName()));
            opened = true;
            return {};
        }

        void showOutputs (bool show)
        {
            toClient = show ? requestedOutputs : juce::BigInteger();
            unheard = {};
        }
        void keepOutputs (const juce::BigInteger& mask) { toClient = requestedOutputs & mask; }
        void connectToClient (const juce::BigInteger& outputs, bool missed = false)
        {
            toClient |= outputs;

            if (missed)
                unheard |= outputs;
        }
        // Taken away and made again: the device hears of them.
        void hearsAgain (const juce::BigInteger& outputs)
        {
            for (int bit = outputs.findNextSetBit (0); bit >= 0; bit = outputs.findNextSetBit (bit + 1))
                unheard.clearBit (bit);
        }
        void dropConnection (int index) { toClient.clearBit (index); }
        int ownPorts() const { return own; }
        juce::BigInteger connectedToClient() const { return toClient; }
        juce::BigInteger elsewhere; // connections made by hand to other ports
        juce::BigInteger unheard;   // connections to the client the device did not hear of

        void close() override
        {
            stop();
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
        // As JUCE's JACK device: an output is active while it is connected to anything.
        juce::BigInteger getActiveOutputChannels() const override
        {
            auto active = toClient;

            for (int bit = unheard.findNextSetBit (0); bit >= 0; bit = unheard.findNextSetBit (bit + 1))
                active.clearBit (bit);

            return active | elsewhere;
        }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        std::shared_ptr<World> world;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger requestedOutputs, toClient;
        int own = 0;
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
        return world->graphStale || world->listed().contains (client);
    }
    Connection connect (const juce::BigInteger& outputs, const juce::String& client) override
    {
        return world->connectToClient (outputs, client);
    }
    Connection connectAgain (const juce::BigInteger& outputs, const juce::String& client) override
    {
        return world->connectToClient (outputs, client, true);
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
