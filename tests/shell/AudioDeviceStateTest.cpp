#include "FakeHostTest.h"

using namespace kzr;

namespace
{
using AudioDeviceStateTest = test::FakeHostTest;
} // namespace

TEST_F (AudioDeviceStateTest, AUserChoiceIsStoredAndRestored)
{
    {
        auto host = startHost();
        EXPECT_EQ (playing (*host), "Studio");
        EXPECT_TRUE (storedOnDisk().isEmpty()); // the default device is nobody's choice

        choose (*host, "Desk");
        ASSERT_TRUE (changeHandled());
        EXPECT_EQ (playing (*host), "Desk");
        EXPECT_TRUE (storedOnDisk().contains ("audioOutputDeviceName=\"Desk\"")) << storedOnDisk();
    }

    auto host = startHost();
    EXPECT_EQ (playing (*host), "Desk");
    EXPECT_EQ (linesWith ("KZR audio: dispositivo"), 0);
}

// The chosen device goes away while the program runs, either unplugged (the
// toolkit falls back to another output) or stopped by its server: the stored
// choice stays, one line tells what happened, and a later state change of the
// toolkit on the stand-in device does not store the stand-in either.
TEST_F (AudioDeviceStateTest, ALostDeviceKeepsTheStoredChoice)
{
    struct Case
    {
        const char* name;
        bool unplugged;
        const char* nowPlaying;
        const char* line;
    };

    const Case cases[]{
        {"unplugged", true, "Studio", "KZR audio: dispositivo perdido: Desk (Fake); agora Studio (Fake)"},
        {"server died", false, "", "KZR audio: dispositivo perdido: Desk (Fake); agora nenhum"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto lossesBefore = linesWith ("dispositivo perdido");
        world->outputs = {"Studio", "Desk"};
        settings.setValue (stateKey, juce::var());

        auto host = startHost();
        choose (*host, "Desk");
        ASSERT_TRUE (changeHandled());
        const auto chosen = storedOnDisk();
        ASSERT_TRUE (chosen.contains ("\"Desk\""));

        if (c.unplugged)
            world->unplug ("Desk");
        else
            world->serverDies ("Desk");

        ASSERT_TRUE (changeHandled());
        EXPECT_EQ (playing (*host), c.nowPlaying);
        EXPECT_EQ (storedOnDisk(), chosen);
        EXPECT_EQ (linesWith (c.line), 1) << log.lines().joinIntoString ("\n");

        // The toolkit rewrites its state (here for a MIDI output) while the
        // stand-in plays: still not a choice of device.
        host->getDeviceManager().setDefaultMidiOutputDevice ("no-such-output");
        test::drainMessages();
        EXPECT_EQ (storedOnDisk(), chosen);

        host->getDeviceManager().sendChangeMessage();
        ASSERT_TRUE (changeHandled());
        EXPECT_EQ (storedOnDisk(), chosen);
        EXPECT_EQ (linesWith ("dispositivo perdido"), lossesBefore + 1); // once per loss, not per change

        // A new choice is stored again.
        world->outputs.add ("Booth");
        choose (*host, "Booth");
        ASSERT_TRUE (changeHandled());
        EXPECT_TRUE (storedOnDisk().contains ("audioOutputDeviceName=\"Booth\"")) << storedOnDisk();

        host.reset();
        test::drainMessages();
    }
}

// The stored device is missing at start: the toolkit opens another one, the
// log says so once, and the choice survives for the next start.
TEST_F (AudioDeviceStateTest, AStoredDeviceThatCannotBeRestoredIsLoggedAndKept)
{
    {
        auto host = startHost();
        choose (*host, "Desk");
        ASSERT_TRUE (changeHandled());
    }

    const auto chosen = storedOnDisk();
    world->outputs = {"Studio"};

    {
        auto host = startHost();
        EXPECT_EQ (playing (*host), "Studio");
        EXPECT_EQ (linesWith ("KZR audio: dispositivo salvo indisponivel: Desk (Fake); usando Studio (Fake)"), 1)
            << log.lines().joinIntoString ("\n");

        host->getDeviceManager().sendChangeMessage();
        ASSERT_TRUE (changeHandled());
        host->getDeviceManager().setDefaultMidiOutputDevice ("no-such-output");
        test::drainMessages();
        EXPECT_EQ (storedOnDisk(), chosen);
    }

    world->outputs = {"Studio", "Desk"};
    auto host = startHost();
    EXPECT_EQ (playing (*host), "Desk");
}

// The external-interface test asks the system only when the output changes,
// not at each status poll.
TEST_F (AudioDeviceStateTest, ExternalInterfaceIsAskedOncePerDevice)
{
    auto host = startHost();
    juce::StringArray asked;
    host->systemExternalTest = [&asked] (const juce::String& name)
    {
        asked.add (name);
        return name == "Desk";
    };

    // The host asked the system's own test for "Studio" at start; ask again.
    choose (*host, "Desk");
    ASSERT_TRUE (changeHandled());

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (host->getStatus().usb);

    choose (*host, "Studio");
    ASSERT_TRUE (changeHandled());

    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (host->getStatus().usb);

    EXPECT_EQ (asked, juce::StringArray ({"Desk", "Studio"}));
}

// The hot-plug check makes a fresh object of the type that lists its devices
// once (ALSA) only while that type is the current one: under any other type
// nothing is made, since destroying such an object resets the ALSA library's
// global state.
TEST_F (AudioDeviceStateTest, AFreshTypeIsMadeOnlyWhileItIsTheCurrentType)
{
    struct Case
    {
        const char* current;
        int made;
    };

    for (const auto& c : {Case{"JACK", 0}, Case{"ALSA", 1}})
    {
        SCOPED_TRACE (c.current);
        auto host = startHost (c.current);
        ASSERT_EQ (host->getDeviceManager().getCurrentAudioDeviceType(), c.current);
        int made = 0;
        host->makeFreshType = [&]
        {
            ++made;
            return std::make_unique<test::FakeAudioDeviceType> (world, "ALSA");
        };

        for (int tick = 0; tick < 3; ++tick)
            EXPECT_FALSE (host->freshTypeDiffers());

        EXPECT_EQ (made, c.made * 3);
    }
}
