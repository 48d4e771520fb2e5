#include "shell/JackLayerCore.h"
#include "shell/Limits.h"
#include "shell/StaleWakeUps.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <string>

namespace kzr::jacklayer
{
namespace
{
    // libjack answers -1 for a refusal; PipeWire's JACK layer answers the
    // error of its broken connection.
    bool meansDeadServer (int error)
    {
        for (const int dead : {EPIPE, ECONNRESET, ENOTCONN, ESHUTDOWN, EBADF, EIO})
            if (error == dead || error == -dead)
                return true;

        return false;
    }

} // namespace

std::atomic<int>& openClients()
{
    static std::atomic<int> count{0};
    return count;
}

namespace
{
    // One client's life: what its callbacks reach, kept until its close returned.
    struct ClientState
    {
        explicit ClientState (JackLayer::Core& coreToUse)
            : core (coreToUse)
        {
        }

        JackLayer::Core& core;
        // Set once the open returned; libjack's threads exist from within the open on.
        std::atomic<jack_client_t*> client{nullptr};
        std::atomic<bool> ended{false};
        // The end was told by a shutdown callback: libjack's notice thread
        // is no longer cancelled (CancelHeld) and ends by itself.
        std::atomic<bool> endHeard{false};

        static int process (jack_nframes_t frames, void* arg)
        {
            jack::CancelHeld held;
            auto& core = static_cast<ClientState*> (arg)->core;
            core.inside.store (1);

            float* channels[JackLayer::maxPorts];
            int count = 0;
            const auto fed = core.fed.load();
            const int n = static_cast<int> (frames);

            for (int i = 0; i < JackLayer::maxPorts; ++i)
            {
                auto* port = core.ports[i].load();
                const bool feeds = (fed >> i) & 1u;

                if (port == nullptr && !feeds)
                    continue;

                auto* buffer = port != nullptr ? static_cast<float*> (core.lib.portBuffer (port, frames)) : nullptr;

                if (feeds)
                    channels[count++] = buffer != nullptr ? buffer : core.scratch;
                else if (buffer != nullptr)
                    std::fill (buffer, buffer + n, 0.0f);
            }

            auto* renderer = core.renderer.load();

            if (renderer != nullptr && count > 0 && n <= scratchFrames)
                renderer->render (channels, count, n);
            else
                for (int i = 0; i < count; ++i)
                    std::fill (channels[i], channels[i] + std::min (n, scratchFrames), 0.0f);

            core.cycleCount.fetch_add (1);
            core.inside.store (0);
            return 0;
        }

        static void clientRegistered (const char* name, int, void* arg)
        {
            jack::CancelHeld held;
            auto& state = *static_cast<ClientState*> (arg);
            held.forGood = state.ended.load();

            if (name != nullptr)
            {
                const std::lock_guard<std::mutex> hold (state.core.lock);
                ++state.core.clientChanges[juce::String::fromUTF8 (name)];
            }

            state.core.notify();
        }

        static void portRegistered (jack_port_id_t id, int, void* arg)
        {
            jack::CancelHeld held;
            auto& state = *static_cast<ClientState*> (arg);
            held.forGood = state.ended.load();

            if (auto* port = state.core.lib.portById (state.client.load(), id))
            {
                if (const char* name = state.core.lib.portName (port); name != nullptr && *name != 0)
                {
                    const std::string full (name);
                    const std::lock_guard<std::mutex> hold (state.core.lock);
                    ++state.core.portChanges[juce::String::fromUTF8 (full.substr (0, full.find (':')).c_str())];
                }
            }

            state.core.notify();
        }

        static void portsConnected (jack_port_id_t, jack_port_id_t, int, void* arg)
        {
            jack::CancelHeld held;
            auto& state = *static_cast<ClientState*> (arg);
            held.forGood = state.ended.load();
            state.core.notify();
        }

        // Also when a client becomes active: nothing else tells of it.
        static int graphReordered (void* arg)
        {
            jack::CancelHeld held;
            auto& state = *static_cast<ClientState*> (arg);
            held.forGood = state.ended.load();
            state.core.reorderCount.fetch_add (1);
            state.core.notify();
            return 0;
        }

        static int xrun (void* arg)
        {
            jack::CancelHeld held;
            static_cast<ClientState*> (arg)->core.xrunCount.fetch_add (1);
            return 0;
        }

        static void shutDown (void* arg)
        {
            jack::CancelHeld held;
            held.forGood = true;
            auto& state = *static_cast<ClientState*> (arg);
            state.ended.store (true);
            state.endHeard.store (true);
            state.core.notify();
        }

        static void shutDownWithReason (jack_status_t, const char*, void* arg) { shutDown (arg); }
    };

