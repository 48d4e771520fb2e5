// libjack's table of wake-ups against a server of the test's own. Run by
// tests/support/own_jack_server.sh (see OwnJackServer); skipped elsewhere.
#include "shell/JackClientGraph.h"
#include "shell/StaleWakeUps.h"
#include "support/OwnJackServer.h"
#include "support/PlayingJackDevice.h"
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

            // Each scan opens and closes a client: the process holds none after it.
            std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
            const bool there = test::waitUntil (
                [&]
                {
                    type->scanForDevices();
                    return type->getDeviceNames (true).contains ("w");
                },
                10000);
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

    // The graph's open, held where libjack ignores a client's leaving while
    // the other client leaves; null when it could not be opened.
    std::unique_ptr<ClientGraph> openAsTheOtherLeaves (OtherClient& other)
    {
        std::unique_ptr<ClientGraph> graph;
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
        graph = jackgraph::open();
        leaves.join();
        return graph;
    }

    bool deletedWakeUpMapped()
    {
        for (const auto& line : juce::StringArray::fromLines (StaleWakeUps::ownMaps()))
            if (StaleWakeUps::isGoneWakeUp (line))
                return true;

        return false;
    }

    // The graph closed (aside), and the close returned.
    bool closedAndDone (std::unique_ptr<ClientGraph>& graph)
    {
        graph.reset();
        return test::waitUntil ([] { return !jackgraph::openWouldWait(); }, 20000);
    }

    // A server of the test's own with another process's client on it.
    class JackWakeUpsOnOwnJackServer : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (test::OwnJackServer::folder().empty())
                GTEST_SKIP() << "needs a JACK server of its own: run by own_jack_server.sh";

            ASSERT_EQ (server.start(), "");
            ASSERT_EQ (other.start(), "");
        }

        test::OwnJackServer server;
        OtherClient other;
    };
} // namespace

// A client that leaves while the process's only client opens (here between
// the server adding it and libjack attaching its control) stays in libjack's
// table with its deleted futex; the graph finds it at looks a second apart.
// Once the process holds no client, the table is empty again.
TEST_F (JackWakeUpsOnOwnJackServer, AClientThatLeavesAsTheProcessOpensIsFoundUntilNoClientIsHeld)
{
    ASSERT_FALSE (deletedWakeUpMapped());

    auto graph = openAsTheOtherLeaves (other);

    ASSERT_NE (graph, nullptr) << "step \"the graph's open\"";
    ASSERT_EQ (other.pid, 0) << "step \"the open held\": it never mapped a segment of the server";
    EXPECT_TRUE (deletedWakeUpMapped()) << StaleWakeUps::ownMaps();
    EXPECT_FALSE (graph->wakesGoneClients()) << "found at the first look";
    usleep (1100 * 1000);
    EXPECT_TRUE (graph->wakesGoneClients()) << "not found a second later";

    ASSERT_TRUE (closedAndDone (graph)) << "step \"the graph's close returns\"";
    graph = jackgraph::open();
    ASSERT_NE (graph, nullptr);
    EXPECT_FALSE (deletedWakeUpMapped()) << StaleWakeUps::ownMaps();
    EXPECT_FALSE (graph->wakesGoneClients());
    usleep (1100 * 1000);
    EXPECT_FALSE (graph->wakesGoneClients());

    // Closed before its server goes.
    EXPECT_TRUE (closedAndDone (graph));
}

// The device's client opened next (no scan between, whose own client would
// take the number and, closing, forget the wake-up) takes the number of the
// client that left, and libjack, "already connected" there, waits on the
// dead futex: the device never plays. Closed with the graph, so that the
// process holds no client, it plays once opened again.
TEST_F (JackWakeUpsOnOwnJackServer, ADeviceOnTheNumberOfAKeptWakeUpPlaysOnlyOnceTheProcessHeldNoClient)
{
    test::PlayingJackDevice played;
    played.scan();
    auto graph = openAsTheOtherLeaves (other);
    ASSERT_NE (graph, nullptr) << "step \"the graph's open\"";
    ASSERT_TRUE (deletedWakeUpMapped()) << "step \"the wake-up kept\"";

    ASSERT_NO_FATAL_FAILURE (played.open());
    EXPECT_FALSE (graph->wakesGoneClients());
    usleep (1100 * 1000);
    EXPECT_TRUE (graph->wakesGoneClients());
    EXPECT_EQ (played.silence.cycles.load(), 0) << "the device played";

    played.device.reset();
    ASSERT_TRUE (closedAndDone (graph)) << "step \"the graph's close returns\"";
    graph = jackgraph::open();
    ASSERT_NE (graph, nullptr);
    ASSERT_NO_FATAL_FAILURE (played.open());
    EXPECT_TRUE (test::waitUntil ([&] { return played.silence.cycles.load() > 10; }, 5000))
        << "the device opened again does not play";
    EXPECT_FALSE (deletedWakeUpMapped()) << StaleWakeUps::ownMaps();

    // Closed before their server goes.
    played.device.reset();
    EXPECT_TRUE (closedAndDone (graph));
}
} // namespace kzr
