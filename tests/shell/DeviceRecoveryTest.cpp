#include "FakeHostTest.h"
#include "shell/Limits.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kzr;

namespace
{
// Hosts whose external-interface test never asks the system.
class DeviceRecoveryTest : public test::FakeHostTest
{
protected:
    std::unique_ptr<AudioDeviceHost> startHost (bool recoveryTimer = false, bool withGraph = false)
    {
        auto host = FakeHostTest::startHost ("Fake", recoveryTimer, withGraph);
        host->systemExternalTest = [] (const juce::String&) { return false; };
        return host;
    }

    // The server of the playing device goes, the host hears of it and the
    // dead device is closed.
    void serverGoes (AudioDeviceHost& host, const juce::String& name)
    {
        world->serverDies (name);
        ASSERT_TRUE (changeHandled());
        EXPECT_EQ (host.getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_FALSE (host.checkDeviceNow());
    }

    // The user picks the outputs given of the device that plays in the
    // settings sheet, and the host hears of it.
    void chooseOutputs (AudioDeviceHost& host, const juce::BigInteger& outputs)
    {
        auto& manager = host.getDeviceManager();
        auto setup = manager.getAudioDeviceSetup();
        host.setSelectorShowing (true);
        setup.useDefaultOutputChannels = false;
        setup.outputChannels = outputs;
        ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
        ASSERT_TRUE (changeHandled());
        host.setSelectorShowing (false);
    }

    // A fresh host offering "Studio" and "Desk", with "Desk" chosen and heard
    // of and the settings sheet closed; null when the choice went unheard.
    std::unique_ptr<AudioDeviceHost> hostWithDeskChosen (bool withGraph = false)
    {
        world->outputs = {"Studio", "Desk"};
        settings.setValue (stateKey, juce::var());
        auto host = startHost (false, withGraph);
        choose (*host, "Desk");

        if (!changeHandled())
            return nullptr;

        host->setSelectorShowing (false);
        return host;
    }
};
} // namespace

// The server of the playing device dies and comes back. Whether the device was
// the user's stored choice or the default that start-up opened, and whether
// the server is back at once or after a while, the dead device is closed as
// soon as its stop is heard, and the first check after the server's return
// opens it again (a new device object: the dead one cannot reopen), one line
// says so, the host hears of it, and the stored state never changes. Checks
// while it is gone log nothing and open nothing.
TEST_F (DeviceRecoveryTest, AServerThatComesBackIsReopenedAtTheNextCheck)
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
        EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice(), nullptr) << "closed once its stop is heard";
        const auto linesAtLoss = log.lines().size();
        const auto made = world->devicesMade;

        for (int i = 0; i < c.checksWhileGone; ++i)
        {
            EXPECT_FALSE (host->checkDeviceNow());
            EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice(), nullptr) << "check " << i;
        }

        EXPECT_EQ (world->devicesMade, made);
        EXPECT_EQ (log.lines().size(), linesAtLoss) << log.lines().joinIntoString ("\n");

        world->serverReturns (c.device);
        EXPECT_TRUE (host->checkDeviceNow());
        EXPECT_EQ (playing (*host), c.device);
        EXPECT_EQ (world->devicesMade, made + 1);
        EXPECT_TRUE (changeHandled());
        EXPECT_FALSE (host->checkDeviceNow());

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
            EXPECT_FALSE (host->checkDeviceNow());

        world->serverReturns (c.appears);
        EXPECT_TRUE (host->checkDeviceNow());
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
// was lost, nothing is opened again, also when the device is there, and also
// when a check comes before the host heard of the choice.
TEST_F (DeviceRecoveryTest, NoDeviceChosenIsNeverRetried)
{
    struct Case
    {
        const char* name;
        bool afterLoss;
        bool heardFirst;
    };

    const Case cases[]{
        {"chosen while playing", false, true},
        {"chosen after the loss", true, true},
        {"chosen while playing, checked before the host heard of it", false, false},
        {"chosen after the loss, checked before the host heard of it", true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        world->outputs = {"Studio", "Desk"};
        settings.setValue (stateKey, juce::var());
        auto host = startHost();
        choose (*host, "Desk");
        ASSERT_TRUE (changeHandled());

        if (c.afterLoss)
        {
            world->serverDies ("Desk");
            ASSERT_TRUE (changeHandled());
            EXPECT_FALSE (host->checkDeviceNow());
        }

        choose (*host, "");
        if (c.heardFirst)
        {
            ASSERT_TRUE (changeHandled());
        }

        world->serverReturns ("Desk");
        const auto made = world->devicesMade;

        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (host->checkDeviceNow());

        EXPECT_TRUE (storedOnDisk().contains ("audioOutputDeviceName=\"\"")) << storedOnDisk();
        EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (world->devicesMade, made);
        EXPECT_EQ (linesWith ("dispositivo recuperado"), 0);

        host.reset();
        test::drainMessages();
    }
}

// While the device is gone the output list changes and the devices are
// rescanned (the settings sheet does so when it sees new names), with the
// recovery's checks in between. A rescan is never a choice: the stored choice
// stays byte for byte, the toolkit's own state still names the device (a
// rescan that applied the set-up as chosen turned it into "<< nenhum >>"),
// and the device comes back. While the device plays, a rescan keeps it.
TEST_F (DeviceRecoveryTest, ARescanIsNeverAChoice)
{
    for (const bool whileGone : {true, false})
    {
        SCOPED_TRACE (whileGone ? "while the device is gone" : "while it plays");
        auto host = hostWithDeskChosen();
        ASSERT_NE (host, nullptr);
        auto& manager = host->getDeviceManager();
        const auto stored = storedOnDisk();
        ASSERT_TRUE (stored.contains ("Desk"));
        const auto toolkitState = manager.createStateXml()->toString();
        auto* const device = manager.getCurrentAudioDevice();

        if (whileGone)
        {
            world->serverDies ("Desk");
            ASSERT_TRUE (changeHandled());
        }

        for (int i = 0; i < 4; ++i)
        {
            world->outputs.add ("Other " + juce::String (i));
            host->rescanAudioDevices();
            EXPECT_FALSE (host->checkDeviceNow());
            test::drainMessages();
        }

        ASSERT_NE (manager.createStateXml(), nullptr);
        EXPECT_EQ (manager.createStateXml()->toString(), toolkitState);
        EXPECT_EQ (storedOnDisk(), stored);

        if (whileGone)
        {
            EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
            world->serverReturns ("Desk");
            EXPECT_TRUE (host->checkDeviceNow());
        }
        else
        {
            EXPECT_EQ (manager.getCurrentAudioDevice(), device);
        }

        EXPECT_EQ (playing (*host), "Desk");
        test::drainMessages();
        EXPECT_EQ (storedOnDisk(), stored);
        EXPECT_EQ (linesWith ("dispositivo recuperado"), whileGone ? 1 : 0);

        host.reset();
        test::drainMessages();
        log.clear();
    }
}

// While the device is gone, paths that are no choice rewrite the toolkit's
// own state to name no device. The stored choice still names the device, so
// the retries go on and bring it back within two checks of its return; the
// toolkit's "no device" is not stored afterwards either.
TEST_F (DeviceRecoveryTest, TheStoredChoiceKeepsTheRetriesGoingWhateverTheToolkitSays)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioDeviceManager&)> rewrite;
    };

    const Case cases[]{
        {"the set-up applied as chosen twice",
         [] (juce::AudioDeviceManager& manager)
         {
             for (int i = 0; i < 2; ++i)
             {
                 const auto setup = manager.getAudioDeviceSetup();
                 manager.setAudioDeviceSetup (setup, true);
             }
         }},
        {"a refused re-apply, then a MIDI input switched on",
         [] (juce::AudioDeviceManager& manager)
         {
             const auto setup = manager.getAudioDeviceSetup();
             manager.setAudioDeviceSetup (setup, false);
             manager.setMidiInputDeviceEnabled ("kzr-test-input", true);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto host = hostWithDeskChosen();
        ASSERT_NE (host, nullptr);
        auto& manager = host->getDeviceManager();
        const auto stored = storedOnDisk();

        ASSERT_NO_FATAL_FAILURE (serverGoes (*host, "Desk"));
        ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);

        c.rewrite (manager);
        test::drainMessages();
        const auto rewritten = manager.createStateXml();
        ASSERT_NE (rewritten, nullptr);
        ASSERT_FALSE (DeviceRecovery::fromState (*rewritten).has_value()) << rewritten->toString();

        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (host->checkDeviceNow());

        world->serverReturns ("Desk");
        const bool back = host->checkDeviceNow() || host->checkDeviceNow();
        EXPECT_TRUE (back);
        EXPECT_EQ (playing (*host), "Desk");
        test::drainMessages();
        EXPECT_EQ (storedOnDisk(), stored);
        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk"), 1);

        host.reset();
        test::drainMessages();
        log.clear();
    }
}

