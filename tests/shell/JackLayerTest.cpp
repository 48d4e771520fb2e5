// The program's one JACK client against servers of the test's own: killed,
// stopped in order or hung at each step. Run by
// tests/support/own_jack_server.sh (see OwnJackServer); skipped elsewhere.
#include "shell/JackLayer.h"
#include "shell/JackDevice.h"
#include "shell/JackDeviceType.h"
#include "shell/JackLayerGraph.h"
#include "support/JackProbeClient.h"
#include "support/LogCapture.h"
#include "support/OwnJackServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace kzr
{
namespace
{
    // Plays a constant level on each channel (0.25, 0.5, ...) and counts its cycles.
    struct Levels : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int count, int samples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int i = 0; i < count; ++i)
                juce::FloatVectorOperations::fill (outputs[i], 0.25f * static_cast<float> (i + 1), samples);

            channels = count;
            cycles.fetch_add (1);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
        void audioDeviceStopped() override { ++stops; }

        std::atomic<int> cycles{0}, channels{0};
        int starts = 0, stops = 0;
    };

    JackLayer::Options options (int boundMs = 3000)
    {
        JackLayer::Options given;
        given.clientName = "kzr-layer-test";
        given.probeMs = 200;
        given.boundMs = boundMs;
        return given;
    }

    // The number of the program's clients, sampled on every look, never above one.
    struct OneClientAtMost
    {
        bool look()
        {
            most = std::max (most, JackLayer::clientsOpen());
            return true;
        }
        int most = 0;
    };

    bool wait (const std::function<bool()>& condition, int ms, OneClientAtMost* clients = nullptr)
    {
        return test::waitUntil (
            [&]
            {
                if (clients != nullptr)
                    clients->look();
                return condition();
            },
            ms);
    }

    std::unique_ptr<juce::AudioIODevice> openDevice (JackDeviceType& type, const juce::String& client,
                                                     juce::BigInteger outputs, Levels& levels)
    {
        type.scanForDevices();
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice (client, {}));

        if (device == nullptr || device->open ({}, outputs, 48000.0, 256).isNotEmpty())
            return nullptr;

        device->start (&levels);
        return device;
    }

#define KZR_NEEDS_OWN_SERVER()                                                                                         \
    if (test::OwnJackServer::folder().empty())                                                                         \
    GTEST_SKIP() << "needs a JACK server of its own: run by own_jack_server.sh"

    // A server with two clients of the test's own, an interface of four
    // inputs and a recorder of two, and the layer's client open on it.
    class JackLayerAndClientsOnOwnJackServer : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            KZR_NEEDS_OWN_SERVER();
            ASSERT_EQ (server.start(), "");
            ASSERT_EQ (interface4.open ("interface4", 4), "");
            ASSERT_EQ (recorder.open ("recorder", 2), "");
            layer = std::make_shared<JackLayer> (options());
            type = std::make_unique<JackDeviceType> (layer);
            ASSERT_TRUE (wait ([&] { return layer->graph().connected; }, 10000, &clients))
                << "step \"the layer's client opens\"";
            own = layer->graph().ownName.toStdString();
        }

        // A device on the first two inputs of a client of the test's own,
        // and the recovery's view of the layer's graph.
        struct Playing
        {
            Levels levels;
            std::unique_ptr<juce::AudioIODevice> device;
            std::unique_ptr<JackLayerGraph> graph;
        };

        // Empty once "keys" (with the two inputs named) is listed whole and
        // the device plays into both; else the step that failed.
        std::string playOnKeys (test::JackProbeClient& keys, const std::vector<std::string>& inputs, Playing& playing)
        {
            if (auto opened = keys.open ("keys", 2, inputs); !opened.empty())
                return opened;

            if (!wait (
                    [&]
                    {
                        const auto graph = layer->graph();
                        const auto* keysNow = graph.find ("keys");
                        return keysNow != nullptr && keysNow->inputs.size() == 2;
                    },
                    10000))
                return "step \"keys listed with both inputs\"";

            playing.device = openDevice (*type, "keys", juce::BigInteger (0b11), playing.levels);

            if (playing.device == nullptr)
                return "step \"open the device on keys\"";

            playing.graph = std::make_unique<JackLayerGraph> (layer, [device = playing.device.get()]
                                                              { return dynamic_cast<JackDevice*> (device); });

            if (!wait ([&] { return playing.graph->carriesSound() && keys.level (1) > 0.4f; }, 10000))
                return "step \"keys sounds at first\"";

            return {};
        }

        test::OwnJackServer server;
        test::JackProbeClient interface4, recorder;
        std::shared_ptr<JackLayer> layer;
        std::unique_ptr<JackDeviceType> type;
        OneClientAtMost clients;
        std::string own;
    };
} // namespace

