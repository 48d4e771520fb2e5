// libjack's table of wake-ups against a server of the test's own. Run by
// tests/support/own_jack_server.sh (see OwnJackServer); skipped elsewhere.
#include "shell/JackDevice.h"
#include "shell/JackDeviceType.h"
#include "shell/JackLayer.h"
#include "shell/StaleWakeUps.h"
#include "support/LogCapture.h"
#include "support/OwnJackServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace
{
// What this test program's shm_open does with a client's open: nothing
// unless armed; armed, the first map of a shared segment of the server
// (made once the server added the client, before libjack attached the
// client's own control) is held until released, at most 5 s.
enum HoldState
{
    off,
    armed,
    holding,
    released
};

std::atomic<int> holdState{off};
} // namespace

// The executable's own shm_open comes before the C library's for libjack,
// loaded at run time (exported by the tests' link).
extern "C" int shm_open (const char* name, int flags, mode_t mode)
{
    using Real = int (*) (const char*, int, mode_t);
    static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "shm_open"));
    int expected = armed;

    if (name != nullptr && std::strncmp (name, "/jack-", 6) == 0 && std::strcmp (name, "/jack-shm-registry") != 0 &&
        holdState.compare_exchange_strong (expected, holding))
    {
        for (int i = 0; i < 1000 && holdState.load() == holding; ++i)
            usleep (5000);
    }

    return real (name, flags, mode);
}

namespace kzr
{
namespace
{
    // Disarms the hold however the test ends.
    struct Hold
    {
        Hold() { holdState = armed; }
        ~Hold() { holdState = off; }
        bool reached() const
        {
            return test::waitUntil ([] { return holdState.load() == holding; }, 10000);
        }
        void release() { holdState = released; }
    };

    // Another process's client of the server, "w" (a metronome with one
    // output port), until it is killed.
    struct OtherClient
    {
        std::string start()
        {
            const char* args[] = {"jack_metro", "-n", "w", "-b", "60", nullptr};
            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init (&files);
            posix_spawn_file_actions_addopen (&files, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2 (&files, 1, 2);
            const int error = posix_spawnp (&pid, "jack_metro", &files, nullptr, const_cast<char**> (args), environ);
            posix_spawn_file_actions_destroy (&files);

            if (error != 0)
            {
                pid = 0;
                return std::string ("step \"start jack_metro\": ") + std::strerror (error);
            }

            const bool there =
                test::waitUntil ([] { return test::OwnJackServer::ports().find ("w:") != std::string::npos; }, 10000);
            return there ? "" : "step \"jack_metro's client there\": not within 10 s";
        }

        void kill()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
                pid = 0;
            }
        }

        ~OtherClient() { kill(); }

        pid_t pid = 0;
    };

    bool deletedWakeUpMapped()
    {
        for (const auto& line : juce::StringArray::fromLines (StaleWakeUps::ownMaps()))
            if (StaleWakeUps::isGoneWakeUp (line))
                return true;

        return false;
    }

    struct Cycles : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int count, int samples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int i = 0; i < count; ++i)
                juce::FloatVectorOperations::clear (outputs[i], samples);

            cycles.fetch_add (1);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> cycles{0};
    };
} // namespace

// A client that leaves while the program's one client opens (here between
// the server adding it and libjack attaching its control) stays in libjack's
// table with its deleted futex, and the client that takes its number is
// never woken: nothing plays. The layer finds it at looks a second apart,
// closes its client (the process then holds none, which empties the table)
// and opens it again, once, saying so; a device then plays.
TEST (JackWakeUpsOnOwnJackServer, AWakeUpKeptAsTheClientOpensIsForgottenByOneReopen)
{
    if (test::OwnJackServer::folder().empty())
        GTEST_SKIP() << "needs a JACK server of its own: run by own_jack_server.sh";

    test::OwnJackServer server;
    ASSERT_EQ (server.start(), "");
    OtherClient other;
    ASSERT_EQ (other.start(), "");
    ASSERT_FALSE (deletedWakeUpMapped());
    test::LogCapture log;

    std::shared_ptr<JackLayer> layer;

    {
        Hold hold;
        std::thread leaves (
            [&]
            {
                if (hold.reached())
                {
                    other.kill();
                    // The server hears the client's socket end and tells the opening client.
                    usleep (500 * 1000);
                }

                hold.release();
            });
        JackLayer::Options options;
        options.clientName = "kzr-wake-test";
        layer = std::make_shared<JackLayer> (options);
        leaves.join();
    }

    ASSERT_EQ (other.pid, 0) << "step \"the open held\": it never mapped a segment of the server";
    ASSERT_TRUE (test::waitUntil ([&] { return layer->graph().connected; }, 10000)) << "step \"the client opens\"";
    ASSERT_TRUE (test::waitUntil ([&] { return layer->graph().opens >= 2 && layer->graph().connected; }, 10000))
        << "step \"closed and opened again\"\n"
        << StaleWakeUps::ownMaps();
    EXPECT_FALSE (deletedWakeUpMapped()) << StaleWakeUps::ownMaps();
    EXPECT_EQ (log.lines().size(), 1) << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("kzr-wake-test (JACK) fechado: o JACK guardou o sinal de um cliente que ja saiu"));

    JackDeviceType type (layer);
    type.scanForDevices();
    Cycles played; // outlives the device, which tells it of its stop
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", {}));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->open ({}, juce::BigInteger (0b11), 48000.0, 256), "");
    device->start (&played);
    EXPECT_TRUE (test::waitUntil ([&] { return played.cycles.load() > 10; }, 5000)) << "the device does not play";
    EXPECT_EQ (layer->graph().opens, 2);
}
} // namespace kzr
