#include "shell/JackClientGraph.h"

#include <juce_events/juce_events.h>

#include <jack/jack.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
        decltype (&::jack_on_info_shutdown) onShutdown = nullptr;
        decltype (&::jack_get_ports) getPorts = nullptr;
        decltype (&::jack_free) free = nullptr;
        decltype (&::jack_connect) connect = nullptr;
        decltype (&::jack_set_error_function) setErrorFunction = nullptr;
        decltype (&::jack_set_info_function) setInfoFunction = nullptr;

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
            find (handle, lib.onShutdown, "jack_on_info_shutdown") && find (handle, lib.getPorts, "jack_get_ports") &&
            find (handle, lib.free, "jack_free") && find (handle, lib.connect, "jack_connect") &&
            find (handle, lib.setErrorFunction, "jack_set_error_function") &&
            find (handle, lib.setInfoFunction, "jack_set_info_function");

        if (!all)
            return {};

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

    class JackGraph final : public ClientGraph, private juce::AsyncUpdater
    {
    public:
        JackGraph (const Library& libraryToUse, std::string programClientName)
            : lib (libraryToUse)
            , program (std::move (programClientName))
        {
        }

        ~JackGraph() override
        {
            // Closing stops libjack's thread: no callback comes after it.
            if (client != nullptr)
                lib.clientClose (client);

            cancelPendingUpdate();
        }

        bool open()
        {
            jack_status_t status{};
            client = lib.clientOpen ((program + " vigia").c_str(), JackNoStartServer, &status);

            if (client == nullptr)
                return false;

            // Callbacks are set before the client is active, and only an
            // active client hears of other clients. No process callback: the
            // client takes no part in the server's cycle.
            lib.onClient (client, clientRegistered, this);
            lib.onPort (client, portRegistered, this);
            lib.onOrder (client, graphReordered, this);
            lib.onShutdown (client, shutDown, this);
            return lib.activate (client) == 0;
        }

        bool serverGone() const override { return gone.load(); }

        int changesOf (const juce::String& name) const override
        {
            const std::lock_guard<std::mutex> hold (lock);
            const auto found = changes.find (name.toStdString());
            return found != changes.end() ? found->second : 0;
        }

        int reorders() const override { return reorderCount.load(); }

        bool takesInput (const juce::String& name) const override
        {
            return !portsOf (name.toStdString(), JackPortIsInput).empty();
        }

        Connection connect (const juce::BigInteger& outputs, const juce::String& name) override
        {
            if (gone.load() || outputs.isZero())
                return Connection::impossible;

            // In the server's order, as the toolkit's device connects them.
            const auto theirs = portsOf (name.toStdString(), JackPortIsInput);
            const auto ours = ports (JackPortIsOutput);
            std::vector<std::pair<std::string, std::string>> pairs;

            for (const auto& port : ours)
                if (clientOf (port).rfind (program + "-", 0) == 0)
                    return Connection::impossible; // another client of the program's name: ours cannot be told

            for (int bit = outputs.findNextSetBit (0); bit >= 0; bit = outputs.findNextSetBit (bit + 1))
            {
                const auto from = program + ":out_" + std::to_string (bit + 1);

                if (bit >= (int) theirs.size() || std::find (ours.begin(), ours.end(), from) == ours.end())
                    return Connection::impossible;

                pairs.emplace_back (from, theirs[(size_t) bit]);
            }

            auto result = Connection::there;

            for (const auto& [from, to] : pairs)
            {
                const int error = lib.connect (client, from.c_str(), to.c_str());

                if (error == 0 && result == Connection::there)
                    result = Connection::made;
                else if (error != 0 && error != EEXIST)
                    result = Connection::refused;
            }

            return result;
        }

    private:
        // Full names of the ports with the flags given, in the server's order
        // (read from the server's shared memory: no request to the server).
        std::vector<std::string> ports (unsigned long flags) const
        {
            std::vector<std::string> names;

            if (gone.load())
                return names;

            if (const char** list = lib.getPorts (client, nullptr, nullptr, flags))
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

        // On libjack's notification thread.
        static void clientRegistered (const char* name, int, void* self)
        {
            auto& graph = *static_cast<JackGraph*> (self);

            if (name != nullptr)
            {
                const std::lock_guard<std::mutex> hold (graph.lock);
                ++graph.changes[name];
            }

            graph.triggerAsyncUpdate();
        }

        static void portRegistered (jack_port_id_t, int, void* self)
        {
            static_cast<JackGraph*> (self)->triggerAsyncUpdate();
        }

        // Also when a client becomes active: nothing else tells of it.
        static int graphReordered (void* self)
        {
            auto& graph = *static_cast<JackGraph*> (self);
            ++graph.reorderCount;
            graph.triggerAsyncUpdate();
            return 0;
        }

        static void shutDown (jack_status_t, const char*, void* self)
        {
            auto& graph = *static_cast<JackGraph*> (self);
            graph.gone.store (true);
            graph.triggerAsyncUpdate();
        }

        void handleAsyncUpdate() override
        {
            if (onChange)
                onChange();
        }

        const Library& lib;
        const std::string program;
        jack_client_t* client = nullptr;
        std::atomic<bool> gone{false};
        std::atomic<int> reorderCount{0};
        mutable std::mutex lock;
        std::map<std::string, int> changes;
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

std::unique_ptr<ClientGraph> openFor (const juce::String& deviceType)
{
    return deviceType == "JACK" ? open() : nullptr;
}
} // namespace kzr::jackgraph