// The device's ports are one per input of its client; the chosen outputs
// play into their own inputs, whatever else the ports are linked to by hand
// (before, the toolkit's device played into the first two ports linked to
// anything: outputs 3+4 chosen were silent with out_1 and out_2 linked to a
// recorder). The hand links stay.
TEST_F (JackLayerAndClientsOnOwnJackServer, TheChosenOutputsPlayWhateverElseIsLinkedByHand)
{
    type->scanForDevices();
    EXPECT_TRUE (type->getDeviceNames().contains ("interface4"));
    EXPECT_TRUE (type->getDeviceNames().contains ("system"));
    EXPECT_FALSE (type->getDeviceNames().contains (layer->graph().ownName));

    Levels levels;
    auto device = openDevice (*type, "interface4", juce::BigInteger (0b1100), levels);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ({"in_1", "in_2", "in_3", "in_4"}));

    ASSERT_TRUE (wait ([&] { return layer->graph().links.size() == 4; }, 10000)) << "step \"four ports\"";
    ASSERT_TRUE (recorder.link (own + ":out_1", "recorder:in_1"));
    ASSERT_TRUE (recorder.link (own + ":out_2", "recorder:in_2"));

    ASSERT_TRUE (wait (
        [&]
        {
            const auto graph = layer->graph();
            return interface4.level (2) > 0.2f && interface4.level (3) > 0.4f && levels.channels == 2 &&
                   layer->followsRequests() && graph.sounding && graph.links[0].contains ("recorder:in_1");
        },
        10000, &clients))
        << "step \"outputs 3 and 4 sound\"";
    EXPECT_FLOAT_EQ (interface4.level (2), 0.25f);
    EXPECT_FLOAT_EQ (interface4.level (3), 0.5f);
    EXPECT_EQ (interface4.level (0), 0.0f);
    EXPECT_EQ (recorder.level (0), 0.0f);

    const auto graph = layer->graph();
    EXPECT_TRUE (graph.linked);
    EXPECT_EQ (graph.links[0], juce::StringArray ("recorder:in_1"));
    EXPECT_EQ (graph.links[2], juce::StringArray ("interface4:in_3"));
    EXPECT_EQ (graph.links[3], juce::StringArray ("interface4:in_4"));
    EXPECT_GT (layer->cycles(), graph.cyclesWhenLinked);

    // Another choice: the program's own links follow it, the hand links stay.
    device->close();
    ASSERT_EQ (device->open ({}, juce::BigInteger (0b11), 48000.0, 256), "");
    device->start (&levels);
    ASSERT_TRUE (wait (
        [&]
        {
            return interface4.level (0) > 0.2f && interface4.level (2) == 0.0f && layer->followsRequests() &&
                   layer->graph().sounding;
        },
        10000, &clients))
        << "step \"outputs 1 and 2 sound\"";
    const auto after = layer->graph();
    EXPECT_EQ (after.links[0], juce::StringArray ({"recorder:in_1", "interface4:in_1"}));
    EXPECT_TRUE (after.links[2].isEmpty());
    EXPECT_EQ (clients.most, 1);
}

// A device replaced at once by another on the same client (the recovery's
// reopen on more outputs) keeps the ports, and the links made by hand to
// them stay (before, the ports went with the first device and the links with
// them); a device that goes with none after it takes its ports away.
TEST_F (JackLayerAndClientsOnOwnJackServer, ADeviceReplacedAtOnceKeepsItsPortsAndTheirHandLinks)
{
    Levels first, second;
    auto device = openDevice (*type, "interface4", juce::BigInteger (0b11), first);
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (wait ([&] { return layer->graph().links.size() == 4; }, 10000)) << "step \"four ports\"";
    ASSERT_TRUE (recorder.link (own + ":out_1", "recorder:in_1"));
    ASSERT_TRUE (wait ([&] { return layer->graph().links[0].contains ("recorder:in_1"); }, 10000))
        << "step \"the hand link read\"";

    device.reset();
    device = openDevice (*type, "interface4", juce::BigInteger (0b1100), second);
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (wait (
        [&] { return layer->followsRequests() && layer->graph().sounding && interface4.level (2) > 0.2f; }, 10000))
        << "step \"outputs 3 and 4 sound\"";
    wait ([] { return false; }, 600);
    const auto graph = layer->graph();
    ASSERT_EQ (graph.links.size(), 4u);
    EXPECT_EQ (graph.links[0], juce::StringArray ("recorder:in_1"));
    EXPECT_EQ (graph.links[2], juce::StringArray ("interface4:in_3"));

    device.reset();
    EXPECT_TRUE (wait ([&] { return layer->graph().links.empty(); }, 5000)) << "the ports stayed without a device";
}

