#include "FakeHostTest.h"

using namespace kzr;

namespace
{
// Hosts whose external-interface test never asks the system.
class DeviceRecoveryTest : public test::FakeHostTest
{
protected:
    std::unique_ptr<AudioDeviceHost> startHost (bool recoveryTimer = false)
    {
        auto host = FakeHostTest::startHost ("Fake", recoveryTimer);
        host->systemExternalTest = [] (const juce::String&) { return false; };
        return host;
    }
};
} // namespace

// The server of the playing device dies and comes back. Whether the device was
// the user's stored choice or the default that start-up opened, and whether
// the server is back at once or after a while, the second check after its
// return at the latest opens it again (a new device object: the dead one
// cannot reopen), one line says so, the host hears of it, and the stored state
// never changes. Checks while it is gone log nothing and open nothing; the
// dead device is closed at the second one.
TEST_F (DeviceRecoveryTest, AServerThatComesBackIsReopenedWithinTwoChecks)
{
    struct Case
    {
        const char* name;
        const char* chosen; // nullptr: nothing chosen, the default plays
        const char* device;
        int checksWhileGone;
    };

    const Case cases[]{
        {"stored choice, back at once", "Desk", "Desk", 0},
        {"stored choice, back later", "Desk", "Desk", 3},
        {"default at start, back later", nullptr, "Studio", 3},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        world->outputs = {"Studio", "Desk"};
        settings.setValue (stateKey, juce::var());
        settings.save();
        auto host = startHost();
        auto& recovery = host->getRecovery();

        if (c.chosen != nullptr)
        {
            choose (*host, c.chosen);
            ASSERT_TRUE (changeHandled());
        }

        ASSERT_EQ (playing (*host), c.device);
        const auto stored = storedOnDisk();
        EXPECT_EQ (stored.isEmpty(), c.chosen == nullptr);
        // No check between the choice and the loss: the choice is what comes
        // back, not the device that played before it.

        world->serverDies (c.device);
        ASSERT_TRUE (changeHandled());
        const auto linesAtLoss = log.lines().size();
        const auto made = world->devicesMade;

        for (int i = 0; i < c.checksWhileGone; ++i)
        {
            EXPECT_FALSE (recovery.check());
            EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice() == nullptr, i >= 1) << "check " << i;
        }

        EXPECT_EQ (world->devicesMade, made);
        EXPECT_EQ (log.lines().size(), linesAtLoss) << log.lines().joinIntoString ("\n");

        world->serverReturns (c.device);
        bool back = recovery.check();
        if (c.checksWhileGone == 0)
        {
            EXPECT_FALSE (back) << "the first look leaves the stopped device to its own thread";
            back = recovery.check();
        }

        EXPECT_TRUE (back);
        EXPECT_EQ (playing (*host), c.device);
        EXPECT_EQ (world->devicesMade, made + 1);
        EXPECT_TRUE (changeHandled());
        EXPECT_FALSE (recovery.check());

        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado"), 1);
        EXPECT_EQ (linesWith (juce::String ("KZR audio: dispositivo recuperado device=") + c.device +
                              " sr=48000 buffer=256 outs=2"),
                   1)
            << log.lines().joinIntoString ("\n");
        EXPECT_EQ (linesWith ("dispositivo perdido"), 1);
        EXPECT_EQ (storedOnDisk(), stored);
        EXPECT_EQ (host->getDeviceManager().createStateXml() == nullptr, c.chosen == nullptr);

        host.reset();
        test::drainMessages();
        log.clear();
    }
}