    // The layer's thread: owns the client, applies what is wanted, reads and publishes the graph.
    class Worker
    {
    public:
        explicit Worker (std::shared_ptr<JackLayer::Core> coreToUse)
            : core (std::move (coreToUse))
            , lib (core->lib)
        {
        }

        void run()
        {
            pthread_setname_np (pthread_self(), "KZR JACK");

            while (true)
            {
                bool reopen = false;

                {
                    std::unique_lock<std::mutex> hold (core->lock);
                    core->wake.wait_for (
                        hold, std::chrono::milliseconds (500),
                        [this] { return core->quit || core->noticed || core->wantedChanged || core->reopenAsked; });

                    if (core->quit)
                        break;

                    core->noticed = false;
                    core->wantedChanged = false;
                    reopen = std::exchange (core->reopenAsked, false);
                    wanted = core->wanted;
                    request = core->requests;
                }

                step (reopen);
            }

            close();
            core->finished = true;
        }

    private:
        void step (bool reopen)
        {
            if (state != nullptr && (state->ended.load() || reopen || keepsGoneWakeUp()))
            {
                // Told before the close, which can wait for a server slow over its stop.
                closing = true;
                publish();
                close();
            }

            if (state == nullptr && lib.loaded() && juce::int32 (nowMs() - nextProbe) >= 0)
                if (!open())
                    nextProbe = nowMs() + static_cast<std::uint32_t> (core->options.probeMs);

            const bool firstTry = !tried;
            tried = true;

            if (state != nullptr)
            {
                apply();

                // A call failed as the server went: closed before anything is opened.
                if (state->ended.load())
                {
                    closing = true;
                    publish();
                    close();
                }
                else
                    awaitCycleAfterLinks();
            }

            publish();

            if (firstTry)
                core->firstTry.signal();
        }