// Whoever opens the device again after a loss, one line says so: the
// recovery itself, another path with a change message the host hears, or
// another path so quiet that only the next check sees the device play.
TEST_F (DeviceRecoveryTest, EveryReturnIsLoggedOnceWhoeverReopensTheDevice)
{
    enum class Opener
    {
        recovery,
        heard,
        quiet
    };

    for (const auto opener : {Opener::recovery, Opener::heard, Opener::quiet})
    {
        SCOPED_TRACE (static_cast<int> (opener));
        auto host = hostWithDeskChosen();
        ASSERT_NE (host, nullptr);
        auto& manager = host->getDeviceManager();
        const auto wanted = manager.getAudioDeviceSetup();

        ASSERT_NO_FATAL_FAILURE (serverGoes (*host, "Desk"));
        test::drainMessages();
        world->serverReturns ("Desk");

        if (opener == Opener::heard)
        {
            auto other = wanted;
            other.outputDeviceName = "Studio";
            world->outputs.removeString ("Studio");
            manager.setAudioDeviceSetup (other, false); // refused: the manager's set-up loses its names
            world->outputs.add ("Studio");
            ASSERT_TRUE (manager.setAudioDeviceSetup (wanted, false).isEmpty()); // a new set-up: heard
            ASSERT_TRUE (changeHandled());
        }
        else if (opener == Opener::quiet)
        {
            ASSERT_TRUE (manager.setAudioDeviceSetup (wanted, false).isEmpty()); // the same set-up: no message
        }

        for (int i = 0; i < 3; ++i)
            host->checkDeviceNow();

        test::drainMessages();
        EXPECT_EQ (playing (*host), "Desk");
        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk"), 1) << log.lines().joinIntoString ("\n");

        host.reset();
        test::drainMessages();
        log.clear();
    }
}

// The device comes back after a loss but opens without its outputs (a JACK
// client whose connections do not show yet): it plays nothing there, so no
// return is counted or logged. When its outputs show by themselves, the
// return counts then, on that device; when they are still missing at the next
// check, that check opens the device again and counts the return. Either way
// one line says so, with both outputs, and the retry is no second loss. Once
// back, outputs taken away while the device plays are no loss: nothing is
// reopened.
TEST_F (DeviceRecoveryTest, ADeviceBackWithoutItsOutputsIsNoReturnUntilItHasThem)
{
    for (const bool outputsShowLater : {false, true})
    {
        SCOPED_TRACE (outputsShowLater ? "the outputs show by themselves" : "the outputs never show");
        auto host = hostWithDeskChosen();
        ASSERT_NE (host, nullptr);
        const auto stored = storedOnDisk();

        ASSERT_NO_FATAL_FAILURE (serverGoes (*host, "Desk"));

        world->serverReturns ("Desk");
        world->opensWithoutOutputs = 1;
        const auto made = world->devicesMade;
        EXPECT_FALSE (host->checkDeviceNow());
        EXPECT_EQ (playing (*host), "Desk");
        EXPECT_EQ (world->devicesMade, made + 1);
        EXPECT_EQ (host->getStatus().numOutputs, 0);
        test::drainMessages();
        EXPECT_EQ (linesWith ("dispositivo recuperado"), 0) << log.lines().joinIntoString ("\n");

        if (outputsShowLater)
        {
            world->outputsShow ("Desk");
            ASSERT_TRUE (changeHandled());
            EXPECT_EQ (linesWith ("dispositivo recuperado"), 1);
            EXPECT_FALSE (host->checkDeviceNow());
            EXPECT_EQ (world->devicesMade, made + 1);
        }
        else
        {
            EXPECT_TRUE (host->checkDeviceNow());
            EXPECT_EQ (world->devicesMade, made + 2);
        }

        test::drainMessages();
        EXPECT_FALSE (host->checkDeviceNow());
        EXPECT_EQ (playing (*host), "Desk");
        EXPECT_EQ (host->getStatus().numOutputs, 2);

        world->outputsShow ("Desk", false);
        ASSERT_TRUE (changeHandled());
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (host->checkDeviceNow());

        EXPECT_EQ (world->devicesMade, made + (outputsShowLater ? 1 : 2));
        EXPECT_EQ (linesWith ("dispositivo recuperado"), 1) << log.lines().joinIntoString ("\n");
        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"), 1);
        EXPECT_EQ (linesWith ("dispositivo perdido"), 1);
        EXPECT_EQ (storedOnDisk(), stored);

        host.reset();
        test::drainMessages();
        log.clear();
    }
}

// The stored device opens at start but its outputs do not sound yet, and its
// server goes: it never sounded, so no loss is told, and the device that
// sounds first, at the server's return, writes the start-up line (not a
// recovery line).
TEST_F (DeviceRecoveryTest, ADeviceLostBeforeItsStartUpLineTellsNoLoss)
{
    hostWithDeskChosen().reset();
    test::drainMessages();
    log.clear();
    world->outputs = {"Desk"};
    world->opensWithoutOutputs = 1;
    auto host = startHost();
    ASSERT_EQ (playing (*host), "Desk");
    EXPECT_EQ (linesWith ("KZR audio: "), 0) << log.lines().joinIntoString ("\n");

    world->serverDies ("Desk");
    ASSERT_TRUE (changeHandled());
    EXPECT_FALSE (host->checkDeviceNow());
    world->serverReturns ("Desk");
    EXPECT_TRUE (host->checkDeviceNow());
    test::drainMessages();

    EXPECT_EQ (linesWith ("dispositivo perdido"), 0) << log.lines().joinIntoString ("\n");
    EXPECT_EQ (linesWith ("dispositivo recuperado"), 0);
    EXPECT_EQ (linesWith ("KZR audio: ok device=Desk sr=48000 buffer=256 outs=2"), 1);
    EXPECT_EQ (linesWith ("KZR audio: "), 1);
}

// The device's server goes; at its return the device opens again, but goes
// once more before its outputs sound (a close for a wake-up libjack kept, or
// a second end of the server). It was lost already and never came back: no
// second loss line, one recovery line once it sounds, and a loss after that
// is told again. A device chosen by the user while lost has no return line
// to wait for: its own loss is told too.
TEST_F (DeviceRecoveryTest, ADeviceLostAgainBeforeItsReturnTellsOneLoss)
{
    auto host = hostWithDeskChosen();
    ASSERT_NE (host, nullptr);
    ASSERT_NO_FATAL_FAILURE (serverGoes (*host, "Desk"));
    ASSERT_EQ (linesWith ("dispositivo perdido"), 1);

    world->serverReturns ("Desk");
    world->opensWithoutOutputs = 1;
    host->checkDeviceNow();
    test::drainMessages();
    ASSERT_EQ (playing (*host), "Desk");
    ASSERT_EQ (linesWith ("dispositivo recuperado"), 0);

    world->serverDies ("Desk");
    ASSERT_TRUE (changeHandled());
    EXPECT_EQ (linesWith ("dispositivo perdido"), 1) << log.lines().joinIntoString ("\n");

    world->serverReturns ("Desk");
    host->checkDeviceNow();
    test::drainMessages();
    ASSERT_EQ (playing (*host), "Desk");
    EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"), 1)
        << log.lines().joinIntoString ("\n");

    ASSERT_NO_FATAL_FAILURE (serverGoes (*host, "Desk"));
    EXPECT_EQ (linesWith ("dispositivo perdido"), 2) << log.lines().joinIntoString ("\n");

    world->outputs.add ("Booth");
    choose (*host, "Booth");
    ASSERT_TRUE (changeHandled());
    ASSERT_EQ (playing (*host), "Booth");
    world->serverDies ("Booth");
    ASSERT_TRUE (changeHandled());
    EXPECT_EQ (linesWith ("KZR audio: dispositivo perdido: Booth (Fake); agora nenhum"), 1)
        << log.lines().joinIntoString ("\n");
}