// Nothing could be opened at start, neither the stored choice nor anything
// else. The stored device opens by itself when it appears; another one that
// appears first is taken as start-up takes a stand-in, and the choice stays
// stored. With nothing stored, whatever appears is the default.
TEST_F (DeviceRecoveryTest, ADeviceMissingAtStartOpensWhenItAppears)
{
    struct Case
    {
        const char* name;
        const char* stored;
        const char* appears;
    };

    const Case cases[]{
        {"stored choice", "Desk", "Desk"},
        {"another device first", "Desk", "Studio"},
        {"nothing stored", nullptr, "Studio"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        world->outputs = {};

        if (c.stored != nullptr)
            settings.setValue (stateKey, juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                                       "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"") +
                                             c.stored + "\" audioInputDeviceName=\"\"/>\r\n");
        else
            settings.setValue (stateKey, juce::var());

        settings.save();
        const auto stored = storedOnDisk();
        auto host = startHost();
        ASSERT_EQ (host->getDeviceManager().getCurrentAudioDevice(), nullptr);

        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (host->getRecovery().check());

        world->serverReturns (c.appears);
        EXPECT_TRUE (host->getRecovery().check());
        EXPECT_EQ (playing (*host), c.appears);
        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado"), 1);
        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=" + juce::String (c.appears)), 1);
        test::drainMessages();
        EXPECT_EQ (storedOnDisk(), stored);

        host.reset();
        test::drainMessages();
        log.clear();
    }
}

// "<< nenhum >>" is a choice: whether made while the device plays or after it
// was lost, nothing is opened again, also when the device is there.
TEST_F (DeviceRecoveryTest, NoDeviceChosenIsNeverRetried)
{
    for (const bool afterLoss : {false, true})
    {
        SCOPED_TRACE (afterLoss ? "chosen after the loss" : "chosen while playing");
        world->outputs = {"Studio", "Desk"};
        settings.setValue (stateKey, juce::var());
        auto host = startHost();
        choose (*host, "Desk");
        ASSERT_TRUE (changeHandled());

        if (afterLoss)
        {
            world->serverDies ("Desk");
            ASSERT_TRUE (changeHandled());
            EXPECT_FALSE (host->getRecovery().check());
        }

        choose (*host, "");
        ASSERT_TRUE (changeHandled());
        EXPECT_TRUE (storedOnDisk().contains ("audioOutputDeviceName=\"\"")) << storedOnDisk();

        world->serverReturns ("Desk");
        const auto made = world->devicesMade;

        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (host->getRecovery().check());

        EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (world->devicesMade, made);
        EXPECT_EQ (linesWith ("dispositivo recuperado"), 0);

        host.reset();
        test::drainMessages();
    }
}

// The host's own timer makes the checks, whether or not any sheet was opened.
TEST_F (DeviceRecoveryTest, TheHostsTimerBringsTheDeviceBack)
{
    auto host = startHost (true);
    choose (*host, "Desk");
    ASSERT_TRUE (changeHandled());
    EXPECT_TRUE (host->getRecovery().isRunning());

    world->serverDies ("Desk");
    ASSERT_TRUE (test::waitUntil ([&] { return host->getDeviceManager().getCurrentAudioDevice() == nullptr; }));
    world->serverReturns ("Desk");
    ASSERT_TRUE (test::waitUntil ([&] { return playing (*host) == "Desk"; }));
    EXPECT_TRUE (test::waitUntil ([&] { return linesWith ("dispositivo recuperado") == 1; }));
}

TEST (DeviceRecoverySetup, ReadFromTheStoredStateAsTheToolkitRestoresIt)
{
    struct Case
    {
        const char* state;
        bool wanted;
        const char* type;
        const char* output;
        double rate;
        int buffer;
        bool defaultOutputs;
    };

    const Case cases[]{
        {R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""/>)", true, "JACK",
         "system", 0.0, 0, true},
        {R"(<DEVICESETUP deviceType="ALSA" audioDeviceName="hw:1" audioDeviceRate="44100" audioDeviceBufferSize="128"
             audioDeviceOutChans="11"/>)",
         true, "ALSA", "hw:1", 44100.0, 128, false},
        {R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="" audioInputDeviceName=""/>)", false, "", "", 0.0, 0,
         false},
        {R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:1" audioDeviceOutChans="0"/>)", false, "", "", 0.0,
         0, false},
        {R"(<SOMETHING audioOutputDeviceName="hw:1"/>)", false, "", "", 0.0, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        const auto xml = juce::parseXML (c.state);
        ASSERT_NE (xml, nullptr);
        const auto wanted = DeviceRecovery::fromState (*xml);
        ASSERT_EQ (wanted.has_value(), c.wanted);

        if (!c.wanted)
            continue;

        EXPECT_EQ (wanted->type, c.type);
        EXPECT_EQ (wanted->setup.outputDeviceName, c.output);
        EXPECT_EQ (wanted->setup.sampleRate, c.rate);
        EXPECT_EQ (wanted->setup.bufferSize, c.buffer);
        EXPECT_EQ (wanted->setup.useDefaultOutputChannels, c.defaultOutputs);
        EXPECT_EQ (wanted->setup.outputChannels.countNumberOfSetBits(), 2);
    }
}
