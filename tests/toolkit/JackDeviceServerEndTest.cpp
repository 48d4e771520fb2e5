// The toolkit's JACK device as this project builds it, against a JACK server
// of the test's own (the dummy driver) that is killed: the device notes the
// end on libjack's thread and handles it on the message thread, where it
// stops, closes its client and drops the notices still queued. Run by
// tests/support/own_jack_server.sh (see OwnJackServer); skipped elsewhere.
#include "shell/JackBusy.h"
#include "support/OwnJackServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <thread>

namespace kzr
{
namespace
{
    // Entries of a /proc folder of this process (threads, open files).
    int entriesOf (const char* folder)
    {
        return juce::File (folder).getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    }

    // Counts the device's callbacks; nothing else.
    struct Counting : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int outputCount,
                                               int samples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int i = 0; i < outputCount; ++i)
                juce::FloatVectorOperations::clear (outputs[i], samples);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override
        {
            ++(juce::MessageManager::getInstance()->isThisTheMessageThread() ? stopped : stoppedElsewhere);
        }
        std::atomic<int> stopped{0}, stoppedElsewhere{0};
    };

    class JackDeviceOnOwnJackServer : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (test::OwnJackServer::folder().empty())
                GTEST_SKIP() << "needs a JACK server of its own: run by own_jack_server.sh";

            threadsBefore = entriesOf ("/proc/self/task");
            filesBefore = entriesOf ("/proc/self/fd");
            ASSERT_NO_FATAL_FAILURE (startServer());
        }

        void TearDown() override
        {
            device.reset();
            type.reset();
            server.kill();
        }

        void startServer()
        {
            const auto failure = server.start();
            ASSERT_EQ (failure, "");
            type.reset (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
            type->scanForDevices();
        }

        // The device on the server's playback ports, playing.
        void openDevice()
        {
            device.reset (type->createDevice ("system", ""));
            ASSERT_NE (device, nullptr);
            ASSERT_EQ (device->open ({}, juce::BigInteger (0b11), 48000.0, 256), juce::String());
            device->start (&callback);
            ASSERT_TRUE (device->isPlaying());
        }

        // Kills the server, the message thread held: the device's notices wait
        // in the queue, and its end is noted on libjack's thread only.
        void killServerWhileTheMessageThreadWaits()
        {
            // The connections open() made: their notices reach the queue.
            juce::Thread::sleep (300);
            server.kill();

            for (int tries = 0; tries < 100 && device->isPlaying(); ++tries)
                juce::Thread::sleep (100);

            ASSERT_FALSE (device->isPlaying()) << "step \"the server's end noted\": the device plays 10 s after";
        }

        void runMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

        test::OwnJackServer server;
        int threadsBefore = 0, filesBefore = 0;
        std::unique_ptr<juce::AudioIODeviceType> type;
        std::unique_ptr<juce::AudioIODevice> device;
        Counting callback;
    };
} // namespace

// The server killed with a connection notice queued, and another client
// opened before the message thread runs (a scan, as the device recovery and
// the device selector make): the queued notice asks nothing of the dead
// client, so the process lives on; the device stopped on the message thread,
// and reports no rate, buffer or channels. The first scan starts the close
// of the dead client and opens nothing while that close runs (its lists stay
// as they were); the one after it opens a client, at which libjack frees
// what it still holds of the ended server.
TEST_F (JackDeviceOnOwnJackServer, ANoticeQueuedWhenTheServerIsKilledAsksNothingOfTheDeadClient)
{
    ASSERT_NO_FATAL_FAILURE (openDevice());
    ASSERT_NO_FATAL_FAILURE (killServerWhileTheMessageThreadWaits());

    type->scanForDevices();

    // Without the message thread: the queued notice stays queued.
    for (int tries = 0; tries < 2000 && juce::jackOpenWouldWait(); ++tries)
        juce::Thread::sleep (10);

    ASSERT_FALSE (juce::jackOpenWouldWait()) << "step \"the dead client's close returns\"";
    type->scanForDevices();
    EXPECT_TRUE (type->getDeviceNames (false).isEmpty());
    runMessages (500);

    EXPECT_EQ (callback.stopped, 1);
    EXPECT_EQ (callback.stoppedElsewhere, 0);
    EXPECT_FALSE (device->isOpen());
    EXPECT_EQ (device->getCurrentSampleRate(), 0.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 0);
    EXPECT_TRUE (device->getOutputChannelNames().isEmpty());
    device.reset();
}