// The stored choice names outputs 3+4 of "Desk". A device of 2 outputs, at
// start or back after a loss, plays on its own first two (once, with no
// further reopen), one line names the chosen and the used outputs, and the
// device counts once with both; a device of 4 outputs plays on 3+4 again. The
// choice stays stored throughout, also when the toolkit rewrites its state
// while the stand-in outputs play. Before, the device played on no output:
// at start "ok ... outs=0", after a loss a reopen every check for good.
TEST_F (DeviceRecoveryTest, ADeviceWithoutTheChosenOutputsPlaysOnItsOwn)
{
    const auto choice = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                      "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Desk\" "
                                      "audioInputDeviceName=\"\" audioDeviceOutChans=\"1100\"/>\r\n");

    for (const auto& channels : {std::vector<int>{2, 4, 2}, std::vector<int>{4, 2, 4}})
    {
        SCOPED_TRACE ("outputs at start, then after each return: " + std::to_string (channels[0]) + ", " +
                      std::to_string (channels[1]) + ", " + std::to_string (channels[2]));
        world->outputs = {"Studio", "Desk"};
        world->channels = channels[0];
        settings.setValue (stateKey, choice);
        settings.save();
        auto host = startHost();
        auto& manager = host->getDeviceManager();
        int standIns = 0;

        for (size_t phase = 0; phase < channels.size(); ++phase)
        {
            SCOPED_TRACE ("phase " + std::to_string (phase));
            const bool hasChosen = channels[phase] >= 4;
            standIns += hasChosen ? 0 : 1;

            if (phase > 0)
            {
                ASSERT_NO_FATAL_FAILURE (serverGoes (*host, "Desk"));
                world->channels = channels[phase];
                world->serverReturns ("Desk");
                const auto made = world->devicesMade;
                EXPECT_TRUE (host->checkDeviceNow());
                EXPECT_EQ (world->devicesMade, made + 1);
            }

            const auto made = world->devicesMade;
            test::drainMessages();
            for (int i = 0; i < 3; ++i)
                EXPECT_FALSE (host->checkDeviceNow());

            EXPECT_EQ (world->devicesMade, made) << "opened again";
            EXPECT_EQ (playing (*host), "Desk");
            ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
            EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().toString (2),
                       hasChosen ? "1100" : "11");
            EXPECT_EQ (linesWith ("KZR audio: saidas escolhidas 3+4 ausentes em Desk (Fake); tocando em 1+2"), standIns)
                << log.lines().joinIntoString ("\n");

            const auto counted = phase == 0
                                     ? "KZR audio: ok device=Desk sr=48000 buffer=256 outs=2"
                                     : "KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2";
            EXPECT_EQ (linesWith (counted), phase == 0 ? 1 : (int) phase) << log.lines().joinIntoString ("\n");
            EXPECT_EQ (linesWith ("dispositivo recuperado"), (int) phase);

            // The toolkit rewrites its state (here for a MIDI output): the
            // stand-in outputs are no choice. (On the chosen outputs the
            // state it stores adds the rate.)
            manager.setDefaultMidiOutputDevice ("no-such-output");
            test::drainMessages();
            const auto stored = storedOnDisk();
            EXPECT_TRUE (stored.contains ("audioOutputDeviceName=\"Desk\"") &&
                         stored.contains ("audioDeviceOutChans=\"1100\""))
                << stored;
        }

        host.reset();
        test::drainMessages();
        log.clear();
    }
}

// The stored choice, outputs 3+4, names a device that starts with 2 outputs
// (played on its own first two) and comes back with 4: the toolkit's state of
// the choice as it restored it, which names the outputs chosen and the rate,
// is no choice, and the stored text stays as the user's choice wrote it.
TEST_F (DeviceRecoveryTest, AReturnToTheChosenOutputsLeavesTheStoredChoiceAsItWas)
{
    const auto choice = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                      "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Desk\" "
                                      "audioInputDeviceName=\"\" audioDeviceOutChans=\"1100\"/>\r\n");
    settings.setValue (stateKey, choice);
    settings.save();
    world->channels = 2;
    auto host = startHost();
    test::drainMessages();
    EXPECT_FALSE (host->checkDeviceNow());
    ASSERT_NO_FATAL_FAILURE (serverGoes (*host, "Desk"));
    world->channels = 4;
    world->serverReturns ("Desk");
    EXPECT_TRUE (host->checkDeviceNow());
    test::drainMessages();

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (host->checkDeviceNow());

    test::drainMessages();
    ASSERT_NE (host->getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice()->getActiveOutputChannels().toString (2), "1100");
    EXPECT_EQ (storedOnDisk(), choice);
}

