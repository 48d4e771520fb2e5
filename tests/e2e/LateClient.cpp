// A JACK client for the end-to-end tests: it joins the server under the name
// given with two inputs and two outputs, as a bridged interface does, but
// takes part in the graph (and so accepts connections) only after the seconds
// given, as a bridge that opens its card slowly. Once active it passes its
// inputs on to its outputs. It prints "registered" and then "active" on
// standard output, and ends on SIGTERM or SIGINT.
//
// With --inputs-after it is the other way round, as JACK allows: it joins
// with its outputs (two, or as many as given), becomes active at once, and
// registers its inputs one by one the milliseconds given apart (a bridge that
// adds its channels one by one). It prints "active" and then "registered".
//
// Either way, on SIGUSR1 it unregisters its first input and registers it
// again 5 s later, as the same port in the same place of the server's list;
// on SIGUSR2 it does the same but in a later place: a port of its own holds
// the first input's place meanwhile (jack2 lists ports by their slot). It
// prints "away" and then "again".
//
// With --names its inputs have the names given, as many as there are,
// instead of "input_1" and on.
//
// Usage: kzr_late_client <client name> <seconds before it activates> [--names <name>,<name>...]
//        kzr_late_client <client name> --inputs-after <milliseconds between its inputs> [<inputs>]
//                        [--names <name>,<name>...]

#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int maxPorts = 8;
int portCount = 2;
std::vector<std::string> inputNames; // empty: "input_1" and on
// An input registered while the client is active is seen by the process
// callback from its next cycle on.
std::atomic<jack_port_t*> inputs[maxPorts];
jack_port_t* outputs[maxPorts];
volatile std::sig_atomic_t stopAsked = 0;
volatile std::sig_atomic_t againAsked = 0; // 1: in its place, 2: in a later place

void askStop (int)
{
    stopAsked = 1;
}

void askAgain (int signal)
{
    againAsked = signal == SIGUSR2 ? 2 : 1;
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
    const auto name = input && !inputNames.empty() ? inputNames[(size_t) index]
                                                   : (input ? "input_" : "output_") + std::to_string (index + 1);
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

// The first input unregistered and, 5 s later, registered again; in a later
// place of the server's list when asked, its slot held by another port.
bool registerFirstAgain (jack_client_t* client, bool laterPlace)
{
    auto* first = inputs[0].exchange (nullptr);
    usleep (100000); // a few cycles: the process callback no longer reads it
    jack_port_unregister (client, first);
    jack_port_t* holder = nullptr;

    if (laterPlace)
        holder = jack_port_register (client, "holder", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    say ("away");
    waitTenths (50);
    const bool registered = registerPort (client, 0, true);

    if (holder != nullptr)
        jack_port_unregister (client, holder);

    say ("again");
    return registered;
}
} // namespace

// The names of "a,b,c", none of them empty.
std::vector<std::string> namesOf (const char* list)
{
    std::vector<std::string> names;
    std::string rest (list);

    for (std::size_t comma; (comma = rest.find (',')) != std::string::npos; rest.erase (0, comma + 1))
        names.push_back (rest.substr (0, comma));

    names.push_back (rest);

    for (const auto& name : names)
        if (name.empty())
            return {};

    return names;
}

int main (int argc, char** argv)
{
    // The input names, when given, end the arguments.
    bool badNames = false;

    if (argc >= 5 && std::strcmp (argv[argc - 2], "--names") == 0)
    {
        inputNames = namesOf (argv[argc - 1]);
        badNames = inputNames.empty() || inputNames.size() > (std::size_t) maxPorts;
        argc -= 2;
    }

    const bool inputsAfter = (argc == 4 || argc == 5) && std::strcmp (argv[2], "--inputs-after") == 0;
    const long amount = argc == 3     ? std::strtol (argv[2], nullptr, 10)
                        : inputsAfter ? std::strtol (argv[3], nullptr, 10)
                                      : -1;
    portCount = argc == 5 && inputsAfter ? (int) std::strtol (argv[4], nullptr, 10) : 2;

    if (!inputNames.empty())
        portCount = argc == 5 && inputsAfter && portCount != (int) inputNames.size() ? 0 : (int) inputNames.size();

    if (amount < 0 || amount > 3600 || portCount < 1 || portCount > maxPorts || badNames)
    {
        std::fprintf (stderr, "usage: kzr_late_client <client name> <seconds before it activates, 0..3600> [--names "
                              "<name>,<name>...]\n"
                              "       kzr_late_client <client name> --inputs-after <milliseconds, 0..3600> [<inputs, "
                              "1..8>] [--names <name>,<name>...]\n");
        return 2;
    }

    std::signal (SIGTERM, askStop);
    std::signal (SIGINT, askStop);
    std::signal (SIGUSR1, askAgain);
    std::signal (SIGUSR2, askAgain);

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
    {
        if (againAsked != 0)
        {
            const bool laterPlace = againAsked == 2;
            againAsked = 0;

            if (!registerFirstAgain (client, laterPlace))
                return quit (1);
        }

        waitTenths (1);
    }

    return quit (0);
}