// However the end reaches the message thread, the dead client is closed: the
// process's threads and open files are back where they were before the
// server started, once the message thread ran or once the device was
// destroyed, with no other client opened meanwhile.
TEST_F (JackDeviceOnOwnJackServer, TheClientOfAnEndedServerIsClosed)
{
    struct Case
    {
        const char* name;
        bool destroyFirst;
    };

    for (const auto& c : {Case{"the message thread runs", false}, Case{"the device destroyed first", true}})
    {
        SCOPED_TRACE (c.name);

        if (!server.running())
        {
            ASSERT_NO_FATAL_FAILURE (startServer());
        }

        ASSERT_NO_FATAL_FAILURE (openDevice());
        ASSERT_NO_FATAL_FAILURE (killServerWhileTheMessageThreadWaits());

        if (c.destroyFirst)
            device.reset();

        runMessages (500);
        device.reset();
        EXPECT_EQ (callback.stopped, 1);
        EXPECT_EQ (callback.stoppedElsewhere, 0);
        callback.stopped = 0;
        callback.stoppedElsewhere = 0;

        // The type's last scan holds no client; libjack's own threads end
        // with the process's last client.
        EXPECT_LE (entriesOf ("/proc/self/task"), threadsBefore);
        EXPECT_EQ (entriesOf ("/proc/self/fd"), filesBefore);
    }
}

// A server stopped in order whose stop then holds for seconds (a driver slow
// to close; here the whole server stopped, as under a debugger): the device
// starts the close of its dead client and can be destroyed at once, as the
// device recovery does; the second shutdown callback, which libjack calls as
// the server closes its socket, finds no device (before: a call on freed
// memory). An open asked for meanwhile (a scan, a new device) opens nothing
// and returns while the server is still held (before: it waited for the
// close, which waits for the stop). Once all of it ended, a scan of a new
// server lists it and a device plays on it.
TEST_F (JackDeviceOnOwnJackServer, AStopHeldAfterItsEndNoticeNeitherFreezesNorReachesAGoneDevice)
{
    constexpr int heldMs = 8000;
    server.kill();
    ASSERT_EQ (server.start (heldMs), "");
    type->scanForDevices();
    ASSERT_NO_FATAL_FAILURE (openDevice());
    juce::Thread::sleep (300); // the notices of the connections open() made

    server.beginStop();
    ASSERT_TRUE (test::waitUntil ([this] { return !device->isPlaying(); }, 10000)) << "step \"the server's end noted\"";
    runMessages (100);
    device.reset();
    EXPECT_EQ (callback.stopped, 1);
    EXPECT_TRUE (juce::jackOpenWouldWait());

    type->scanForDevices();
    EXPECT_TRUE (server.stillThere()) << "the scan waited for the server's stop";
    EXPECT_TRUE (type->getDeviceNames (false).contains ("system")) << "the lists as the last scan left them";
    std::unique_ptr<juce::AudioIODevice> another (type->createDevice ("system", ""));
    ASSERT_NE (another, nullptr);
    EXPECT_NE (another->open ({}, juce::BigInteger (0b11), 48000.0, 256), juce::String());
    another.reset();
    EXPECT_TRUE (server.stillThere()) << "the new device waited for the server's stop";

    ASSERT_TRUE (test::waitUntil ([this] { return !server.stillThere(); }, heldMs + 20000))
        << "step \"the server's stop ends\"";
    ASSERT_TRUE (test::waitUntil ([] { return !juce::jackOpenWouldWait(); }, 20000))
        << "step \"the close returns and the told threads end\"";
    runMessages (300);

    ASSERT_EQ (server.start(), "");
    type->scanForDevices();
    ASSERT_TRUE (type->getDeviceNames (false).contains ("system"));
    ASSERT_NO_FATAL_FAILURE (openDevice());
    EXPECT_EQ (callback.stoppedElsewhere, 0);
}

// The server tells its clients of its end one by one, so the program's graph
// may hear it first, and the recovery then closes the device before the
// device's own notice came. That close must not wait for the server: it
// waits for the device's notice thread, which a server slow over its stop
// holds (before: the window froze for the whole stop). Here another thread
// of the process hears "the end" (as the graph's shutdown callback) and the
// server stops answering: the device goes while the server is still held.
TEST_F (JackDeviceOnOwnJackServer, ADeviceClosedAfterAnotherClientHeardTheEndWaitsForNoServer)
{
    ASSERT_NO_FATAL_FAILURE (openDevice());
    juce::Thread::sleep (300); // the notices of the connections open() made
    server.pause();
    std::thread ([] { juce::jackThreadTellsAfterEnd(); }).join();

    juce::WaitableEvent closed;
    std::atomic<bool> hadToWake{false};
    std::thread waker (
        [&]
        {
            if (!closed.wait (10000))
            {
                hadToWake = true;
                server.resume();
            }
        });

    device.reset();
    closed.signal();
    waker.join();
    EXPECT_FALSE (hadToWake) << "the close waited for a server that stopped answering";
    EXPECT_EQ (callback.stopped, 1);

    server.resume();
    ASSERT_TRUE (test::waitUntil ([] { return !juce::jackOpenWouldWait(); }, 20000))
        << "step \"the close returns once the server answers\"";
    runMessages (100);
    type->scanForDevices();
    EXPECT_TRUE (type->getDeviceNames (false).contains ("system"));
}
} // namespace kzr