// A client back with one of its inputs renamed: the recovery asks for the
// links to the ports it has now, and those are made and told sounding
// (before, the device's link to the gone port stayed wanted, was refused at
// every try, and the return was never told: a refusal line, no recovery).
TEST_F (JackLayerAndClientsOnOwnJackServer, AClientBackWithAnInputRenamedIsLinkedAndToldSounding)
{
    test::JackProbeClient keys;
    Playing playing;
    ASSERT_EQ (playOnKeys (keys, {"in_L", "in_R"}, playing), "");
    auto& graph = *playing.graph;

    keys.close();
    ASSERT_TRUE (wait ([&] { return !graph.takesInput ("keys"); }, 10000)) << "step \"keys gone\"";
    ASSERT_EQ (keys.open ("keys", 2, {"in_L", "in_X"}), "");
    ASSERT_TRUE (wait (
        [&] {
            return graph.inputsOf ("keys") == juce::StringArray ({"in_L", "in_X"});
        },
        10000))
        << "step \"keys back with in_X\"";

    const std::vector<ClientGraph::Link> toPlay{{0, "in_L"}, {1, "in_X"}};
    EXPECT_NE (graph.connect (toPlay, "keys"), ClientGraph::Connection::refused);
    ASSERT_TRUE (wait ([&] { return graph.carriesSound() && keys.level (1) > 0.4f; }, 10000, &clients))
        << "step \"keys sounds on in_X\"";
    EXPECT_FLOAT_EQ (keys.level (0), 0.25f);
    EXPECT_EQ (graph.connect (toPlay, "keys"), ClientGraph::Connection::there);
    EXPECT_TRUE (layer->graph().refused.empty());
    // The link to in_R was replaced: it is not made should in_R come again.
    const std::vector<std::pair<int, juce::String>> asked{{0, "in_L"}, {1, "in_X"}};
    EXPECT_EQ (dynamic_cast<JackDevice*> (playing.device.get())->getLinks(), asked);
    EXPECT_EQ (clients.most, 1);
}

// A client back with its ports coming one by one: the links asked before
// stay asked while a port is away, whatever the message thread's copy of
// the graph shows, and are made when the port comes. Before, a copy older
// than the second port took its link away after a return was counted on it.
TEST_F (JackLayerAndClientsOnOwnJackServer, ALinkToAPortStillAwayStaysAskedAndIsMadeWhenItComes)
{
    test::JackProbeClient keys;
    Playing playing;
    ASSERT_EQ (playOnKeys (keys, {"in_1", "in_2"}, playing), "");
    auto& graph = *playing.graph;

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        keys.close();
        ASSERT_TRUE (wait ([&] { return !graph.takesInput ("keys"); }, 10000)) << "step \"keys gone\"";
        ASSERT_EQ (keys.open ("keys", 1), "");
        ASSERT_TRUE (wait ([&] { return graph.inputsOf ("keys") == juce::StringArray ({"in_1"}); }, 10000))
            << "step \"keys back with in_1 only\"";

        // Asked on the copy that shows in_1 alone, as the recovery asks. A
        // try the layer made before keys was active may answer "refused":
        // it tries again at the next notice.
        const auto asked = graph.connect ({{0, "in_1"}}, "keys");
        EXPECT_TRUE (asked != ClientGraph::Connection::impossible && asked != ClientGraph::Connection::serverGone);
        ASSERT_TRUE (wait ([&] { return graph.carriesSound() && keys.level (0) > 0.2f; }, 10000, &clients))
            << "step \"in_1 sounds while in_2 is away\"";
        EXPECT_TRUE (layer->graph().refused.empty()) << "a link to a port that is away is not tried";

        ASSERT_TRUE (keys.addInput ("in_2"));
        ASSERT_TRUE (wait (
            [&]
            {
                const auto links = layer->graph().links;
                return links.size() == 2 && links[1].contains ("keys:in_2") && keys.level (1) > 0.4f;
            },
            10000, &clients))
            << "step \"in_2 linked and sounding once it comes\"";
        EXPECT_EQ (graph.connect ({{0, "in_1"}, {1, "in_2"}}, "keys"), ClientGraph::Connection::there);
    }

    EXPECT_EQ (clients.most, 1);
}

