// Loaded into a JACK server (jackd) with LD_PRELOAD: a server whose stop
// takes long, as one whose driver takes seconds to close (a FireWire or
// network back-end, a USB interface in a bad state). Once the server has told
// its clients of its end and starts to close, the whole server process stops
// for KZR_HELD_STOP_MS milliseconds (as under a debugger's breakpoint: none of
// its threads answers), then the stop goes on. With KZR_HELD_STOP_FILE
// instead, the milliseconds are read from that file as the stop comes (a
// script that decides each stop's kind after the server started).
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace
{
using Close = int (*) (void* server);

void holdTheWholeServer (long ms)
{
    const pid_t server = getpid();
    const pid_t waker = fork();

    if (waker == 0)
    {
        usleep (static_cast<useconds_t> (ms) * 1000);
        kill (server, SIGCONT);
        _exit (0);
    }

    if (waker > 0)
        kill (server, SIGSTOP);
}
} // namespace

// jackd's Jack::JackServer::Close(), called once its clients were told of its end.
extern "C" int _ZN4Jack10JackServer5CloseEv (void* server)
{
    static const auto next = reinterpret_cast<Close> (dlsym (RTLD_NEXT, "_ZN4Jack10JackServer5CloseEv"));
    long ms = 0;

    if (const char* given = std::getenv ("KZR_HELD_STOP_MS"))
    {
        ms = std::strtol (given, nullptr, 10);
    }
    else if (const char* file = std::getenv ("KZR_HELD_STOP_FILE"))
    {
        if (std::FILE* f = std::fopen (file, "r"))
        {
            if (std::fscanf (f, "%ld", &ms) != 1)
                ms = 0;

            std::fclose (f);
        }
    }

    if (ms > 0)
    {
        std::fprintf (stderr, "kzr_held_stop: the stop held %ld ms\n", ms);
        holdTheWholeServer (ms);
    }

    return next != nullptr ? next (server) : -1;
}
