// The JACK graph's own client against a server of the test's own that is
// killed. Run by tests/support/own_jack_server.sh (see OwnJackServer);
// skipped elsewhere.
#include "shell/JackBusy.h"
#include "shell/JackClientGraph.h"
#include "support/OwnJackServer.h"
#include "support/PlayingJackDevice.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace kzr
{
namespace
{
    int openFiles()
    {
        return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    }

} // namespace

// The graph's client of an ended server is dropped once the message thread
// hears of the end, and never closed after another client of the process was
// opened (here a scan, as the device selector makes at every change of the
// device manager): libjack 1.9 frees every client of an ended server at the
// process's next open, and a close after that reached freed memory. The
// graph tells of the end, and its files are gone after that open.
TEST (JackGraphOnOwnJackServer, AnotherOpenAfterItsServersEndLeavesNothingToClose)
{
    if (test::OwnJackServer::folder().empty())
        GTEST_SKIP() << "needs a JACK server of its own: run by own_jack_server.sh";

    const int filesBefore = openFiles();
    test::OwnJackServer server;
    ASSERT_EQ (server.start(), "");
    auto graph = jackgraph::open();
    ASSERT_NE (graph, nullptr);
    int told = 0;
    graph->onChange = [&told] { ++told; };
    ASSERT_TRUE (test::drainMessages());
    told = 0;

    server.kill();
    ASSERT_TRUE (test::waitUntil ([&] { return told > 0 && graph->serverGone(); }, 10000))
        << "step \"the server's end heard\"";

    std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    type->scanForDevices();
    EXPECT_TRUE (type->getDeviceNames (false).isEmpty());
    graph.reset();

    EXPECT_EQ (openFiles(), filesBefore);
}

// A server stopped in order tells its clients of its end, then goes on telling
// of the ports and clients it takes away (the device's, closed after the
// graph was dropped). The graph dropped at once after the end leaves what
// those callbacks reach in place until they can come no more (a SEGV of the
// program, 2 runs in 2 of the device-recovery test beside busy loops, when it
// did not).
TEST (JackGraphOnOwnJackServer, AServerStoppedInOrderMayTellAfterItsEnd)
{
    if (test::OwnJackServer::folder().empty())
        GTEST_SKIP() << "needs a JACK server of its own: run by own_jack_server.sh";

    test::OwnJackServer server;
    ASSERT_EQ (server.start(), "");

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        if (!server.running())
        {
            ASSERT_EQ (server.start(), "");
        }

        test::PlayingJackDevice played;
        ASSERT_NO_FATAL_FAILURE (played.open());
        auto& device = played.device;
        auto& type = played.type;

        auto graph = jackgraph::open();
        ASSERT_NE (graph, nullptr);
        ASSERT_TRUE (test::drainMessages());

        // As the device recovery does: the graph dropped, then the device
        // closed, whose client the stopping server then takes away and tells of.
        std::thread stopper ([&server] { server.stop(); });
        ASSERT_TRUE (test::waitUntil ([&] { return graph->serverGone(); }, 10000)) << "step \"the server's end heard\"";
        graph.reset();
        device.reset();
        stopper.join();
        test::waitUntil ([] { return false; }, 300);
        type->scanForDevices();
    }
}

// A server stopped in order whose stop then holds for seconds (a driver slow
// to close): the graph and the device dropped at once after the end (as the
// device recovery drops them) leave what the later notices reach in place,
// and a graph asked for meanwhile is not opened (before: its open waited for
// libjack's lock, taken by the device's close, which waits for the stop: the
// message thread froze for the whole stop). Once the stop ended, a graph of a
// new server opens.
TEST (JackGraphOnOwnJackServer, AStopHeldAfterItsEndNoticeLeavesNoOpenWaiting)
{
    if (test::OwnJackServer::folder().empty())
        GTEST_SKIP() << "needs a JACK server of its own: run by own_jack_server.sh";

    constexpr int heldMs = 8000;
    test::OwnJackServer server;
    ASSERT_EQ (server.start (heldMs), "");
    test::PlayingJackDevice played;
    ASSERT_NO_FATAL_FAILURE (played.open());
    auto& device = played.device;
    auto graph = jackgraph::open();
    ASSERT_NE (graph, nullptr);
    ASSERT_TRUE (test::drainMessages());

    server.beginStop();
    ASSERT_TRUE (test::waitUntil ([&] { return graph->serverGone(); }, 10000)) << "step \"the server's end heard\"";
    ASSERT_TRUE (test::waitUntil ([&] { return !device->isPlaying(); }, 10000)) << "step \"the device's end heard\"";
    graph.reset();
    device.reset();

    EXPECT_TRUE (jackgraph::openWouldWait());
    EXPECT_EQ (jackgraph::open(), nullptr);
    EXPECT_TRUE (server.stillThere()) << "the graph's open waited for the server's stop";

    ASSERT_TRUE (test::waitUntil ([&] { return !server.stillThere(); }, heldMs + 20000))
        << "step \"the server's stop ends\"";
    ASSERT_TRUE (test::waitUntil ([] { return !jackgraph::openWouldWait(); }, 20000))
        << "step \"the close returns and the told threads end\"";
    test::waitUntil ([] { return false; }, 300);

    ASSERT_EQ (server.start(), "");
    graph = jackgraph::open();
    EXPECT_NE (graph, nullptr);
}
} // namespace kzr
