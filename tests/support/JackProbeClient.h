#pragma once

#include "shell/JackLibrary.h"

#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace kzr::test
{
// A JACK client of the test's own with audio inputs "in_1".."in_N" (or the
// names given) that measures what reaches each (the largest absolute sample
// of the last cycle), as an interface bridged into the server would hear
// it. It can register an input while active, and link and unlink ports, as
// a patchbay does by hand.
class JackProbeClient
{
public:
    ~JackProbeClient() { close(); }

    // Empty on success, else what failed, with the step's name.
    std::string open (const std::string& name, int inputs, const std::vector<std::string>& names = {})
    {
        const auto& lib = jack::library();

        if (!lib.loaded())
            return "step \"load libjack\": not loaded";

        jack_status_t status{};
        client = lib.clientOpen (name.c_str(), JackNoStartServer, &status);

        if (client == nullptr)
            return "step \"open the probe client\": status " + std::to_string (status);

        for (int i = 0; i < inputs; ++i)
        {
            const auto inputName =
                i < static_cast<int> (names.size()) ? names[static_cast<size_t> (i)] : "in_" + std::to_string (i + 1);

            if (!addInput (inputName))
                return "step \"register the probe's inputs\"";
        }

        lib.onProcess (client, process, this);
        return lib.activate (client) == 0 ? std::string() : "step \"activate the probe client\"";
    }

    // Registers one more input (also while the client runs); false when refused or full.
    bool addInput (const std::string& name)
    {
        const int index = count.load();

        if (client == nullptr || index >= maxInputs)
            return false;

        auto* port = jack::library().portRegister (client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

        if (port == nullptr)
            return false;

        levels[static_cast<size_t> (index)] = 0.0f;
        ports[static_cast<size_t> (index)] = port;
        count = index + 1;
        return true;
    }

    void close()
    {
        if (client != nullptr)
            jack::library().clientClose (client);

        client = nullptr;
        count = 0;
    }

    float level (int input) const { return levels[static_cast<size_t> (input)].load(); }

    bool link (const std::string& from, const std::string& to)
    {
        return jack::library().connect (client, from.c_str(), to.c_str()) == 0;
    }

    bool unlink (const std::string& from, const std::string& to)
    {
        return jack::library().disconnect (client, from.c_str(), to.c_str()) == 0;
    }

private:
    static int process (jack_nframes_t frames, void* arg)
    {
        const jack::CancelHeld held; // the close cancels this thread
        auto& self = *static_cast<JackProbeClient*> (arg);

        for (size_t i = 0; i < static_cast<size_t> (self.count.load()); ++i)
        {
            const auto* samples = static_cast<const float*> (jack::library().portBuffer (self.ports[i], frames));
            float peak = 0.0f;

            for (jack_nframes_t s = 0; s < frames; ++s)
                peak = std::max (peak, std::abs (samples[s]));

            self.levels[i].store (peak);
        }

        return 0;
    }

    static constexpr int maxInputs = 16;
    jack_client_t* client = nullptr;
    // Filled before the count that lets the process callback reach them.
    std::array<jack_port_t*, maxInputs> ports{};
    std::array<std::atomic<float>, maxInputs> levels{};
    std::atomic<int> count{0};
};
} // namespace kzr::test
