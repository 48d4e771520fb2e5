#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kzr
{
// The program's one JACK client, owned here and nowhere else: the audio, the
// reading of the server's graph (clients, ports, links) and the links the
// program makes all go through it. Every libjack call that can wait for the
// server (open, activate, port registration, listings, connect, disconnect,
// close) runs in order on the layer's own thread; the message thread posts
// what it wants and reads the last graph the thread published, and never
// waits for libjack. While no server answers, the thread tries one open
// every probe period. A server's end, however told (the shutdown callbacks,
// a failed activation or registration, a link refused for a broken
// connection), closes the client on that thread before anything is opened
// again; what the client's callbacks reach lives until its close returned.
class JackLayer : public juce::ChangeBroadcaster, private juce::AsyncUpdater, private juce::Timer
{
public:
    // Another client of the server, its audio ports by their own names in the server's order.
    struct Client
    {
        juce::String name;
        juce::StringArray inputs, outputs;

        bool operator== (const Client& other) const
        {
            return name == other.name && inputs == other.inputs && outputs == other.outputs;
        }
    };

    // What the layer's thread last read, and how the client stands.
    struct Graph
    {
        bool connected = false;                    // the client is open and active on a server
        double sampleRate = 0.0;                   // the server's, while connected
        int bufferSize = 0;                        // the same
        juce::String ownName;                      // the name the server gave the client
        std::vector<Client> clients;               // the other clients with audio ports
        std::vector<juce::StringArray> links;      // per port of the program's (out_1 first): full names linked
        std::map<juce::String, int> clientChanges; // per client: joined or left, since the layer began
        std::map<juce::String, int> portChanges;   // per client: a port registered or unregistered
        int opens = 0;                             // the client's opens so far
        int reorders = 0;                          // the server reordered its graph (a client became active...)
        bool linked = false;                       // every link wanted to a port that is there is made
        std::uint64_t cyclesWhenLinked = 0;        // the process cycles counted when they all were
        bool sounding = false;                     // linked, and a cycle of the server ran since
        std::uint64_t applied = 0;                 // the last request (want) this reading follows
        // Wanted links the server refused at the last try (a client not active yet).
        std::vector<std::pair<int, juce::String>> refused;

        // The client of that name; null when it is not there.
        const Client* find (const juce::String& name) const
        {
            for (const auto& client : clients)
                if (client.name == name)
                    return &client;

            return nullptr;
        }

        bool operator== (const Graph& other) const
        {
            return connected == other.connected && sampleRate == other.sampleRate && bufferSize == other.bufferSize &&
                   ownName == other.ownName && clients == other.clients && links == other.links &&
                   clientChanges == other.clientChanges && portChanges == other.portChanges && opens == other.opens &&
                   reorders == other.reorders && linked == other.linked && cyclesWhenLinked == other.cyclesWhenLinked &&
                   sounding == other.sounding && applied == other.applied && refused == other.refused;
        }
    };

    // What the audio device asks of the client.
    struct Wanted
    {
        int ports = 0; // "out_1" to "out_N"
        // The links the program makes: a port of its own (0: out_1) to
        // another client's input by its full name. Hand-made links are never
        // touched; one of these taken away by hand stays away until its
        // target port or the client comes anew, or it is asked again.
        std::vector<std::pair<int, juce::String>> links;
        std::uint64_t fed = 0; // the ports the renderer plays into, in order (bit 0: out_1)

        bool operator== (const Wanted& other) const
        {
            return ports == other.ports && links == other.links && fed == other.fed;
        }
    };

    // Called on the client's process thread, once a cycle: never waits,
    // never allocates. Given one channel for each fed port.
    struct Renderer
    {
        virtual ~Renderer() = default;
        virtual void render (float* const* channels, int numChannels, int frames) noexcept = 0;
    };

    struct Options
    {
        juce::String clientName;
        int probeMs = 2000; // between two opens while no server answers
        int boundMs = 3000; // a call that takes longer is said to wait; a quit waits no longer
        // Called on the layer's thread before each libjack call that can
        // wait, with its name (tests stop a server at a chosen step).
        std::function<void (const char* call)> beforeCall;
    };

    // The most ports of the program's own (a client with more inputs gets these).
    static constexpr int maxPorts = 64;

    explicit JackLayer (Options options);
    // Closes the client, waiting for the close at most the bound; a close
    // that has not returned by then goes on alone (the process ends with it).
    ~JackLayer() override;

    // Message thread. Posted: the layer's thread applies it as soon as it can.
    void want (const Wanted& wanted);
    // Nothing wanted (no ports) a moment later, unless something is asked meanwhile.
    void wantNothingUnlessAsked();
    // Closes the client and opens it again (libjack forgets a gone client's
    // wake-up only while the process holds no client).
    void reopen();

    Graph graph() const;
    // The last graph published follows the last request made (its links were tried).
    bool followsRequests() const;
    // Waits, at most the time given, until the layer's thread tried its
    // first open (at start, before the device is restored). True when it did.
    bool waitForFirstTry (int timeoutMs) const;
    // The process cycles run so far (a cycle after the links were made is sound on them).
    std::uint64_t cycles() const;
    // A libjack call has waited longer than the bound and has not returned.
    bool stalled() const { return stallSaid; }

    // Any thread but the process thread. Returns once no cycle renders into
    // the renderer given before (a cycle's length at most).
    void setRenderer (Renderer* renderer);

    // Dropouts the server reported for the client.
    int xruns() const;

    // The layer's listeners hear, synchronously on the message thread, each
    // new graph the layer's thread published and each stall's start and end.

    // The program's JACK clients open in the process now (at most one).
    static int clientsOpen();

    struct Core;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    const Options options;
    std::shared_ptr<Core> core;
    bool stallSaid = false;
    std::optional<std::uint64_t> nothingAfter; // the asks counted when a device went

    JUCE_DECLARE_NON_COPYABLE (JackLayer)
};
} // namespace kzr