// A device that plays without all of its outputs (a JACK client whose
// connections do not show), at start or back after a loss, counts once they
// show: one line, the start-up line or the recovery line, with both outputs.
// When they never show, the checks open it again a few times and then count
// it with what it has, saying so; later checks open nothing. A return on no
// output at all is no return: it counts once the outputs show. Before, the
// start-up line was written at once with the outputs of that moment, a
// return whose outputs never showed was opened again at every check for good,
// and later one on no output was logged as a return with "outs=0".
TEST_F (DeviceRecoveryTest, OutputsThatDoNotShowAreWaitedForAFewChecks)
{
    struct Case
    {
        const char* name;
        bool atStart;
        bool showLater;
    };

    const Case cases[]{
        {"at start, outputs show later", true, true},
        {"at start, outputs never show", true, false},
        {"after a loss, outputs show later", false, true},
        {"after a loss, outputs never show", false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        world->outputs = {"Studio", "Desk"};
        settings.setValue (stateKey, juce::var());
        settings.save();
        world->opensWithoutOutputs = c.atStart ? 100 : 0;
        auto host = startHost();
        const auto line = juce::String (c.atStart ? "KZR audio: ok" : "KZR audio: dispositivo recuperado") +
                          " device=Studio sr=48000 buffer=256 outs=";

        if (!c.atStart)
        {
            EXPECT_EQ (linesWith ("KZR audio: ok device=Studio sr=48000 buffer=256 outs=2"), 1);
            ASSERT_NO_FATAL_FAILURE (serverGoes (*host, "Studio"));
            world->serverReturns ("Studio");
            world->opensWithoutOutputs = 100;
            EXPECT_FALSE (host->checkDeviceNow());
        }

        EXPECT_EQ (playing (*host), "Studio");
        EXPECT_EQ (linesWith (line), 0) << log.lines().joinIntoString ("\n");
        const auto made = world->devicesMade;

        if (c.showLater)
        {
            world->outputsShow ("Studio");
            ASSERT_TRUE (changeHandled());
        }

        for (int i = 0; i < 8; ++i)
            host->checkDeviceNow();

        test::drainMessages();
        EXPECT_EQ (world->devicesMade, made + (c.showLater ? 0 : limits::audioOutputReopens));
        // A return on no output is none: the start-up line alone says "outs=0".
        const bool counted = c.showLater || c.atStart;
        EXPECT_EQ (linesWith (line + (c.showLater ? "2" : "0")), counted ? 1 : 0) << log.lines().joinIntoString ("\n");
        EXPECT_EQ (linesWith (c.atStart ? "KZR audio: ok" : "dispositivo recuperado"), counted ? 1 : 0);
        EXPECT_EQ (linesWith ("KZR audio: saidas 1+2 de Studio (Fake) sem conexao depois de 3 tentativas; tocando "
                              "em nenhuma"),
                   c.showLater ? 0 : 1);

        if (!counted)
        {
            // Its outputs show at last: the return counts then, once, and no
            // reopen came in between.
            EXPECT_FALSE (host->getStatus().running && host->getStatus().numOutputs > 0);
            world->outputsShow ("Studio");
            ASSERT_TRUE (changeHandled());
            for (int i = 0; i < 3; ++i)
                EXPECT_FALSE (host->checkDeviceNow());

            EXPECT_EQ (world->devicesMade, made + limits::audioOutputReopens);
            EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Studio sr=48000 buffer=256 outs=2"), 1)
                << log.lines().joinIntoString ("\n");
            EXPECT_EQ (linesWith ("dispositivo recuperado"), 1);
            EXPECT_EQ (linesWith ("sem conexao"), 1);
        }

        host.reset();
        test::drainMessages();
        world->opensWithoutOutputs = 0;
        log.clear();
    }
}

// The client the device plays into (an interface bridged into a JACK server)
// leaves the running server and comes back, while the device plays on into
// nothing. Whether its departure was heard (its connections went with it) or
// not (they had been taken away by hand before), the device counts as lost:
// one loss line, and the status no longer says it plays; the checks while it
// is gone reopen nothing and scan nothing. Once a client of that name is
// back, the next check connects the device to it: where the server's graph is
// followed, without a reopen or a scan; elsewhere by opening the device on it
// again, once. One recovery line with both outputs, the stored choice
// unchanged. Ten returns in a row each end the same way. Before, the device
// counted as playing throughout and stayed connected to nothing for good,
// with no line at all.
TEST_F (DeviceRecoveryTest, AClientThatLeavesTheServerIsLostUntilItComesBack)
{
    for (const int way : {0, 1, 2, 3})
    {
        const bool heard = (way & 1) == 0;
        const bool withGraph = (way & 2) != 0;
        SCOPED_TRACE (heard ? "its connections went with it" : "its connections were taken away before");
        SCOPED_TRACE (withGraph ? "the graph followed" : "no graph");
        world->listsLastScan = true;
        auto host = hostWithDeskChosen (withGraph);
        ASSERT_NE (host, nullptr);
        const auto stored = storedOnDisk();
        ASSERT_TRUE (stored.contains ("Desk"));

        for (int round = 1; round <= 10; ++round)
        {
            SCOPED_TRACE ("return " + std::to_string (round));

            if (!heard)
            {
                world->connectOnly ("Desk", 0);
                ASSERT_TRUE (changeHandled());
            }

            world->destinationLeaves ("Desk");
            if (heard)
            {
                ASSERT_TRUE (changeHandled());
            }

            const auto made = world->devicesMade;
            const auto scans = world->scans;

            for (int i = 0; i < 5; ++i)
                EXPECT_FALSE (host->checkDeviceNow());

            test::drainMessages();
            EXPECT_EQ (linesWith ("KZR audio: dispositivo perdido: Desk (Fake); agora nenhum"), round)
                << log.lines().joinIntoString ("\n");
            EXPECT_EQ (linesWith ("dispositivo perdido"), round);
            EXPECT_FALSE (host->getStatus().running);
            EXPECT_EQ (world->devicesMade, made);
            EXPECT_EQ (world->scans, scans);

            world->destinationReturns ("Desk");
            EXPECT_TRUE (host->checkDeviceNow());
            test::drainMessages();

            for (int i = 0; i < 3; ++i)
                EXPECT_FALSE (host->checkDeviceNow());

            EXPECT_EQ (world->devicesMade, made + (withGraph ? 0 : 1));
            EXPECT_EQ (world->scans, scans + (withGraph ? 0 : 1));
            const auto status = host->getStatus();
            EXPECT_TRUE (status.running);
            EXPECT_EQ (status.numOutputs, 2);
            EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"), round)
                << log.lines().joinIntoString ("\n");
            EXPECT_EQ (linesWith ("dispositivo recuperado"), round);
            EXPECT_EQ (storedOnDisk(), stored);
        }

        host.reset();
        test::drainMessages();
        log.clear();
    }
}

// Outputs 3+4 of "Desk" chosen and playing; Desk leaves the running server
// and comes back with two inputs, then with four again. With two, the device
// plays on its own first two, one line says so and one recovery line counts
// both; with four, 3+4 play again. Before, the recovery linked outputs 1+2 to
// Desk while the device still played 3+4: silence, and no line for good.
TEST_F (DeviceRecoveryTest, AClientBackWithFewerInputsThanTheChosenOutputsPlaysOnItsOwn)
{
    const auto choice = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                      "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Desk\" "
                                      "audioInputDeviceName=\"\" audioDeviceOutChans=\"1100\"/>\r\n");
    world->outputs = {"Studio", "Desk"};
    world->channels = 4;
    settings.setValue (stateKey, choice);
    settings.save();
    auto host = startHost (false, true);
    auto& manager = host->getDeviceManager();
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().toString (2), "1100");

    int round = 0;

    for (const int inputs : {2, 4})
    {
        SCOPED_TRACE ("back with " + std::to_string (inputs) + " inputs");
        ++round;
        world->destinationLeaves ("Desk");
        test::drainMessages();
        EXPECT_FALSE (host->checkDeviceNow());
        world->portsRegistered ("Desk", inputs);
        world->destinationReturns ("Desk");

        for (int i = 0; i < 6; ++i)
            host->checkDeviceNow();

        test::drainMessages();
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().toString (2),
                   inputs == 2 ? "11" : "1100");
        EXPECT_EQ (linesWith ("KZR audio: saidas escolhidas 3+4 ausentes em Desk (Fake); tocando em 1+2"), 1)
            << log.lines().joinIntoString ("\n");
        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"), round)
            << log.lines().joinIntoString ("\n");
        EXPECT_TRUE (storedOnDisk().contains ("audioDeviceOutChans=\"1100\""));
    }
}

// A client that never comes back: after its one loss line, the checks find it
// gone again and again without a reopen, a scan, a change message or a line
// of their own; the device stays open, waiting for it.
TEST_F (DeviceRecoveryTest, AClientThatNeverReturnsCostsNoRetries)
{
    world->listsLastScan = true;
    auto host = hostWithDeskChosen();
    ASSERT_NE (host, nullptr);
    auto* const device = host->getDeviceManager().getCurrentAudioDevice();

    world->destinationLeaves ("Desk");
    ASSERT_TRUE (changeHandled());
    EXPECT_FALSE (host->checkDeviceNow());
    test::drainMessages();

    const auto made = world->devicesMade;
    const auto scans = world->scans;
    const auto lines = log.lines().size();
    const auto changesBefore = changes;

    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE (host->checkDeviceNow());

    test::drainMessages();
    EXPECT_EQ (world->devicesMade, made);
    EXPECT_EQ (world->scans, scans);
    EXPECT_EQ (changes, changesBefore);
    EXPECT_EQ (log.lines().size(), lines) << log.lines().joinIntoString ("\n");
    EXPECT_EQ (linesWith ("KZR audio: dispositivo perdido: Desk (Fake); agora nenhum"), 1);
    EXPECT_EQ (linesWith ("dispositivo recuperado"), 0);
    EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice(), device);
    EXPECT_FALSE (host->getStatus().running);
}

// While the client stays, connections changed by hand (a patchbay takes one
// output away, then both, then connects both elsewhere) are left as they are:
// no loss, no reopen, and the device still counts as playing. The toolkit
// reads the connections back into its own set-up, so a state it writes
// meanwhile (here for a MIDI output, or a buffer size chosen, which asks for
// the outputs read back) names only the outputs connected at that moment; the
// stored choice keeps both, and the next start plays on both.
// Before, the choice was stored narrowed to output 1, and every later start
// played on one side only.
TEST_F (DeviceRecoveryTest, ConnectionsChangedByHandAreLeftAlone)
{
    settings.setValue (stateKey, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                 "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Desk\" "
                                 "audioInputDeviceName=\"\" audioDeviceOutChans=\"11\"/>\r\n");
    settings.save();
    world->listsLastScan = true;
    auto host = startHost();
    ASSERT_EQ (playing (*host), "Desk");
    auto* const device = host->getDeviceManager().getCurrentAudioDevice();
    const auto made = world->devicesMade;

    for (const int connected : {0b01, 0b00, 0b11})
    {
        SCOPED_TRACE ("outputs still connected: " + juce::BigInteger (connected).toString (2).toStdString());
        world->connectOnly ("Desk", connected);
        ASSERT_TRUE (changeHandled());
        host->getDeviceManager().setDefaultMidiOutputDevice ("no-such-output-" + juce::String (connected));
        test::drainMessages();

        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (host->checkDeviceNow());

        const auto status = host->getStatus();
        EXPECT_TRUE (status.running);
        EXPECT_EQ (status.numOutputs, juce::BigInteger (connected).countNumberOfSetBits());
        EXPECT_TRUE (storedOnDisk().contains ("audioDeviceOutChans=\"11\"")) << storedOnDisk();
    }

    // A buffer size chosen in the sheet with one output taken away asks for
    // the outputs read back: no choice of outputs.
    world->connectOnly ("Desk", 0b01);
    ASSERT_TRUE (changeHandled());
    auto setup = host->getDeviceManager().getAudioDeviceSetup();
    setup.bufferSize = 512;
    host->setSelectorShowing (true);
    ASSERT_TRUE (host->getDeviceManager().setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_TRUE (changeHandled());
    host->setSelectorShowing (false);
    EXPECT_TRUE (storedOnDisk().contains ("audioDeviceOutChans=\"11\"")) << storedOnDisk();

    EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice(), device);
    EXPECT_EQ (world->devicesMade, made);
    EXPECT_EQ (linesWith ("dispositivo perdido"), 0);
    EXPECT_EQ (linesWith ("dispositivo recuperado"), 0);

    host.reset();
    test::drainMessages();
    auto again = startHost();
    EXPECT_EQ (playing (*again), "Desk");
    EXPECT_EQ (again->getStatus().numOutputs, 2);
}

