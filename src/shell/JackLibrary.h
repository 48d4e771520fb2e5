#pragma once

#include <jack/jack.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace kzr::jack
{
// libjack's functions, found at run time: the program runs without JACK
// installed. Loaded once for the process; its error and info printers say
// nothing (a failed open while no server runs prints its reasons at every
// try, and the program logs what it needs itself).
struct Library
{
    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_set_process_callback) onProcess = nullptr;
    decltype (&::jack_set_client_registration_callback) onClient = nullptr;
    decltype (&::jack_set_port_registration_callback) onPort = nullptr;
    decltype (&::jack_set_port_connect_callback) onConnect = nullptr;
    decltype (&::jack_set_graph_order_callback) onOrder = nullptr;
    decltype (&::jack_set_xrun_callback) onXrun = nullptr;
    decltype (&::jack_on_shutdown) onShutdown = nullptr;
    decltype (&::jack_on_info_shutdown) onInfoShutdown = nullptr;
    decltype (&::jack_get_sample_rate) sampleRate = nullptr;
    decltype (&::jack_get_buffer_size) bufferSize = nullptr;
    decltype (&::jack_get_client_name) clientName = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_port_unregister) portUnregister = nullptr;
    decltype (&::jack_port_get_buffer) portBuffer = nullptr;
    decltype (&::jack_port_by_id) portById = nullptr;
    decltype (&::jack_port_name) portName = nullptr;
    decltype (&::jack_port_by_name) portByName = nullptr;
    decltype (&::jack_port_get_all_connections) allConnections = nullptr;
    decltype (&::jack_get_ports) getPorts = nullptr;
    decltype (&::jack_free) free = nullptr;
    decltype (&::jack_connect) connect = nullptr;
    decltype (&::jack_disconnect) disconnect = nullptr;
    // libjack 1.9 (jackd2's) rather than PipeWire's JACK layer: only it keeps
    // the table of wake-ups that StaleWakeUps looks at.
    bool jackd2 = false;

    bool loaded() const { return clientOpen != nullptr; }
};

// The process's one copy; not loaded() when libjack is missing or lacks a function.
const Library& library();

// A port's own name: its full name ("client:port") after the client's.
const char* portOwnName (const char* fullName);

// libjack's close cancels its own threads asynchronously, at any
// instruction; a cancel landing in a noexcept frame ends the process.
// Held off (disabled and deferred) for a callback's length.
struct CancelHeld
{
    CancelHeld()
    {
        pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &oldState);
        pthread_setcanceltype (PTHREAD_CANCEL_DEFERRED, &oldType);
    }

    // A cancel that came meanwhile acts as the hold ends, inside this
    // destructor: it must let the thread's unwinding through, which a
    // destructor (noexcept by default) would turn into std::terminate.
    ~CancelHeld() noexcept (false)
    {
        if (forGood)
            return;

#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer does not see a cancel unwind the thread's
        // frames: told here, so the thread's end reads no stale stack poison.
        struct Unwound
        {
            bool returned = false;
            ~Unwound()
            {
                if (!returned)
                    __asan_handle_no_return();
            }
        } unwound;
#endif
        pthread_setcanceltype (oldType, nullptr); // Linux takes no old value
        pthread_setcancelstate (oldState, nullptr);
#if defined(__SANITIZE_ADDRESS__)
        unwound.returned = true;
#endif
    }

    CancelHeld (const CancelHeld&) = delete;
    CancelHeld& operator= (const CancelHeld&) = delete;

    // From a server's end on, libjack's thread tells of the ports and
    // clients the server takes away under a lock of its whole library; a
    // cancel landing there left the lock taken for good.
    bool forGood = false;
    int oldState = 0, oldType = 0;
};
} // namespace kzr::jack
