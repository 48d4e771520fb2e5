// A JACK client for the end-to-end tests: it joins the server under the name
// given with two inputs and two outputs, as a bridged interface does, but
// takes part in the graph (and so accepts connections) only after the seconds
// given, as a bridge that opens its card slowly. Once active it passes its
// inputs on to its outputs. It prints "registered" and then "active" on
// standard output, and ends on SIGTERM or SIGINT.
//
// Usage: kzr_late_client <client name> <seconds before it activates>

#include <jack/jack.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
constexpr int portCount = 2;
jack_port_t* inputs[portCount];
jack_port_t* outputs[portCount];
volatile std::sig_atomic_t stopAsked = 0;

void askStop (int)
{
    stopAsked = 1;
}

int process (jack_nframes_t frames, void*)
{
    for (int i = 0; i < portCount; ++i)
        std::memcpy (jack_port_get_buffer (outputs[i], frames), jack_port_get_buffer (inputs[i], frames),
                     frames * sizeof (jack_default_audio_sample_t));

    return 0;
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
    const long seconds = argc == 3 ? std::strtol (argv[2], nullptr, 10) : -1;

    if (seconds < 0 || seconds > 3600)
    {
        std::fprintf (stderr, "usage: kzr_late_client <client name> <seconds before it activates, 0..3600>\n");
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

    for (int i = 0; i < portCount; ++i)
    {
        const auto in = "input_" + std::to_string (i + 1);
        const auto out = "output_" + std::to_string (i + 1);
        inputs[i] = jack_port_register (client, in.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outputs[i] = jack_port_register (client, out.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

        if (inputs[i] == nullptr || outputs[i] == nullptr)
        {
            std::fprintf (stderr, "kzr_late_client: no ports\n");
            jack_client_close (client);
            return 1;
        }
    }

    jack_set_process_callback (client, process, nullptr);
    std::printf ("registered\n");
    std::fflush (stdout);

    waitTenths (seconds * 10);

    if (stopAsked == 0)
    {
        if (jack_activate (client) != 0)
        {
            std::fprintf (stderr, "kzr_late_client: could not activate\n");
            jack_client_close (client);
            return 1;
        }

        std::printf ("active\n");
        std::fflush (stdout);
    }

    while (stopAsked == 0)
        waitTenths (1);

    jack_client_close (client);
    return 0;
}
