// The JACK graph's own client against a server of the test's own that is
// killed. Run by tests/support/own_jack_server.sh (see OwnJackServer);
// skipped elsewhere.
#include "shell/JackClientGraph.h"
#include "support/OwnJackServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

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
} // namespace kzr
