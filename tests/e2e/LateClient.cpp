// A JACK client for the end-to-end tests: it joins the server under the name
// given with two inputs and two outputs, as a bridged interface does, but
// takes part in the graph (and so accepts connections) only after the seconds
// given, as a bridge that opens its card slowly. Once active it passes its
// inputs on to its outputs. It prints "registered" and then "active" on
// standard output, and ends on SIGTERM or SIGINT.
//
// With --inputs-after it is the other way round, as JACK allows: it joins
// with its outputs, becomes active at once, and registers its first input
// then its second the milliseconds given apart (a bridge that adds its
// channels one by one). It prints "active" and then "registered".
//
// Usage: kzr_late_client <client name> <seconds before it activates>
//        kzr_late_client <client name> --inputs-after <milliseconds between its inputs>

#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
constexpr int portCount = 2;
// An input registered while the client is active is seen by the process
// callback from its next cycle on.
std::atomic<jack_port_t*> inputs[portCount];
jack_port_t* outputs[portCount];
volatile std::sig_atomic_t stopAsked = 0;

void askStop (int)
{
    stopAsked = 1;
}

int process (jack_nframes_t frames, void*)
{
    for (int i = 0; i < portCount; ++i)
    {
        auto* out = jack_port_get_buffer (outputs[i], frames);
        const auto bytes = frames * sizeof (jack_default_audio_sample_t);

        if (auto* in = inputs[i].load())
            std::memcpy (out, jack_port_get_buffer (in, frames), bytes);
        else
            std::memset (out, 0, bytes);
    }

    return 0;
}

bool registerPort (jack_client_t* client, int index, bool input)
{
    const auto name = (input ? "input_" : "output_") + std::to_string (index + 1);
    auto* port = jack_port_register (client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                     input ? JackPortIsInput : JackPortIsOutput, 0);

    if (input)
        inputs[index] = port;
    else
        outputs[index] = port;

    if (port == nullptr)
        std::fprintf (stderr, "kzr_late_client: no port %s\n", name.c_str());

    return port != nullptr;
}

void say (const char* what)
{
    std::printf ("%s\n", what);
    std::fflush (stdout);
}

// Waits the tenths of a second given, or less when asked to stop.
void waitTenths (long tenths)
{
    for (long i = 0; i < tenths && stopAsked == 0; ++i)
        usleep (100000);
}
} // namespace

int main (int argc, char** argv)
{
    const bool inputsAfter = argc == 4 && std::strcmp (argv[2], "--inputs-after") == 0;
    const long amount = argc == 3 || inputsAfter ? std::strtol (argv[argc - 1], nullptr, 10) : -1;

    if (amount < 0 || amount > 3600)
    {
        std::fprintf (stderr, "usage: kzr_late_client <client name> <seconds before it activates, 0..3600>\n"
                              "       kzr_late_client <client name> --inputs-after <milliseconds, 0..3600>\n");
        return 2;
    }

    std::signal (SIGTERM, askStop);
    std::signal (SIGINT, askStop);

    jack_status_t status{};
    jack_client_t* client = jack_client_open (argv[1], JackOptions (JackNoStartServer | JackUseExactName), &status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "kzr_late_client: no JACK client (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    const auto quit = [client] (int code)
    {
        jack_client_close (client);
        return code;
    };

    for (int i = 0; i < portCount; ++i)
        if ((!inputsAfter && !registerPort (client, i, true)) || !registerPort (client, i, false))
            return quit (1);

    jack_set_process_callback (client, process, nullptr);

    if (inputsAfter)
    {
        if (jack_activate (client) != 0)
        {
            std::fprintf (stderr, "kzr_late_client: could not activate\n");
            return quit (1);
        }

        say ("active");

        for (int i = 0; i < portCount; ++i)
        {
            if (i > 0)
                usleep ((useconds_t) amount * 1000);

            if (!registerPort (client, i, true))
                return quit (1);
        }

        say ("registered");
    }
    else
    {
        say ("registered");
        waitTenths (amount * 10);

        if (stopAsked == 0)
        {
            if (jack_activate (client) != 0)
            {
                std::fprintf (stderr, "kzr_late_client: could not activate\n");
                return quit (1);
            }

            say ("active");
        }
    }

    while (stopAsked == 0)
        waitTenths (1);

    return quit (0);
}