// Outputs 3+4 play; links asked from outputs 1+2, which the device does not
// feed, are not made: they would carry silence and count as a return (the
// chosen client back with two inputs). The recovery opens the device on
// outputs it has instead.
TEST_F (JackLayerAndClientsOnOwnJackServer, NoLinkIsMadeFromAnOutputTheDeviceDoesNotFeed)
{
    Levels levels;
    auto device = openDevice (*type, "interface4", juce::BigInteger (0b1100), levels);
    ASSERT_NE (device, nullptr);
    JackLayerGraph graph (layer, [&] { return dynamic_cast<JackDevice*> (device.get()); });
    ASSERT_TRUE (wait ([&] { return graph.carriesSound() && interface4.level (3) > 0.4f; }, 10000))
        << "step \"outputs 3+4 sound\"";

    EXPECT_EQ (graph.connect ({{0, "in_1"}, {1, "in_2"}}, "interface4"), ClientGraph::Connection::impossible);
    EXPECT_EQ (graph.connect ({{2, "in_3"}, {3, "in_4"}}, "interface4"), ClientGraph::Connection::there);
    wait ([] { return false; }, 500);
    const auto links = layer->graph().links;
    ASSERT_EQ (links.size(), 4u);
    EXPECT_TRUE (links[0].isEmpty());
    EXPECT_TRUE (links[1].isEmpty());
}

// A server ended at each step of the client's open and of a device's
// return, killed or stopped in order, then started again 1 s later: the
// client is closed before another opens (never two at once), the device
// stops and tells its player, and a device opened on the next server plays
// with its links made.
TEST (JackLayerOnOwnJackServer, AServerEndAtEachStepEndsInANewClientThatPlays)
{
    KZR_NEEDS_OWN_SERVER();

    struct Case
    {
        const char* call;
        int occurrence; // which call of that name ends the server
        bool kill;
    };

    const Case cases[] = {
        {"jack_client_open", 1, true},   {"jack_client_open", 1, false},
        {"jack_activate", 1, true},      {"jack_activate", 1, false},
        {"jack_port_register", 2, true}, {"jack_port_register", 2, false},
        {"jack_connect", 1, true},       {"jack_connect", 2, false},
        {"jack_get_ports", 3, true},     {"jack_port_get_all_connections", 1, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.call) + " #" + std::to_string (c.occurrence) + (c.kill ? " SIGKILL" : " SIGTERM"));
        test::OwnJackServer server;
        std::atomic<int> seen{0};
        std::atomic<bool> armed{false}, ended{false};
        auto given = options();
        given.beforeCall = [&] (const char* call)
        {
            if (armed && std::string (call) == c.call && ++seen == c.occurrence)
            {
                armed = false;
                c.kill ? server.kill() : server.stop();
                ended = true;
            }
        };

        ASSERT_EQ (server.start(), "");
        // Ends the server at the client's first open or activation, else at a device's return.
        const bool atOpen = std::string (c.call) == "jack_client_open" || std::string (c.call) == "jack_activate";
        armed = atOpen;
        auto layer = std::make_shared<JackLayer> (given);
        auto type = std::make_unique<JackDeviceType> (layer);
        OneClientAtMost clients;
        Levels levels;
        std::unique_ptr<juce::AudioIODevice> device;

        if (!atOpen)
        {
            ASSERT_TRUE (wait ([&] { return layer->graph().connected; }, 10000, &clients)) << "step \"first open\"";
            armed = true;
            device = openDevice (*type, "system", juce::BigInteger (0b11), levels);
            ASSERT_NE (device, nullptr);
        }

        ASSERT_TRUE (wait ([&] { return ended.load(); }, 10000, &clients)) << "step \"the server ends at the call\"";
        ASSERT_TRUE (wait ([&] { return !layer->graph().connected; }, 10000, &clients)) << "step \"the end heard\"";

        if (device != nullptr)
        {
            EXPECT_TRUE (wait ([&] { return !device->isPlaying(); }, 10000, &clients)) << "step \"the device stops\"";
            EXPECT_EQ (levels.stops, 1);
        }

        wait ([] { return false; }, 1000, &clients);
        ASSERT_EQ (server.start(), "");
        ASSERT_TRUE (wait ([&] { return layer->graph().connected; }, 10000, &clients)) << "step \"the next open\"";

        Levels next;
        device = openDevice (*type, "system", juce::BigInteger (0b11), next);
        ASSERT_NE (device, nullptr);
        ASSERT_TRUE (wait (
            [&]
            {
                const auto graph = layer->graph();
                return layer->followsRequests() && graph.sounding && layer->cycles() > graph.cyclesWhenLinked + 2 &&
                       next.cycles > 2;
            },
            10000, &clients))
            << "step \"linked and playing on the next server\"";
        EXPECT_EQ (clients.most, 1);
        device.reset();
        type.reset();
        layer.reset();
        EXPECT_EQ (JackLayer::clientsOpen(), 0);
    }
}