// The client the device plays into leaves and is back before the next check
// (a USB interface reset, a bridge restarted at once), six times in a row.
// However the departure shows (a clean close takes the connections away while
// its ports are still listed; a killed one is gone and back before anybody
// looks; the graph tells of each change as it comes; the next departure comes
// before the host heard of the last return), each departure gives one loss
// line and each return one recovery line with both outputs, and the device is
// connected to the client again without a reopen or a scan. Before, the
// device stayed connected to nothing for good, with no line at all.
TEST_F (DeviceRecoveryTest, AClientBackBeforeTheNextCheckIsConnectedAgain)
{
    enum class Way
    {
        cleanClose,
        killed,
        graphTells,
        graphTellsBeforeTheHostHears
    };

    for (const auto way : {Way::cleanClose, Way::killed, Way::graphTells, Way::graphTellsBeforeTheHostHears})
    {
        SCOPED_TRACE (static_cast<int> (way));
        world->listsLastScan = true;
        auto host = hostWithDeskChosen (true);
        ASSERT_NE (host, nullptr);
        const auto stored = storedOnDisk();
        auto* const device = host->getDeviceManager().getCurrentAudioDevice();
        const auto made = world->devicesMade;
        const auto scans = world->scans;
        const bool graphTells = way == Way::graphTells || way == Way::graphTellsBeforeTheHostHears;

        for (int round = 1; round <= 6; ++round)
        {
            SCOPED_TRACE ("return " + std::to_string (round));

            if (way == Way::cleanClose)
            {
                world->connectOnly ("Desk", 0);
                ASSERT_TRUE (changeHandled());
            }

            world->destinationLeaves ("Desk");

            if (graphTells)
            {
                world->graphChanged();
                EXPECT_EQ (linesWith ("KZR audio: dispositivo perdido: Desk (Fake); agora nenhum"), round);
                EXPECT_FALSE (host->getStatus().running);
            }

            world->destinationReturns ("Desk");

            if (graphTells)
            {
                world->graphChanged();
            }
            else
            {
                test::drainMessages();
                EXPECT_TRUE (host->checkDeviceNow());
            }

            EXPECT_EQ (linesWith ("KZR audio: dispositivo perdido: Desk (Fake); agora nenhum"), round)
                << log.lines().joinIntoString ("\n");
            EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"), round)
                << log.lines().joinIntoString ("\n");

            if (way != Way::graphTellsBeforeTheHostHears)
            {
                test::drainMessages();
                for (int i = 0; i < 2; ++i)
                    EXPECT_FALSE (host->checkDeviceNow());
            }

            const auto status = host->getStatus();
            EXPECT_TRUE (status.running);
            EXPECT_EQ (status.numOutputs, 2);
        }

        test::drainMessages();
        EXPECT_FALSE (host->checkDeviceNow());
        EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice(), device);
        EXPECT_EQ (world->devicesMade, made);
        EXPECT_EQ (world->scans, scans);
        EXPECT_EQ (linesWith ("dispositivo perdido"), 6);
        EXPECT_EQ (linesWith ("dispositivo recuperado"), 6);
        EXPECT_EQ (linesWith ("outs=0"), 0);
        EXPECT_EQ (storedOnDisk(), stored);

        host.reset();
        test::drainMessages();
        log.clear();
    }
}

// The client comes back listed but does not take connections for a while
// (a bridge that opens its card slowly). It is asked once at each check, not
// at every change of the graph; one line says it is waited for, nothing
// counts as a return and the status does not say it plays. Once it takes
// them, it is connected at once when the server tells that its graph changed
// (the client became active), else at the next check: one recovery line with
// both outputs, and no reopen. Before, the device was opened on it three
// times, and then "outs=0" was logged as a return, silent for good.
TEST_F (DeviceRecoveryTest, AClientListedBeforeItTakesConnectionsIsAskedAtEveryCheck)
{
    for (const bool activationHeard : {true, false})
    {
        SCOPED_TRACE (activationHeard ? "the server tells when it becomes active" : "nobody tells");
        world->listsLastScan = true;
        auto host = hostWithDeskChosen (true);
        ASSERT_NE (host, nullptr);
        const auto made = world->devicesMade;

        world->destinationLeaves ("Desk");
        ASSERT_TRUE (changeHandled());
        EXPECT_FALSE (host->checkDeviceNow());

        world->inactive.add ("Desk");
        world->destinationReturns ("Desk");
        world->graphChanged();
        world->graphChanged(); // the graph's changes as its ports come: asked once

        for (int i = 0; i < 6; ++i)
        {
            const auto attempts = world->connectAttempts;
            EXPECT_FALSE (host->checkDeviceNow());
            EXPECT_EQ (world->connectAttempts, attempts + 1) << "check " << i;
            world->graphChanged();
            EXPECT_EQ (world->connectAttempts, attempts + 1) << "check " << i;
        }

        test::drainMessages();
        EXPECT_EQ (linesWith ("KZR audio: Desk (Fake) ainda nao aceita conexoes; nova tentativa a cada 2 s"), 1)
            << log.lines().joinIntoString ("\n");
        EXPECT_EQ (linesWith ("dispositivo recuperado"), 0);
        EXPECT_FALSE (host->getStatus().running);
        EXPECT_EQ (world->devicesMade, made);

        world->inactive.clear();

        if (activationHeard)
            world->graphReordered();
        else
            EXPECT_TRUE (host->checkDeviceNow());

        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"), 1)
            << log.lines().joinIntoString ("\n");
        test::drainMessages();
        EXPECT_FALSE (host->checkDeviceNow());

        EXPECT_EQ (linesWith ("dispositivo recuperado"), 1);
        EXPECT_EQ (linesWith ("ainda nao aceita"), 1);
        EXPECT_EQ (linesWith ("outs=0"), 0);
        EXPECT_TRUE (host->getStatus().running);
        EXPECT_EQ (world->devicesMade, made);

        host.reset();
        test::drainMessages();
        log.clear();
    }
}

// The stored choice is a client that is not there: absent when the program
// starts, or gone and then replaced by the toolkit's own stand-in (the
// settings sheet rescanned while it was gone, then a connection changed by
// hand). The stand-in plays meanwhile, and nothing is scanned for the choice.
// When a client of that name comes, the next check moves the device to it:
// one recovery line, no loss line for the stand-in, and the stand-in never
// becomes the stored choice. Before, the program stayed on the stand-in for
// good.
TEST_F (DeviceRecoveryTest, AChosenClientThatComesIsTakenBackFromAStandIn)
{
    for (const bool atStart : {true, false})
    {
        SCOPED_TRACE (atStart ? "absent at start" : "replaced by the toolkit's stand-in after a rescan");
        world->listsLastScan = true;
        std::unique_ptr<AudioDeviceHost> host;

        if (atStart)
        {
            world->outputs = {"Studio"};
            settings.setValue (stateKey, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                         "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Desk\" "
                                         "audioInputDeviceName=\"\" audioDeviceOutChans=\"11\"/>\r\n");
            settings.save();
            host = startHost (false, true);
            EXPECT_EQ (linesWith ("KZR audio: dispositivo salvo indisponivel: Desk (Fake); usando Studio (Fake)"), 1);
        }
        else
        {
            host = hostWithDeskChosen (true);
            ASSERT_NE (host, nullptr);
            world->destinationLeaves ("Desk");
            ASSERT_TRUE (changeHandled());
            host->rescanAudioDevices();
            world->connectElsewhere ("Desk", 0b01);
            test::drainMessages();
        }

        const auto stored = storedOnDisk();
        ASSERT_EQ (playing (*host), "Studio");
        const auto lossLines = linesWith ("dispositivo perdido");
        const auto recoveryLines = linesWith ("dispositivo recuperado");
        const auto scans = world->scans;

        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE (host->checkDeviceNow());

        EXPECT_EQ (world->scans, scans);
        EXPECT_EQ (playing (*host), "Studio");

        if (atStart)
            world->outputs.add ("Desk");

        world->destinationReturns ("Desk");
        world->graphChanged();
        EXPECT_TRUE (host->checkDeviceNow());
        test::drainMessages();

        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (host->checkDeviceNow());

        test::drainMessages();
        EXPECT_EQ (playing (*host), "Desk");
        EXPECT_EQ (host->getStatus().numOutputs, 2);
        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"), 1)
            << log.lines().joinIntoString ("\n");
        EXPECT_EQ (linesWith ("dispositivo recuperado"), recoveryLines + 1);
        EXPECT_EQ (linesWith ("dispositivo perdido"), lossLines) << log.lines().joinIntoString ("\n");
        // Stored again in the toolkit's own layout at most, never as the stand-in.
        for (const auto& text : {stored, storedOnDisk()})
            EXPECT_TRUE (text.contains ("audioOutputDeviceName=\"Desk\"") && !text.contains ("Studio")) << text;

        host.reset();
        test::drainMessages();
        log.clear();
        world->outputs = {"Studio", "Desk"};
    }
}