        // Links just made carry sound after the server's next cycle: waited
        // for a few periods, so that a return is told as soon as it is true.
        void awaitCycleAfterLinks() const
        {
            if (!linked || sampleRate <= 0.0 || core->cycleCount.load() != cyclesWhenLinked)
                return;

            const auto periodMs = static_cast<std::uint32_t> (1000.0 * bufferSize / sampleRate) + 1;
            const auto until = nowMs() + 3 * periodMs;

            while (core->cycleCount.load() == cyclesWhenLinked && juce::int32 (until - nowMs()) > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        bool open()
        {
            // Made before the open, which starts libjack's threads: what they
            // reach existed before them.
            auto fresh = std::make_unique<ClientState> (*core);
            jack_status_t status{};
            auto* client = core->timed (
                "jack_client_open",
                [&] { return lib.clientOpen (core->options.clientName.toRawUTF8(), JackNoStartServer, &status); });

            if (client == nullptr)
                return false;

            ++openClients();
            fresh->client = client;
            state = std::move (fresh);
            auto* arg = state.get();

            // Set before the activation: only an active client hears of others.
            lib.onProcess (client, ClientState::process, arg);
            lib.onClient (client, ClientState::clientRegistered, arg);
            lib.onPort (client, ClientState::portRegistered, arg);
            lib.onConnect (client, ClientState::portsConnected, arg);
            lib.onOrder (client, ClientState::graphReordered, arg);
            lib.onXrun (client, ClientState::xrun, arg);
            // JACK calls the one with a reason when it is set, PipeWire's
            // JACK layer only the plain one.
            lib.onShutdown (client, ClientState::shutDown, arg);
            lib.onInfoShutdown (client, ClientState::shutDownWithReason, arg);

            if (core->timed ("jack_activate", [&] { return lib.activate (client); }) != 0)
            {
                state->ended = true;
                close();
                return false;
            }

            ownName = juce::String::fromUTF8 (lib.clientName (client));
            sampleRate = static_cast<double> (lib.sampleRate (client));
            bufferSize = static_cast<int> (lib.bufferSize (client));
            ++opens;
            made.clear();
            return true;
        }

        void close()
        {
            if (state == nullptr)
                return;

            for (auto& port : core->ports)
                port.store (nullptr);

            core->waitOutsideCycle();

            if (state->ended.load())
                awaitEndHeard();

            core->timed ("jack_client_close", [&] { return lib.clientClose (state->client.load()); });
            --openClients();
            state.reset();
            closing = false;
            made.clear();
            wakeUps = {};

            // What a device asked of this client is not asked of the next:
            // the device stops with it, and a new one asks anew.
            const std::lock_guard<std::mutex> hold (core->lock);
            core->wanted = {};
            wanted = {};
        }

        // The close cancels libjack's notice thread at any instruction; a
        // server going in order still sends notices, each read under a lock
        // of libjack's whole library, and a cancel landing there left it
        // taken: the close itself then waited on it for good. Once the end
        // is heard that thread is never cancelled and ends by itself.
        void awaitEndHeard() const
        {
            const auto until = nowMs() + static_cast<std::uint32_t> (limits::jackEndHeardMs);

            while (!state->endHeard.load() && juce::int32 (until - nowMs()) > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        void apply()
        {
            for (int i = 0; i < JackLayer::maxPorts && state != nullptr; ++i)
                applyPort (i);

            if (state == nullptr)
                return;

            core->fed = wanted.fed;
            read();
            link();
        }

        void applyPort (int index)
        {
            auto* port = core->ports[index].load();

            if (index < wanted.ports && port == nullptr)
            {
                const auto name = "out_" + std::to_string (index + 1);
                port = core->timed ("jack_port_register",
                                    [&] {
                                        return lib.portRegister (state->client.load(), name.c_str(),
                                                                 JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
                                    });

                // A port not registered: the server went (or refuses the client).
                if (port == nullptr)
                    state->ended = true;
                else
                    core->ports[index] = port;
            }
            else if (index >= wanted.ports && port != nullptr)
            {
                core->ports[index] = nullptr;
                core->waitOutsideCycle();
                core->timed ("jack_port_unregister", [&] { return lib.portUnregister (state->client.load(), port); });
            }
        }

        std::vector<std::string> list (unsigned long flags)
        {
            std::vector<std::string> names;
            const char** found =
                core->timed ("jack_get_ports", [&]
                             { return lib.getPorts (state->client.load(), nullptr, JACK_DEFAULT_AUDIO_TYPE, flags); });

            if (found != nullptr)
            {
                for (auto** port = found; *port != nullptr; ++port)
                    names.emplace_back (*port);

                lib.free (found);
            }

            return names;
        }

        void read()
        {
            clients.clear();
            links.assign (static_cast<size_t> (wanted.ports), {});
            const auto own = ownName.toStdString();

            const auto add = [this, &own] (const std::string& full, bool input)
            {
                const auto client = full.substr (0, full.find (':'));

                if (client == own)
                    return;

                const auto name = juce::String::fromUTF8 (client.c_str());
                auto it = std::find_if (clients.begin(), clients.end(),
                                        [&] (const JackLayer::Client& c) { return c.name == name; });

                if (it == clients.end())
                    it = clients.insert (clients.end(), JackLayer::Client{name, {}, {}});

                (input ? it->inputs : it->outputs).add (juce::String::fromUTF8 (jack::portOwnName (full.c_str())));
            };

            inputsNow.clear();

            for (const auto& port : list (JackPortIsInput))
            {
                add (port, true);
                inputsNow.insert (juce::String::fromUTF8 (port.c_str()));
            }

            for (const auto& port : list (JackPortIsOutput))
                add (port, false);

            for (int i = 0; i < wanted.ports; ++i)
            {
                auto* port = core->ports[i].load();

                if (port == nullptr)
                    continue;

                const char** to = core->timed ("jack_port_get_all_connections",
                                               [&] { return lib.allConnections (state->client.load(), port); });

                if (to != nullptr)
                {
                    for (auto** name = to; *name != nullptr; ++name)
                        links[static_cast<size_t> (i)].add (juce::String::fromUTF8 (*name));

                    lib.free (to);
                }
            }
        }

        int portChangesOf (const juce::String& port)
        {
            const std::lock_guard<std::mutex> hold (core->lock);
            const auto found = core->portChanges.find (port.upToFirstOccurrenceOf (":", false, false));
            return found != core->portChanges.end() ? found->second : 0;
        }

        // A wanted link to a port this pass did not find (its client away,
        // or back without it) is neither tried nor waited for: it stays
        // wanted, and is made when the port comes.
        bool portAway (size_t index, const juce::String& target) const
        {
            return inputsNow.count (target) == 0 && !links[index].contains (target);
        }

        // Each link wanted is made once for the ports as they are; one taken
        // away while both stay is left away. The program's own links that
        // are no longer wanted go; hand-made ones are never touched.
        void link()
        {
            bool all = true;
            const auto own = ownName + ":out_";

            for (auto it = made.begin(); it != made.end();)
            {
                const bool stillWanted =
                    std::find_if (wanted.links.begin(), wanted.links.end(),
                                  [&] (const auto& w) {
                                      return w.first == it->first.first && w.second == it->first.second;
                                  }) != wanted.links.end();

                if (stillWanted)
                {
                    ++it;
                    continue;
                }

                const auto index = static_cast<size_t> (it->first.first);

                if (index < links.size() && links[index].contains (it->first.second))
                {
                    const auto from = (own + juce::String (it->first.first + 1)).toStdString();
                    const auto to = it->first.second.toStdString();
                    const int error =
                        core->timed ("jack_disconnect",
                                     [&] { return lib.disconnect (state->client.load(), from.c_str(), to.c_str()); });

                    if (meansDeadServer (error))
                        state->ended = true;
                    else if (error == 0)
                        links[index].removeString (it->first.second);
                }

                it = made.erase (it);
            }

            refused.clear();

            for (const auto& [output, target] : wanted.links)
            {
                const auto index = static_cast<size_t> (output);

                if (output < 0 || output >= wanted.ports || state->ended.load())
                {
                    all = false;
                    continue;
                }

                if (links[index].contains (target) || portAway (index, target))
                    continue;

                all = false;
                const int changes = portChangesOf (target);

                // Made before for the ports as they are, and taken away since: by hand.
                if (const auto before = made.find ({output, target}); before != made.end() && before->second == changes)
                    continue;

                const auto from = (own + juce::String (output + 1)).toStdString();
                const auto to = target.toStdString();
                const int error = core->timed (
                    "jack_connect", [&] { return lib.connect (state->client.load(), from.c_str(), to.c_str()); });

                if (meansDeadServer (error))
                {
                    state->ended = true;
                    return;
                }

                // Only the links made here are the program's own (to take away later).
                if (error == 0)
                    made[{output, target}] = changes;

                if (error == 0 || error == EEXIST)
                    links[index].add (target);
                else
                    refused.emplace_back (output, target); // tried again at the next notice
            }

            all = all && std::all_of (wanted.links.begin(), wanted.links.end(),
                                      [&] (const auto& w)
                                      {
                                          const auto index = static_cast<size_t> (w.first);
                                          return links[index].contains (w.second) || portAway (index, w.second);
                                      });

            if (all && !linked)
                cyclesWhenLinked = core->cycleCount.load();

            linked = all;
        }

        // libjack 1.9 keeps a gone client's wake-up while the process holds a
        // client (StaleWakeUps): closed and opened again, a few times in a row at most.
        bool keepsGoneWakeUp()
        {
            if (!lib.jackd2 || juce::int32 (nowMs() - nextLook) < 0)
                return false;

            nextLook = nowMs() + 500;

            if (!wakeUps.look (StaleWakeUps::ownMaps(), nowMs()))
            {
                staleCloses = 0;
                return false;
            }

            if (staleCloses >= limits::audioStaleCloses)
                return false;

            ++staleCloses;
            core->say ("KZR audio: " + core->options.clientName +
                       " (JACK) fechado: o JACK guardou o sinal de um cliente que ja saiu, e so o esquece sem "
                       "nenhum cliente do programa; nova abertura em seguida");
            return true;
        }

        void publish()
        {
            JackLayer::Graph graph;
            graph.connected = state != nullptr && !state->ended.load() && !closing;

            if (graph.connected)
            {
                graph.sampleRate = sampleRate;
                graph.bufferSize = bufferSize;
                graph.ownName = ownName;
                graph.clients = clients;
                graph.links = links;
                graph.linked = linked;
                graph.cyclesWhenLinked = cyclesWhenLinked;
                graph.sounding = linked && core->cycleCount.load() > cyclesWhenLinked;
                graph.refused = refused;
            }

            graph.opens = opens;
            graph.reorders = core->reorderCount.load();
            graph.applied = request;

            {
                const std::lock_guard<std::mutex> hold (core->lock);
                graph.clientChanges = core->clientChanges;
                graph.portChanges = core->portChanges;
            }

            {
                const std::lock_guard<std::mutex> hold (core->publishLock);

                if (publishedOnce && core->published == graph)
                    return;

                core->published = std::move (graph);
                publishedOnce = true;
            }

            core->post();
        }

        std::shared_ptr<JackLayer::Core> core;
        const jack::Library& lib;
        JackLayer::Wanted wanted;
        std::uint64_t request = 0;
        std::unique_ptr<ClientState> state;
        std::uint32_t nextProbe = nowMs();
        juce::String ownName;
        double sampleRate = 0.0;
        int bufferSize = 0;
        int opens = 0;
        std::vector<JackLayer::Client> clients;
        std::set<juce::String> inputsNow; // full names, as this pass found them
        std::vector<juce::StringArray> links;
        // The links the program made, and the target client's port count as they were made.
        std::map<std::pair<int, juce::String>, int> made;
        std::vector<std::pair<int, juce::String>> refused;
        bool linked = false;
        std::uint64_t cyclesWhenLinked = 0;
        StaleWakeUps wakeUps;
        std::uint32_t nextLook = nowMs();
        int staleCloses = 0;
        bool publishedOnce = false;
        bool closing = false; // the client is being closed: told as gone
        bool tried = false;
    };
} // namespace

void run (std::shared_ptr<JackLayer::Core> core)
{
    Worker (std::move (core)).run();
}
} // namespace kzr::jacklayer