// A server stopped in order a few milliseconds into the client's
// activation: the close of that client returns every time. Before, about one
// round in fifty waited in jack_client_close for good: the close cancelled
// libjack's notice thread inside the library-wide lock it holds while
// reading the server's last notices, and then waited for that lock itself.
TEST (JackLayerOnOwnJackServer, AServerStoppedDuringTheActivationNeverHoldsTheClose)
{
    KZR_NEEDS_OWN_SERVER();
    constexpr int rounds = 20;
    juce::Random random (20261216);

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        test::OwnJackServer server;
        ASSERT_EQ (server.start(), "");
        const auto delay = std::chrono::microseconds (random.nextInt (10000));
        std::atomic<bool> armed{true};
        std::thread stopper;
        auto given = options();
        given.beforeCall = [&] (const char* call)
        {
            if (armed && std::string (call) == "jack_activate")
            {
                stopper = std::thread (
                    [&server, delay]
                    {
                        std::this_thread::sleep_for (delay);
                        server.beginStop();
                    });
                armed = false;
            }
        };

        auto layer = std::make_shared<JackLayer> (given);
        ASSERT_TRUE (wait ([&] { return !armed.load(); }, 10000)) << "step \"the activation\"";
        stopper.join();
        // A server stopped in order while a close waits for its end may take
        // its own 5 s to end.
        EXPECT_TRUE (wait ([&] { return JackLayer::clientsOpen() == 0; }, 20000))
            << "step \"the client closed\": " << (layer->stalled() ? "the close waits" : "still open");
        layer.reset();
        server.stop();

        if (HasFailure())
            break;
    }
}

// A server that stops answering (SIGSTOP) never holds the message thread:
// asking, reading and opening return at once; a call waiting longer than
// the bound is said once in the log and the layer reads as stalled; once the
// server answers again the links are made. A quit during such a hang waits
// no longer than the bound.
TEST (JackLayerOnOwnJackServer, AHungServerHoldsNeitherTheMessageThreadNorTheQuit)
{
    KZR_NEEDS_OWN_SERVER();
    test::OwnJackServer server;
    ASSERT_EQ (server.start(), "");
    test::LogCapture log;
    constexpr int boundMs = 1000;
    auto layer = std::make_shared<JackLayer> (options (boundMs));
    auto type = std::make_unique<JackDeviceType> (layer);
    ASSERT_TRUE (wait ([&] { return layer->graph().connected; }, 10000)) << "step \"first open\"";

    server.pause();
    Levels levels;
    const auto before = juce::Time::getMillisecondCounter();
    auto device = openDevice (*type, "system", juce::BigInteger (0b11), levels);
    ASSERT_NE (device, nullptr);
    type->scanForDevices();
    EXPECT_FALSE (layer->followsRequests());
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 500u) << "the message thread waited for the server";

    ASSERT_TRUE (wait ([&] { return layer->stalled(); }, boundMs * 4)) << "step \"the stall said\"";
    EXPECT_TRUE (log.contains ("KZR audio: o JACK nao responde: jack_port_register aguarda ha mais de 1 s"));
    wait ([] { return false; }, 500);
    EXPECT_EQ (log.lines().size(), 1) << log.lines().joinIntoString ("\n");

    server.resume();
    ASSERT_TRUE (wait (
        [&] { return !layer->stalled() && layer->followsRequests() && layer->graph().sounding && levels.cycles > 2; },
        10000))
        << "step \"linked once the server answers\"";

    // A quit during a hang.
    device.reset();
    server.pause();
    JackLayer::Wanted ports;
    ports.ports = 3;
    layer->want (ports);
    ASSERT_TRUE (wait ([&] { return layer->stalled(); }, boundMs * 4)) << "step \"stalled again\"";
    const auto quit = juce::Time::getMillisecondCounter();
    type.reset();
    layer.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - quit, static_cast<juce::uint32> (boundMs * 4));
    server.kill();
}
} // namespace kzr