// Connections the user made by hand from the device's outputs to another port
// (a recorder, a monitor) stay across a departure and return of the client it
// plays into: the device is connected to the client again, not reopened.
// Before, every return reopened the device and took them away.
TEST_F (DeviceRecoveryTest, AConnectionMadeByHandElsewhereIsKeptAcrossAReturn)
{
    world->listsLastScan = true;
    auto host = hostWithDeskChosen (true);
    ASSERT_NE (host, nullptr);
    auto* const device = host->getDeviceManager().getCurrentAudioDevice();

    world->connectElsewhere ("Desk", 0b01);
    ASSERT_TRUE (changeHandled());

    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE ("return " + std::to_string (round));
        world->destinationLeaves ("Desk");
        ASSERT_TRUE (changeHandled());
        EXPECT_FALSE (host->checkDeviceNow());
        EXPECT_FALSE (host->getStatus().running) << "playing into the other port alone is no return";

        world->destinationReturns ("Desk");
        EXPECT_TRUE (host->checkDeviceNow());
        test::drainMessages();

        EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice(), device);
        EXPECT_EQ (world->connectedElsewhere ("Desk"), 0b01);
        EXPECT_EQ (host->getStatus().numOutputs, 2);
        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"), round);
    }
}

// A device whose server ended is closed as soon as the recovery learns of it,
// however it does: the device stopped by itself (the toolkit's JACK device
// once its server's end reached the message thread), the graph told of the
// end while the device still read as playing, or a check found the graph's
// end not told yet. The graph of that server goes with it, and nothing joins
// a server (a scan, a device, a graph) while a client of the ended server is
// held. The server back, the first check reopens the chosen device: one loss
// line, one return line.
TEST_F (DeviceRecoveryTest, ADeviceWhoseServerEndedIsClosedAtOnceWithItsGraph)
{
    struct Case
    {
        const char* name;
        std::function<void (test::FakeAudioDeviceType::World&)> serverEnds;
    };

    const Case cases[]{
        {"the device stops by itself, the graph told later",
         [] (auto& w)
         {
             w.serverDies ("Desk");
             test::drainMessages();
             w.graphGone = true;
             w.graphChanged();
         }},
        {"the graph tells first, the device still plays",
         [] (auto& w)
         {
             w.graphGone = true;
             w.graphChanged();
             w.serverDies ("Desk");
         }},
        {"the graph's end found at a check, not told, the device still plays",
         [] (auto& w)
         {
             w.graphGone = true;
             w.outputs.removeString ("Desk");
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto host = hostWithDeskChosen (true);
        ASSERT_NE (host, nullptr);
        const auto stored = storedOnDisk();
        world->graphServerRuns = false;

        c.serverEnds (*world);

        if (world->graph != nullptr && world->graphGone && host->getDeviceManager().getCurrentAudioDevice() != nullptr)
            host->checkDeviceNow(); // the untold end

        EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (host->getRecovery().state(), DeviceRecovery::State::waitingForServer);
        test::drainMessages();

        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (host->checkDeviceNow());

        EXPECT_EQ (world->graph, nullptr);

        world->graphServerRuns = true;
        world->serverReturns ("Desk");
        EXPECT_TRUE (host->checkDeviceNow());
        EXPECT_EQ (playing (*host), "Desk");
        EXPECT_EQ (world->joinsBesideEndedClients, 0);
        test::drainMessages();
        EXPECT_EQ (linesWith ("KZR audio: dispositivo perdido: Desk (Fake); agora nenhum"), 1)
            << log.lines().joinIntoString ("\n");
        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"), 1);
        EXPECT_EQ (storedOnDisk(), stored);

        host.reset();
        test::drainMessages();
        log.clear();
        world->joinsBesideEndedClients = 0;
    }
}

// The server restarts while the chosen client is away for longer: once the
// dead device is closed, the checks wait for the client through the graph,
// opened once on the new server, without scanning the server (each scan
// joins it) or opening anything; when the client comes, one scan and one
// open bring it back. Before, every check scanned the server twice.
TEST_F (DeviceRecoveryTest, WhileTheChosenClientIsAwayAfterAServerRestartNothingIsScanned)
{
    auto host = hostWithDeskChosen (true);
    ASSERT_NE (host, nullptr);
    const auto graphs = world->graphsOpened;

    world->graphServerRestarts();
    ASSERT_NO_FATAL_FAILURE (serverGoes (*host, "Desk"));
    const auto scans = world->scans;
    const auto made = world->devicesMade;

    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE (host->checkDeviceNow());

    EXPECT_EQ (world->scans, scans);
    EXPECT_EQ (world->devicesMade, made);
    EXPECT_EQ (world->graphsOpened, graphs + 1);
    EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice(), nullptr);

    world->serverReturns ("Desk");
    EXPECT_TRUE (host->checkDeviceNow());
    EXPECT_EQ (world->scans, scans + 1);
    EXPECT_EQ (world->devicesMade, made + 1);
    EXPECT_EQ (playing (*host), "Desk");
    EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"), 1);
}

// Sequences of events on a device playing into the chosen client "Desk" of a
// followed server, with the state the recovery must be in after each step
// (and where given the program's connections to the client) and, at the end,
// the lines, reopens and graphs they must give, the connections to the client
// and the outputs the device plays on. A step's state is the recovery's
// (State) after the host heard what the step caused.
TEST_F (DeviceRecoveryTest, EventSequencesGiveTheirStatesAndLines)
{
    using State = DeviceRecovery::State;

    struct Step
    {
        const char* what;
        std::function<void (AudioDeviceHost&)> act;
        State after;
        const char* links = nullptr;  // the program's connections to the client after the step, where given
        const char* stored = nullptr; // the stored choice's outputs after the step, where given
    };

    struct Sequence
    {
        const char* name;
        std::vector<Step> steps;
        int recoveries;            // "dispositivo recuperado" lines
        int losses;                // "dispositivo perdido" lines
        int waitLines;             // "ainda nao aceita conexoes" lines
        int reopens;               // devices made after the start
        int graphsRenewed;         // graphs opened after the start
        int outputs;               // outputs playing at the end
        bool handConnection;       // the connections made by hand elsewhere (below) are as they were at the end
        const char* chosen = "11"; // the outputs chosen, as the stored state writes them
        int ports = 2;             // the client's input ports
        int byHand = 0b01;         // the outputs connected by hand elsewhere at the start
        const char* links = "out_1>playback_1 out_2>playback_2"; // the program's connections to the client at the end
        bool choices = false; // outputs are chosen in the sheet on the way (the stored state is checked by step)
    };

    const auto check = [] (AudioDeviceHost& host) { host.checkDeviceNow(); };
    const auto leaves = [this] (AudioDeviceHost&)
    {
        world->destinationLeaves ("Desk");
        world->graphChanged();
        test::drainMessages();
    };
    const auto comesBack = [this] (AudioDeviceHost&)
    {
        world->destinationReturns ("Desk");
        world->graphChanged();
        test::drainMessages();
    };
    // The client comes back with no input port yet, then registers them one
    // by one (JACK allows ports after activation; 10 ms apart in the end-to-end test).
    const auto comesBackPortless = [this] (AudioDeviceHost&)
    {
        world->portsRegistered ("Desk", 0);
        world->destinationReturns ("Desk");
        world->graphChanged();
        test::drainMessages();
    };
    const auto registersPort = [this] (int ports)
    {
        return [this, ports] (AudioDeviceHost&)
        {
            world->portsRegistered ("Desk", ports);
            world->graphChanged();
            test::drainMessages();
        };
    };
    // A port of the client unregistered, or registered in a place of the
    // server's list (-1: after the others), while the client stays.
    const auto unregisters = [this] (const char* port)
    {
        return [this, port] (AudioDeviceHost&)
        {
            world->portUnregistered ("Desk", port);
            world->graphChanged();
            test::drainMessages();
        };
    };
    const auto registers = [this] (const char* port, int place)
    {
        return [this, port, place] (AudioDeviceHost&)
        {
            world->portRegistered ("Desk", port, place);
            world->graphChanged();
            test::drainMessages();
        };
    };
    // jack2 lists ports by slot: the first one, registered again, comes after the second.
    const auto firstPortAgainAfterTheSecond = [this] (AudioDeviceHost&)
    {
        world->portUnregistered ("Desk", "playback_1");
        world->portRegistered ("Desk", "playback_1");
        world->graphChanged();
        test::drainMessages();
    };
    // The client comes back with the input ports given.
    const auto comesBackWith = [this] (juce::StringArray ports)
    {
        return [this, ports] (AudioDeviceHost&)
        {
            world->clientPorts["Desk"] = ports;
            world->destinationReturns ("Desk");
            world->graphChanged();
            test::drainMessages();
        };
    };
    const auto returnWithLatePorts = std::vector<Step>{
        {"leaves", leaves, State::waitingForClient},
        {"back without ports", comesBackPortless, State::waitingForClient},
        {"first port", registersPort (1), State::joining},
        {"second port", registersPort (2), State::playing},
        {"check", check, State::playing},
    };

    std::vector<Sequence> sequences{
        {"the server restarts, told only to the device: the graph answers stale ports",
         {
             {"server restarts",
              [this] (AudioDeviceHost&)
              {
                  world->graphGoesStale();
                  world->serverDies ("Desk");
                  test::drainMessages();
              },
              State::waitingForServer},
             {"check", check, State::waitingForServer},
             {"server back",
              [this] (AudioDeviceHost& host)
              {
                  world->serverReturns ("Desk");
                  host.checkDeviceNow();
                  test::drainMessages();
              },
              State::playing},
             {"leaves", leaves, State::waitingForClient},
             {"check: the stale graph is renewed", check, State::waitingForClient},
             {"check", check, State::waitingForClient},
             {"back", comesBack, State::playing},
             {"leaves", leaves, State::waitingForClient},
             {"back", comesBack, State::playing},
             {"leaves", leaves, State::waitingForClient},
             {"check", check, State::waitingForClient},
             {"back", comesBack, State::playing},
         },
         4,
         4,
         0,
         1,
         1,
         2,
         false},
        {"a client back with its ports registered after it, five times", {}, 5, 5, 0, 0, 0, 2, true},
        {"a port of the client registered again while the client stays",
         {
             {"port 2 again",
              [this] (AudioDeviceHost&)
              {
                  world->portRegisteredAgain ("Desk", 1);
                  world->graphChanged();
                  test::drainMessages();
              },
              State::playing},
             {"check", check, State::playing},
             {"port 1 again, the graph heard first",
              [this] (AudioDeviceHost&)
              {
                  world->portChanges["Desk"] += 2;
                  world->graphChanged();
                  world->portRegisteredAgain ("Desk", 0);
                  test::drainMessages();
              },
              State::playing},
         },
         0,
         0,
         0,
         0,
         0,
         2,
         true},
        {"the settings sheet opened and closed while the client is away",
         {
             {"leaves", leaves, State::waitingForClient},
             {"sheet opened and closed",
              [this] (AudioDeviceHost& host)
              {
                  host.setSelectorShowing (true);
                  host.rescanAudioDevices();
                  test::drainMessages();
                  host.setSelectorShowing (false);
              },
              State::waitingForClient},
             {"check", check, State::waitingForClient},
             {"back", comesBack, State::playing},
             {"check", check, State::playing},
         },
         1,
         1,
         0,
         0,
         0,
         2,
         true},
        {"a client back that refuses connections for a moment",
         {
             {"leaves", leaves, State::waitingForClient},
             {"back, not active",
              [this, comesBackPortless] (AudioDeviceHost& host)
              {
                  world->inactive.add ("Desk");
                  comesBackPortless (host);
                  world->portsRegistered ("Desk", 2);
                  world->graphChanged();
              },
              State::joining},
             {"check", check, State::joining},
             {"active",
              [this] (AudioDeviceHost&)
              {
                  world->inactive.clear();
                  world->graphReordered();
                  test::drainMessages();
              },
              State::playing},
         },
         1,
         1,
         0,
         0,
         0,
         2,
         true},
        {"a client back whose connections keep failing", {}, 1, 1, 1, 1, 1, 2, false},
        {"outputs 3+4 chosen: a client back with its ports registered one by one, five times",
         {},
         5,
         5,
         0,
         0,
         0,
         2,
         true,
         "1100",
         4,
         0b0100,
         "out_3>playback_3 out_4>playback_4"},
        {"the first port unregistered while the client stays, and registered again",
         {
             {"port 1 goes", unregisters ("playback_1"), State::playing, "out_2>playback_2"},
             {"check", check, State::playing, "out_2>playback_2"},
             {"check", check, State::playing, "out_2>playback_2"},
             {"port 1 back in its place", registers ("playback_1", 0), State::playing,
              "out_1>playback_1 out_2>playback_2"},
             {"check", check, State::playing},
         },
         0,
         0,
         0,
         0,
         0,
         2,
         true},
        {"a port registered again after its sibling in the server's list",
         {
             {"port 1 again, after port 2", firstPortAgainAfterTheSecond, State::playing,
              "out_1>playback_1 out_2>playback_2"},
             {"check", check, State::playing},
             {"leaves", leaves, State::waitingForClient},
             {"back, its ports listed the other way round", comesBack, State::playing,
              "out_1>playback_1 out_2>playback_2"},
             {"check", check, State::playing},
         },
         1,
         1,
         0,
         0,
         0,
         2,
         true},
        {"outputs 3+4 chosen: a client back with two ports for good, its other two later",
         {
             {"leaves", leaves, State::waitingForClient, ""},
             {"back with two ports",
              [this, comesBack] (AudioDeviceHost& host)
              {
                  world->portsRegistered ("Desk", 2);
                  comesBack (host);
              },
              State::waitingForClient, ""},
             {"check: its ports may still come", check, State::waitingForClient, ""},
             {"check: they stay, it plays on its own first two", check, State::joining,
              "out_1>playback_1 out_2>playback_2"},
             {"check", check, State::playing, "out_1>playback_1 out_2>playback_2"},
             {"ports 3 and 4", registersPort (4), State::playing, "out_3>playback_3 out_4>playback_4"},
             {"check", check, State::playing},
         },
         1,
         1,
         0,
         0,
         0,
         2,
         true,
         "1100",
         4,
         0,
         "out_3>playback_3 out_4>playback_4"},
        {"a port registered while the recovery reads the client's ports",
         {
             {"leaves", leaves, State::waitingForClient},
             {"back without ports", comesBackPortless, State::waitingForClient},
             {"port 1", registersPort (1), State::joining, "out_1>playback_1"},
             {"check, port 2 registered as its ports are read",
              [this] (AudioDeviceHost& host)
              {
                  world->afterPortsRead = [this] { world->portsRegistered ("Desk", 2); };
                  host.checkDeviceNow();
              },
              State::joining, "out_1>playback_1"},
             {"the graph tells of port 2", [this] (AudioDeviceHost&) { world->graphChanged(); }, State::playing},
             {"check", check, State::playing},
         },
         1,
         1,
         0,
         0,
         0,
         2,
         true},
        {"a link made by hand from each output elsewhere while the client's ports come one by one: counted once both "
         "links to the client are there",
         {
             {"leaves", leaves, State::waitingForClient, ""},
             {"back without ports", comesBackPortless, State::waitingForClient, ""},
             {"port 1, and port 2 registered as port 1 is linked",
              [this] (AudioDeviceHost&)
              {
                  world->portsRegistered ("Desk", 1);
                  // The second reading of the client's ports is the one its links are made from.
                  world->afterPortsRead = [this]
                  { world->afterPortsRead = [this] { world->portsRegistered ("Desk", 2); }; };
                  world->graphChanged();
                  test::drainMessages();
              },
              State::joining, "out_1>playback_1"},
             {"the graph tells of port 2", [this] (AudioDeviceHost&) { world->graphChanged(); }, State::playing,
              "out_1>playback_1 out_2>playback_2"},
             {"check", check, State::playing},
         },
         1,
         1,
         0,
         0,
         0,
         2,
         true,
         "11",
         2,
         0b11},
        {"a client back with one port renamed, with both renamed, then as before",
         {
             {"leaves", leaves, State::waitingForClient, ""},
             {"back with its second port renamed", comesBackWith ({"playback_1", "playback_X"}), State::joining,
              "out_1>playback_1"},
             {"check: its ports may still come", check, State::joining, "out_1>playback_1"},
             {"check: they stay, output 2 into the port in its place", check, State::joining,
              "out_1>playback_1 out_2>playback_X"},
             {"check", check, State::playing, "out_1>playback_1 out_2>playback_X"},
             {"leaves", leaves, State::waitingForClient, ""},
             {"back with both ports renamed", comesBackWith ({"playback_A", "playback_B"}), State::waitingForClient,
              ""},
             {"check: its ports may still come", check, State::waitingForClient, ""},
             {"check: they stay, both paired by place", check, State::joining, "out_1>playback_A out_2>playback_B"},
             {"check", check, State::playing, "out_1>playback_A out_2>playback_B"},
             {"leaves", leaves, State::waitingForClient, ""},
             {"back as before", comesBackWith ({"playback_1", "playback_2"}), State::playing,
              "out_1>playback_1 out_2>playback_2"},
             {"check", check, State::playing},
         },
         3,
         3,
         0,
         0,
         0,
         2,
         true,
         "11",
         2,
         0},
        {"opened again by the recovery while the client lists its ports the other way round",
         {
             {"port 1 again, after port 2", firstPortAgainAfterTheSecond, State::playing},
             {"server restarts",
              [this] (AudioDeviceHost&)
              {
                  world->serverDies ("Desk");
                  test::drainMessages();
              },
              State::waitingForServer},
             {"check", check, State::waitingForServer},
             {"server back: opened as the toolkit pairs ports, by their places",
              [this] (AudioDeviceHost& host)
              {
                  world->serverReturns ("Desk");
                  host.checkDeviceNow();
                  test::drainMessages();
              },
              State::playing, "out_1>playback_1 out_2>playback_2"},
             {"check", check, State::playing},
         },
         1,
         1,
         0,
         1,
         1,
         2,
         false},
    };

    // Outputs 3+4 chosen, the client's four ports registered one by one after
    // each return: nothing is connected in their place while they come, also
    // at a check; each output is connected to its own port once it is there.
    for (int i = 0; i < 5; ++i)
    {
        auto& steps = sequences[6].steps;
        steps.push_back ({"leaves", leaves, State::waitingForClient, ""});
        steps.push_back ({"back without ports", comesBackPortless, State::waitingForClient, ""});
        steps.push_back ({"port 1", registersPort (1), State::waitingForClient, ""});
        steps.push_back ({"check", check, State::waitingForClient, ""});
        steps.push_back ({"port 2", registersPort (2), State::waitingForClient, ""});
        steps.push_back ({"port 3", registersPort (3), State::joining, "out_3>playback_3"});
        steps.push_back ({"check", check, State::joining, "out_3>playback_3"});
        steps.push_back ({"port 4", registersPort (4), State::playing, "out_3>playback_3 out_4>playback_4"});
        steps.push_back ({"check", check, State::playing, "out_3>playback_3 out_4>playback_4"});
    }

    // Five returns with late ports.
    for (int i = 0; i < 5; ++i)
        for (const auto& step : returnWithLatePorts)
            sequences[1].steps.push_back (step);

    // Refused at every check: said at the second, then one reopen with a
    // new graph; the client, active at last, is connected to the new device.
    {
        auto& steps = sequences[5].steps;
        steps.push_back ({"leaves", leaves, State::waitingForClient});
        steps.push_back ({"back, failing",
                          [this, comesBack] (AudioDeviceHost& host)
                          {
                              world->inactive.add ("Desk");
                              comesBack (host);
                          },
                          State::joining});

        for (int i = 0; i < limits::audioRefusedChecks; ++i)
            steps.push_back ({"check, refused", check, State::joining});

        steps.push_back ({"check: opened again", check, State::joining});
        steps.push_back ({"active",
                          [this] (AudioDeviceHost& host)
                          {
                              world->inactive.clear();
                              host.checkDeviceNow();
                              test::drainMessages();
                          },
                          State::playing});
    }

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (sequence.name);
        world->listsLastScan = true;
        world->clientPorts.clear();
        world->afterPortsRead = nullptr;
        world->channels = sequence.ports;
        auto host = hostWithDeskChosen (true);
        ASSERT_NE (host, nullptr);
        juce::BigInteger chosen;
        chosen.parseString (sequence.chosen, 2);

        if (chosen != juce::BigInteger (0b11))
        {
            ASSERT_NO_FATAL_FAILURE (chooseOutputs (*host, chosen));
        }

        world->connectElsewhere ("Desk", sequence.byHand);
        test::drainMessages();
        ASSERT_EQ (host->getRecovery().state(), State::playing);
        ASSERT_EQ (world->linksTo ("Desk").toStdString(), sequence.links);
        const auto stored = storedOnDisk();
        const auto made = world->devicesMade;
        const auto graphs = world->graphsOpened;

        for (size_t i = 0; i < sequence.steps.size(); ++i)
        {
            const auto& step = sequence.steps[i];
            SCOPED_TRACE ("step " + std::to_string (i) + ": " + step.what);
            step.act (*host);
            EXPECT_EQ (host->getRecovery().state(), step.after) << log.lines().joinIntoString ("\n");

            if (step.links != nullptr)
            {
                EXPECT_EQ (world->linksTo ("Desk").toStdString(), step.links);
            }

            if (step.stored != nullptr)
            {
                EXPECT_TRUE (storedOnDisk().contains ("audioDeviceOutChans=\"" + juce::String (step.stored) + "\""))
                    << storedOnDisk();
            }
        }

        test::drainMessages();
        EXPECT_EQ (linesWith ("dispositivo recuperado"), sequence.recoveries) << log.lines().joinIntoString ("\n");
        EXPECT_EQ (linesWith ("KZR audio: dispositivo recuperado device=Desk sr=48000 buffer=256 outs=2"),
                   sequence.recoveries);
        EXPECT_EQ (linesWith ("KZR audio: dispositivo perdido: Desk (Fake); agora nenhum"), sequence.losses);
        EXPECT_EQ (linesWith ("dispositivo perdido"), sequence.losses);
        EXPECT_EQ (linesWith ("KZR audio: Desk (Fake) ainda nao aceita conexoes; nova tentativa a cada 2 s"),
                   sequence.waitLines);
        EXPECT_EQ (world->devicesMade - made, sequence.reopens);
        EXPECT_EQ (world->graphsOpened - graphs, sequence.graphsRenewed);
        EXPECT_EQ (playing (*host), "Desk");
        EXPECT_EQ (host->getStatus().numOutputs, sequence.outputs);
        ASSERT_NE (host->getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (world->linksTo ("Desk").toStdString(), sequence.links)
            << "the hand connection is no connection to the client";
        // The toolkit plays its two channels on the first two outputs connected to anything.
        EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice()->getActiveOutputChannels().toString (2),
                   chosen.toString (2));
        EXPECT_EQ (world->connectedElsewhere ("Desk") == sequence.byHand, sequence.handConnection);
        EXPECT_TRUE (host->getStatus().running);
        if (!sequence.choices)
        {
            EXPECT_EQ (storedOnDisk(), stored);
        }

        host.reset();
        test::drainMessages();
        log.clear();
        world->channels = 2;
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
