/*
 * Loads libjack at run time and fills a Library with its functions, tried first under the
 * versioned library name and then the plain one. If any required symbol is missing, the caller
 * gets an empty Library whose loaded() is false. library() runs the load once and hands out that
 * single copy. portOwnName strips the client part from a full port name.
 */
#include "shell/JackLibrary.h"

#include <dlfcn.h>

#include <cstring>

namespace kzr::jack
{
namespace
{
    template <typename Function>
    bool find (void* handle, Function& function, const char* name)
    {
        // The dlsym result is cast to the member's own function-pointer type; it is true only when
        // the symbol exists.
        function = reinterpret_cast<Function> (dlsym (handle, name));
        return function != nullptr;
    }

    // Discards every message; it is installed as both the error and the info printer.
    void quiet (const char*) {}

    Library load()
    {
        void* handle = dlopen ("libjack.so.0", RTLD_LAZY);

        if (handle == nullptr)
            handle = dlopen ("libjack.so", RTLD_LAZY);

        if (handle == nullptr)
            return {};

        Library lib;
        // && short-circuits, so lookups stop at the first missing symbol and the partly filled lib
        // is dropped.
        const bool all =
            find (handle, lib.clientOpen, "jack_client_open") && find (handle, lib.clientClose, "jack_client_close") &&
            find (handle, lib.activate, "jack_activate") && find (handle, lib.onProcess, "jack_set_process_callback") &&
            find (handle, lib.onClient, "jack_set_client_registration_callback") &&
            find (handle, lib.onPort, "jack_set_port_registration_callback") &&
            find (handle, lib.onConnect, "jack_set_port_connect_callback") &&
            find (handle, lib.onOrder, "jack_set_graph_order_callback") &&
            find (handle, lib.onXrun, "jack_set_xrun_callback") && find (handle, lib.onShutdown, "jack_on_shutdown") &&
            find (handle, lib.onInfoShutdown, "jack_on_info_shutdown") &&
            find (handle, lib.sampleRate, "jack_get_sample_rate") &&
            find (handle, lib.bufferSize, "jack_get_buffer_size") &&
            find (handle, lib.clientName, "jack_get_client_name") &&
            find (handle, lib.portRegister, "jack_port_register") &&
            find (handle, lib.portUnregister, "jack_port_unregister") &&
            find (handle, lib.portBuffer, "jack_port_get_buffer") && find (handle, lib.portById, "jack_port_by_id") &&
            find (handle, lib.portName, "jack_port_name") && find (handle, lib.portByName, "jack_port_by_name") &&
            find (handle, lib.allConnections, "jack_port_get_all_connections") &&
            find (handle, lib.getPorts, "jack_get_ports") && find (handle, lib.free, "jack_free") &&
            find (handle, lib.connect, "jack_connect") && find (handle, lib.disconnect, "jack_disconnect");

        void (*setError) (void (*) (const char*)) = nullptr;
        void (*setInfo) (void (*) (const char*)) = nullptr;

        // The two printer setters are required as well; lacking either also yields an empty
        // Library.
        if (!all || !find (handle, setError, "jack_set_error_function") ||
            !find (handle, setInfo, "jack_set_info_function"))
            return {};

        using VersionString = const char* (*) ();
        // This symbol is optional: when it is absent, the library does not count as jackd2. Only a
        // version string beginning "1.9." sets the flag.
        const auto version = reinterpret_cast<VersionString> (dlsym (handle, "jack_get_version_string"));
        lib.jackd2 = version != nullptr && std::strncmp (version(), "1.9.", 4) == 0;

        // The printers are silenced only after every lookup has succeeded.
        setError (quiet);
        setInfo (quiet);
        return lib;
    }
} // namespace

const Library& library()
{
    // A function-local static runs load() once, even with concurrent first calls.
    static const Library lib = load();
    return lib;
}

const char* portOwnName (const char* fullName)
{
    // The split is at the first colon: "system:playback_1" gives "playback_1". A name with no
    // colon is returned whole.
    const char* colon = std::strchr (fullName, ':');
    return colon != nullptr ? colon + 1 : fullName;
}
} // namespace kzr::jack
