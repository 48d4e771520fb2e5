#include "shell/JackClientGraph.h"

#include "shell/JackBusy.h"
#include "shell/StaleWakeUps.h"

#include <juce_events/juce_events.h>

#include <jack/jack.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kzr::jackgraph
{
namespace
{
    // libjack's functions, found at run time in the library the toolkit
    // loads too (the same handle: the loader counts the two opens).
    struct Library
    {
        decltype (&::jack_client_open) clientOpen = nullptr;
        decltype (&::jack_client_close) clientClose = nullptr;
        decltype (&::jack_activate) activate = nullptr;
        decltype (&::jack_set_client_registration_callback) onClient = nullptr;
        decltype (&::jack_set_port_registration_callback) onPort = nullptr;
        decltype (&::jack_set_graph_order_callback) onOrder = nullptr;
        decltype (&::jack_on_shutdown) onShutdown = nullptr;
        decltype (&::jack_on_info_shutdown) onInfoShutdown = nullptr;
        decltype (&::jack_port_by_id) portById = nullptr;
        decltype (&::jack_port_name) portName = nullptr;
        decltype (&::jack_port_by_name) portByName = nullptr;
        decltype (&::jack_port_get_all_connections) allConnections = nullptr;
        decltype (&::jack_get_ports) getPorts = nullptr;
        decltype (&::jack_free) free = nullptr;
        decltype (&::jack_connect) connect = nullptr;
        decltype (&::jack_disconnect) disconnect = nullptr;
        decltype (&::jack_set_error_function) setErrorFunction = nullptr;
        decltype (&::jack_set_info_function) setInfoFunction = nullptr;
        // libjack 1.9 (jackd2's) frees every client of an ended server itself,
        // at the process's next jack_client_open, which may come from the
        // toolkit at any time (its device selector scans at every change of
        // the device manager): such a client is forgotten, never closed, as
        // a close after that reaches freed memory. PipeWire's JACK layer
        // frees nothing by itself: there it is closed.
        bool freesEndedClients = false;

        bool loaded() const { return clientOpen != nullptr; }
    };

    template <typename Function>
    bool find (void* handle, Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (dlsym (handle, name));
        return function != nullptr;
    }

    void quiet (const char*) {}

    Library load()
    {
        void* handle = dlopen ("libjack.so.0", RTLD_LAZY);

        if (handle == nullptr)
            handle = dlopen ("libjack.so", RTLD_LAZY);

        if (handle == nullptr)
            return {};

        Library lib;
        const bool all =
            find (handle, lib.clientOpen, "jack_client_open") && find (handle, lib.clientClose, "jack_client_close") &&
            find (handle, lib.activate, "jack_activate") &&
            find (handle, lib.onClient, "jack_set_client_registration_callback") &&
            find (handle, lib.onPort, "jack_set_port_registration_callback") &&
            find (handle, lib.onOrder, "jack_set_graph_order_callback") &&
            find (handle, lib.onShutdown, "jack_on_shutdown") &&
            find (handle, lib.onInfoShutdown, "jack_on_info_shutdown") &&
            find (handle, lib.portById, "jack_port_by_id") && find (handle, lib.portName, "jack_port_name") &&
            find (handle, lib.portByName, "jack_port_by_name") &&
            find (handle, lib.allConnections, "jack_port_get_all_connections") &&
            find (handle, lib.getPorts, "jack_get_ports") && find (handle, lib.free, "jack_free") &&
            find (handle, lib.connect, "jack_connect") && find (handle, lib.disconnect, "jack_disconnect") &&
            find (handle, lib.setErrorFunction, "jack_set_error_function") &&
            find (handle, lib.setInfoFunction, "jack_set_info_function");

        if (!all)
            return {};

        using VersionString = const char* (*) ();
        const auto version = reinterpret_cast<VersionString> (dlsym (handle, "jack_get_version_string"));
        lib.freesEndedClients = version != nullptr && std::string (version()).rfind ("1.9.", 0) == 0;

        // A failed open while no server runs prints its reasons to standard
        // error, every retry; the program logs what it needs itself.
        lib.setErrorFunction (quiet);
        lib.setInfoFunction (quiet);
        return lib;
    }

    const Library& library()
    {
        static const Library lib = load();
        return lib;
    }

    // The client part of a port's full name, as the toolkit reads it.
    std::string clientOf (const std::string& port)
    {
        return port.substr (0, port.find (':'));
    }

    // The port's own name, as its client names it (and the toolkit its channel).
    juce::String ownNameOf (const std::string& port)
    {
        return juce::String::fromUTF8 (port.substr (port.find (':') + 1).c_str());
    }

    // What libjack's threads write and the message thread reads. Shared with
    // a close that may outlive the graph (a server that stopped answering, or
    // slow over its stop): libjack's callbacks can reach it until the close
    // returns.
    struct Shared
    {
        explicit Shared (const Library& libraryToUse)
            : lib (libraryToUse)
        {
        }

        // Wakes the graph on the message thread, while there is one.
        void wake()
        {
            const std::lock_guard<std::mutex> hold (lock);

            if (waker != nullptr)
                waker->triggerAsyncUpdate();
        }

        const Library& lib;
        // Written on the message thread; the port callback reads it on
        // libjack's notice thread.
        std::atomic<jack_client_t*> client{nullptr};
        std::atomic<bool> gone{false};
        std::atomic<int> reorderCount{0};
        mutable std::mutex lock;
        std::map<std::string, int> changes;     // per client: joined or left
        std::map<std::string, int> portChanges; // per client: a port registered or unregistered
        juce::AsyncUpdater* waker = nullptr;
    };

    // What libjack's callbacks of forgotten clients reach (Library): a
    // server that stops in order goes on telling its clients of ports and
    // clients that go after their shutdown callback. Kept until the graph's
    // next open, whose start frees every forgotten client. Message thread;
    // never destroyed (libjack may call back until the process ends).
    std::vector<std::shared_ptr<Shared>>& forgottenClients()
    {
        static auto* kept = new std::vector<std::shared_ptr<Shared>>();
        return *kept;
    }

    class JackGraph final : public ClientGraph, private juce::AsyncUpdater
    {
    public:
        JackGraph (const Library& libraryToUse, std::string programClientName)
            : shared (std::make_shared<Shared> (libraryToUse))
            , lib (libraryToUse)
            , program (std::move (programClientName))
        {
        }

        ~JackGraph() override
        {
            {
                const std::lock_guard<std::mutex> hold (shared->lock);
                shared->waker = nullptr;
            }

            cancelPendingUpdate();

            // A client whose server ended is dropped at once. Any other is
            // closed on a thread of its own, never waited for: a server that
            // stopped answering never lets the close return, and no client
            // of the process is opened until it did.
            if (shared->client.load() != nullptr && shared->gone.load())
                dropEnded();
            else if (auto* client = shared->client.exchange (nullptr))
                juce::jackCloseAside ([toClose = shared, client] { toClose->lib.clientClose (client); });
        }

        bool open()
        {
            // It would wait for a close or an ended server's thread.
            if (juce::jackOpenWouldWait())
                return false;

            jack_status_t status{};
            shared->client = lib.clientOpen ((program + " vigia").c_str(), JackNoStartServer, &status);
            forgottenClients().clear();

            if (shared->client.load() == nullptr)
                return false;

            {
                const std::lock_guard<std::mutex> hold (shared->lock);
                shared->waker = this;
            }

            // Callbacks are set before the client is active, and only an
            // active client hears of other clients. No process callback: the
            // client takes no part in the server's cycle. Both shutdown
            // callbacks: JACK calls the one with a reason when it is set,
            // PipeWire's JACK layer only the plain one.
            auto* client = shared->client.load();
            auto* arg = shared.get();
            lib.onClient (client, clientRegistered, arg);
            lib.onPort (client, portRegistered, arg);
            lib.onOrder (client, graphReordered, arg);
            lib.onShutdown (client, shutDown, arg);
            lib.onInfoShutdown (client, shutDownWithReason, arg);
            return lib.activate (client) == 0;
        }

        bool serverGone() const override { return shared->gone.load(); }
        void serverEnded() override { shared->gone.store (true); }

        int changesOf (const juce::String& name) const override { return countOf (shared->changes, name); }
        int portChangesOf (const juce::String& name) const override { return countOf (shared->portChanges, name); }

        int reorders() const override { return shared->reorderCount.load(); }

        bool takesInput (const juce::String& name) const override
        {
            return !portsOf (name.toStdString(), JackPortIsInput).empty();
        }

        juce::StringArray inputsOf (const juce::String& name) const override
        {
            juce::StringArray names;

            for (const auto& port : portsOf (name.toStdString(), JackPortIsInput))
                names.add (ownNameOf (port));

            return names;
        }

        std::optional<std::vector<Link>> linksTo (const juce::String& name) const override
        {
            std::vector<Link> links;

            if (shared->gone.load())
                return links;

            const auto ours = ports (JackPortIsOutput);
            const auto theirs = name.toStdString();
            const auto prefix = program + ":out_";

            for (const auto& port : ours)
            {
                // Another client of the program's name: which ports are ours cannot be told.
                if (clientOf (port).rfind (program + "-", 0) == 0)
                    return std::nullopt;
            }

            for (const auto& port : ours)
            {
                if (port.rfind (prefix, 0) != 0)
                    continue;

                const int output = std::atoi (port.c_str() + prefix.size()) - 1;
                auto* handle = lib.portByName (shared->client.load(), port.c_str());

                if (output < 0 || handle == nullptr)
                    continue;

                // Read from the server's shared memory, as the ports are.
                if (const char** connections = lib.allConnections (shared->client.load(), handle))
                {
                    for (auto** to = connections; *to != nullptr; ++to)
                        if (clientOf (*to) == theirs)
                            links.push_back ({output, ownNameOf (*to)});

                    lib.free (connections);
                }
            }

            return links;
        }

        Connection connect (const std::vector<Link>& links, const juce::String& name) override
        {
            return connectPairs (links, name, false);
        }

        Connection connectAgain (const std::vector<Link>& links, const juce::String& name) override
        {
            return connectPairs (links, name, true);
        }

        void disconnect (const Link& link, const juce::String& name) override
        {
            if (shared->gone.load())
                return;

            for (const auto& [from, to] : pairsOf ({link}, name))
                if (meansDeadClient (lib.disconnect (shared->client.load(), from.c_str(), to.c_str())))
                    shared->gone.store (true);
        }

        bool wakesGoneClients() override
        {
            // PipeWire's JACK layer keeps no such table.
            return lib.freesEndedClients && !shared->gone.load() &&
                   wakeUps.look (StaleWakeUps::ownMaps(), juce::Time::getMillisecondCounter());
        }

    private:
        // The links given as full port names, those both sides have; none
        // while another client has the program's name (ours cannot be told).
        // A port is found by its name among the client's own, so its bytes
        // are the server's whatever they are.
        std::vector<std::pair<std::string, std::string>> pairsOf (const std::vector<Link>& links,
                                                                  const juce::String& name) const
        {
            const auto theirs = portsOf (name.toStdString(), JackPortIsInput);
            const auto ours = ports (JackPortIsOutput);
            std::vector<std::pair<std::string, std::string>> pairs;

            for (const auto& port : ours)
                if (clientOf (port).rfind (program + "-", 0) == 0)
                    return pairs;

            for (const auto& link : links)
            {
                const auto from = program + ":out_" + std::to_string (link.output + 1);
                const auto to = std::find_if (theirs.begin(), theirs.end(),
                                              [&] (const std::string& port) { return ownNameOf (port) == link.port; });

                if (to != theirs.end() && std::find (ours.begin(), ours.end(), from) != ours.end())
                    pairs.emplace_back (from, *to);
            }

            return pairs;
        }

        Connection connectPairs (const std::vector<Link>& links, const juce::String& name, bool again)
        {
            if (shared->gone.load())
                return Connection::serverGone;

            // Those both sides have: ports that come later are connected then.
            const auto pairs = pairsOf (links, name);

            if (pairs.empty())
                return Connection::impossible;

            auto result = Connection::there;

            for (const auto& [from, to] : pairs)
            {
                // Taken away and made again: every client hears of the
                // connection anew (within one cycle of the server, so the
                // sound is not interrupted).
                if (again)
                    lib.disconnect (shared->client.load(), from.c_str(), to.c_str());

                const int error = lib.connect (shared->client.load(), from.c_str(), to.c_str());

                if (error == 0 && result == Connection::there)
                {
                    result = Connection::made;
                }
                else if (error != 0 && error != EEXIST)
                {
                    if (meansDeadClient (error))
                    {
                        // The server behind this client is gone, whether
                        // or not it said so: nothing it answers is true.
                        shared->gone.store (true);
                        return Connection::serverGone;
                    }

                    result = Connection::refused;
                }
            }

            return result;
        }

        // libjack answers -1 for a refusal; PipeWire's JACK layer answers the
        // error of its broken connection.
        static bool meansDeadClient (int error)
        {
            for (const int dead : {EPIPE, ECONNRESET, ENOTCONN, ESHUTDOWN, EBADF, EIO})
                if (error == dead || error == -dead)
                    return true;

            return false;
        }

        int countOf (const std::map<std::string, int>& counts, const juce::String& name) const
        {
            const std::lock_guard<std::mutex> hold (shared->lock);
            const auto found = counts.find (name.toStdString());
            return found != counts.end() ? found->second : 0;
        }

        // Full names of the ports with the flags given, in the server's order
        // (read from the server's shared memory: no request to the server).
        std::vector<std::string> ports (unsigned long flags) const
        {
            std::vector<std::string> names;

            if (shared->gone.load())
                return names;

            if (const char** list = lib.getPorts (shared->client.load(), nullptr, nullptr, flags))
            {
                for (auto** port = list; *port != nullptr; ++port)
                    names.emplace_back (*port);

                lib.free (list);
            }

            return names;
        }

        std::vector<std::string> portsOf (const std::string& name, unsigned long flags) const
        {
            auto names = ports (flags);
            names.erase (std::remove_if (names.begin(), names.end(),
                                         [&] (const std::string& port) { return clientOf (port) != name; }),
                         names.end());
            return names;
        }

        // On libjack's notification thread: fn with the thread's cancel held
        // off. libjack's close cancels its threads, asynchronously (at any
        // instruction), and a cancel inside a noexcept frame (the toolkit's
        // message post, an atomic) ends the process ("terminate called
        // without an active exception"); a cancel that came meanwhile is acted
        // on as the old state comes back, here, outside any noexcept frame. A
        // notice after the server's end (a server stopped in order goes on
        // telling) leaves it held off for good, as the shutdown callback
        // does, and counts the thread until it ends.
        template <typename Fn>
        static void inNotice (const Shared& state, Fn&& fn)
        {
            int oldState = 0, oldType = 0;
            juce::holdJackThreadCancel (oldState, oldType);
            fn();

            if (state.gone.load())
                juce::jackThreadTellsAfterEnd();
            else
                juce::restoreJackThreadCancel (oldState, oldType);
        }

        static void clientRegistered (const char* name, int, void* arg)
        {
            inNotice (*static_cast<Shared*> (arg),
                      [name, &state = *static_cast<Shared*> (arg)]
                      {
                          if (name != nullptr)
                          {
                              const std::lock_guard<std::mutex> hold (state.lock);
                              ++state.changes[name];
                          }

                          state.wake();
                      });
        }

        static void portRegistered (jack_port_id_t id, int, void* arg)
        {
            inNotice (*static_cast<Shared*> (arg),
                      [id, &state = *static_cast<Shared*> (arg)]
                      {
                          // Counted for the port's client when its name can still
                          // be read, and while the graph still holds its client.
                          auto* client = state.client.load();
                          auto* port = client != nullptr ? state.lib.portById (client, id) : nullptr;

                          if (port != nullptr)
                          {
                              if (const char* name = state.lib.portName (port); name != nullptr && *name != 0)
                              {
                                  const std::lock_guard<std::mutex> hold (state.lock);
                                  ++state.portChanges[clientOf (name)];
                              }
                          }

                          state.wake();
                      });
        }

        // Also when a client becomes active: nothing else tells of it.
        static int graphReordered (void* arg)
        {
            inNotice (*static_cast<Shared*> (arg),
                      [&state = *static_cast<Shared*> (arg)]
                      {
                          ++state.reorderCount;
                          state.wake();
                      });
            return 0;
        }

        // The thread's cancel stays held off from here on: a server stopped
        // in order goes on telling of the clients it closes after this
        // notice, libjack handles each under a lock of its whole library, and
        // a close's cancel landing there left that lock taken for good (every
        // later open and close waited for it, the message thread with them).
        // A close now waits until the server has told its last and the
        // thread ends by itself; until then no client is opened.
        static void shutDown (void* arg)
        {
            int oldState = 0, oldType = 0;
            juce::holdJackThreadCancel (oldState, oldType);
            juce::jackThreadTellsAfterEnd();
            auto& state = *static_cast<Shared*> (arg);
            state.gone.store (true);
            state.wake();
        }

        static void shutDownWithReason (jack_status_t, const char*, void* arg) { shutDown (arg); }

        void handleAsyncUpdate() override
        {
            // The client of an ended server is dropped as soon as the message
            // thread hears of it.
            if (shared->client.load() != nullptr && shared->gone.load())
                dropEnded();

            if (onChange)
                onChange();
        }

        // Closed (on a thread of its own, as any close), or forgotten where
        // libjack frees it itself (Library).
        void dropEnded()
        {
            auto* ended = shared->client.exchange (nullptr);

            if (lib.freesEndedClients)
                forgottenClients().push_back (shared);
            else
                juce::jackCloseAside ([toClose = shared, ended] { toClose->lib.clientClose (ended); });
        }

        std::shared_ptr<Shared> shared;
        const Library& lib;
        const std::string program;
        StaleWakeUps wakeUps;
    };
} // namespace

juce::String programClient()
{
    return KZR_JACK_CLIENT_NAME;
}

std::unique_ptr<ClientGraph> open()
{
    const auto& lib = library();

    if (!lib.loaded())
        return nullptr;

    auto graph = std::make_unique<JackGraph> (lib, programClient().toStdString());
    return graph->open() ? std::move (graph) : nullptr;
}

bool openWouldWait()
{
    return juce::jackOpenWouldWait();
}

std::unique_ptr<ClientGraph> openFor (const juce::String& deviceType)
{
    return deviceType == "JACK" ? open() : nullptr;
}
} // namespace kzr::jackgraph
