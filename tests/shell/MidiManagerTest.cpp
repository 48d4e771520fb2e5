/*
 * Tests MidiManager against a fake input list, a counting engine, a capturing player and settings
 * kept in a temporary file. Each test builds the manager with create(), which also attaches the
 * change counter, then installs fake inputs with plugIn(), which replaces the manager's listInputs
 * hook and calls refreshDevices(). Results are read from three places: the engine's all-notes-off
 * count and curve, the messages the player received, and the settings file reread from disk.
 * Change broadcasts are counted only after deliveredChanges() dispatches pending messages, and
 * each read also resets the count.
 */
#include "shell/MidiManager.h"
#include "CountingEngineInput.h"
#include "session/AppSettings.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace kzr;

namespace
{
// Stands in for the player: it keeps every message the manager forwards, in order, so a test can
// clear it before a call and inspect exactly what came out.
struct CapturingPlayer : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        received.push_back (message);
    }

    std::vector<juce::MidiMessage> received;
};

// The count only grows while pending messages are dispatched, which deliveredChanges does before
// reading it.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

class MidiManagerTest : public ::testing::Test
{
protected:
    // The settings file sits in this fixture's temporary folder, so a test starts with no stored
    // values unless it writes them before create().
    MidiManagerTest()
        : settings (folder.child ("settings.json"))
    {
    }

    // The null check covers a test that never calls create(); the listener is removed in the body,
    // before any member is destroyed.
    ~MidiManagerTest() override
    {
        if (manager != nullptr)
            manager->removeChangeListener (&changes);
    }

    // Kept out of the constructor so a test can write settings first; the manager reads them when
    // it is built.
    void create()
    {
        manager = std::make_unique<MidiManager> (deviceManager, player, engine, settings);
        manager->addChangeListener (&changes);
    }

    // Replaces the input list with fake inputs and refreshes.
    void plugIn (std::vector<std::pair<juce::String, juce::String>> inputs)
    {
        // The list is captured by value, so every later refresh sees the same inputs until the
        // next plugIn; each pair is (identifier, name), while MidiDeviceInfo takes the name first.
        manager->listInputs = [inputs]
        {
            juce::Array<juce::MidiDeviceInfo> list;
            for (const auto& [identifier, name] : inputs)
                list.add (juce::MidiDeviceInfo (name, identifier));
            return list;
        };
        manager->refreshDevices();
    }

    // What the file on disk holds now.
    std::unique_ptr<AppSettings> reread() const
    {
        // A second AppSettings loaded from the same file shows what was written to disk, not the
        // values held in memory by settings.
        auto copy = std::make_unique<AppSettings> (settings.getFile());
        copy->load();
        return copy;
    }

    int deliveredChanges()
    {
        test::dispatchPending();
        // Returns the changes since the last call and sets the count back to zero, so each call
        // measures only what happened in between.
        return std::exchange (changes.changes, 0);
    }

    test::TempFolder folder;
    AppSettings settings;
    juce::AudioDeviceManager deviceManager;
    CapturingPlayer player;
    test::CountingEngineInput engine;
    ChangeCounter changes;
    std::unique_ptr<MidiManager> manager;
};
} // namespace

TEST_F (MidiManagerTest, AllNotesOffGuardFiresOnEveryChangeThatCanHangNotes)
{
    create();
    plugIn ({{"in-a", "Keys"}, {"in-b", "Pads"}});
    ASSERT_EQ (manager->getDevices().size(), 2u);
    // Guards sent by the first refresh are not counted.
    engine.allNotesOff = 0;

    struct Step
    {
        const char* what;
        std::function<void (MidiManager&)> action;
        int expectedGuards;
    };

    // Disabling sends a guard and enabling does not; every channel call sends one, even repeating
    // the same channel or clearing it to 0; the input channel sends one, the curve none. Each step
    // must still broadcast exactly one change.
    const std::vector<Step> steps{
        {"disable an input", [] (MidiManager& m) { m.setDeviceEnabled ("in-a", false); }, 1},
        {"enable it again", [] (MidiManager& m) { m.setDeviceEnabled ("in-a", true); }, 0},
        {"set a rewrite channel", [] (MidiManager& m) { m.setDeviceChannel ("in-b", 10); }, 1},
        {"the same channel again", [] (MidiManager& m) { m.setDeviceChannel ("in-b", 10); }, 1},
        {"clear the rewrite channel", [] (MidiManager& m) { m.setDeviceChannel ("in-b", 0); }, 1},
        {"input channel", [] (MidiManager& m) { m.setInputChannel (3); }, 1},
        {"velocity curve", [] (MidiManager& m) { m.setVelocityCurve (VelocityCurve::hard); }, 0},
    };

    for (const auto& step : steps)
    {
        // Zeroed per step, so expectedGuards is the count for that single call.
        engine.allNotesOff = 0;
        step.action (*manager);
        EXPECT_EQ (engine.allNotesOff, step.expectedGuards) << step.what;
        EXPECT_EQ (deliveredChanges(), 1) << step.what;
    }
}

TEST_F (MidiManagerTest, UnpluggingSendsOneGuardOnlyForEnabledInputs)
{
    create();
    plugIn ({{"in-a", "Keys"}, {"in-b", "Pads"}, {"in-c", "Drums"}});
    // in-c is disabled first, so it is the input whose loss must not send a guard.
    manager->setDeviceEnabled ("in-c", false);
    engine.allNotesOff = 0;
    deliveredChanges();

    // in-a and in-b vanish in one refresh and give one guard in all, not one each.
    plugIn ({{"in-c", "Drums"}}); // two enabled inputs gone at once
    EXPECT_EQ (engine.allNotesOff, 1);
    EXPECT_EQ (manager->getDevices().size(), 1u);
    EXPECT_EQ (deliveredChanges(), 1);

    plugIn ({}); // only the disabled one gone
    // Still 1: losing only the disabled in-c added no guard.
    EXPECT_EQ (engine.allNotesOff, 1);
    EXPECT_TRUE (manager->getDevices().empty());
}

TEST_F (MidiManagerTest, RefreshWithOnlyANewNameChangesNothing)
{
    create();
    plugIn ({{"in-a", "Keys"}});
    deliveredChanges();

    // Inputs are matched by identifier, so a new name alone keeps the stored name and broadcasts
    // nothing.
    plugIn ({{"in-a", "Keys (renamed)"}});
    EXPECT_EQ (deliveredChanges(), 0);
    EXPECT_EQ (manager->getDevices()[0].name, "Keys");
}

TEST_F (MidiManagerTest, IncomingMessagesAreRewrittenThenFiltered)
{
    create();
    plugIn ({{"in-a", "Keys"}, {"in-b", "Pads"}});
    // in-a rewrites to channel 10; in-b has no rewrite.
    manager->setDeviceChannel ("in-a", 10);

    const auto noteOn = [] (int channel) { return juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100); };
    const auto sysex = juce::MidiMessage::createSysExMessage ("\x01\x02", 2);

    struct Case
    {
        const char* what;
        int inputChannel;
        juce::String from;
        juce::MidiMessage message;
        int expectedChannel; // 0: dropped; -1: passes as a system message
    };

    // The rewrite runs before the filter: in-a's note on channel 1 becomes 10, so input channel 10
    // passes it and input channel 2 drops it; clock and sysex pass any filter, and an empty source
    // matches no device and is left as it is.
    const std::vector<Case> cases{
        {"rewritten note-on", 0, "in-a", noteOn (1), 10},
        {"rewritten program change", 0, "in-a", juce::MidiMessage::programChange (1, 42), 10},
        {"other input untouched", 0, "in-b", noteOn (4), 4},
        {"no source untouched", 0, {}, noteOn (7), 7},
        {"filter passes its channel", 3, "in-b", noteOn (3), 3},
        {"filter drops another channel", 3, "in-b", noteOn (4), 0},
        {"filter passes clock", 3, "in-b", juce::MidiMessage::midiClock(), -1},
        {"filter passes sysex", 3, "in-b", sysex, -1},
        {"filter sees the rewritten channel", 10, "in-a", noteOn (1), 10},
        {"rewritten input dropped by filter", 2, "in-a", noteOn (2), 0},
        {"rewritten input's clock passes", 2, "in-a", juce::MidiMessage::midiClock(), -1},
    };

    for (const auto& c : cases)
    {
        manager->setInputChannel (c.inputChannel);
        player.received.clear();
        // The source is given by identifier, so no MidiInput is needed.
        manager->handleMessageFrom (nullptr, c.from, c.message);

        if (c.expectedChannel == 0)
        {
            EXPECT_TRUE (player.received.empty()) << c.what;
            continue;
        }

        ASSERT_EQ (player.received.size(), 1u) << c.what;
        const auto& out = player.received[0];
        // An equal size shows the rewrite touched only the channel, not the message length.
        EXPECT_EQ (out.getRawDataSize(), c.message.getRawDataSize()) << c.what;

        if (c.expectedChannel > 0)
        {
            EXPECT_EQ (out.getChannel(), c.expectedChannel) << c.what;
            EXPECT_EQ (out.getRawData()[1], c.message.getRawData()[1]) << c.what; // note or program kept
        }
        else
        {
            // System messages must keep their first byte unchanged.
            EXPECT_EQ (out.getRawData()[0], c.message.getRawData()[0]) << c.what;
        }
    }
}

TEST_F (MidiManagerTest, SettingsAreRestoredClampedAndWrittenBack)
{
    // Written before create(): the curve 9 and channel 40 are out of range, the disabled list has
    // blank pieces, and the channel lines mix good and malformed ones.
    settings.setValue ("midi.velocityCurve", 9);
    settings.setValue ("midi.inputChannel", 40);
    settings.setValue ("midi.disabledDevices", "in-b\n  \n\nin-x");
    settings.setValue ("midi.deviceChannels", "in-a\t25\nno-tab\nin-zero\t0\n\t5\nin-text\tabc\nin-c\t7  ");
    create();

    // The curve clamps to 3 and channels to 16; in-a's 25 becomes 16 and in-c's "7  " reads as 7,
    // while lines with no tab, channel 0, an empty identifier or text read back as 0.
    EXPECT_EQ (engine.curve, 3);
    EXPECT_EQ (manager->getInputChannel(), 16);
    EXPECT_EQ (manager->getDeviceChannel ("in-a"), 16);
    EXPECT_EQ (manager->getDeviceChannel ("in-c"), 7);
    for (const auto* absent : {"no-tab", "in-zero", "", "in-text"})
        EXPECT_EQ (manager->getDeviceChannel (absent), 0) << absent;

    // The start writes the clamped curve to the file and nothing else of its own.
    const auto stored = reread();
    // At start only the clamped curve is written back; the file keeps channel 40 even though the
    // manager uses 16.
    EXPECT_EQ ((int) stored->getValue ("midi.velocityCurve"), 3);
    EXPECT_EQ ((int) stored->getValue ("midi.inputChannel"), 40);

    plugIn ({{"in-a", "Keys"}, {"in-b", "Pads"}});
    // Plugged-in devices take their state from the settings: in-a gets its channel, and in-b was
    // listed as disabled.
    EXPECT_TRUE (manager->getDevices()[0].enabled);
    EXPECT_EQ (manager->getDevices()[0].channel, 16);
    EXPECT_FALSE (manager->getDevices()[1].enabled);

    manager->setDeviceEnabled ("in-b", true);
    // in-0 is not plugged in, yet its channel is stored.
    manager->setDeviceChannel ("in-0", 2);
    manager->setVelocityCurve (static_cast<VelocityCurve> (-2));

    const auto after = reread();
    // Only in-x, a device never seen, is left disabled and the blank pieces are gone; channel
    // lines are written sorted by identifier with the clamped 16 and without the malformed lines;
    // curve -2 clamps to 0 on disk and in the engine.
    EXPECT_EQ (after->getValue ("midi.disabledDevices").toString(), "in-x");
    EXPECT_EQ (after->getValue ("midi.deviceChannels").toString(), "in-0\t2\nin-a\t16\nin-c\t7");
    EXPECT_EQ ((int) after->getValue ("midi.velocityCurve"), 0);
    EXPECT_EQ (engine.curve, 0);
}

TEST_F (MidiManagerTest, TwoInputsWithOneIdentifierShareFlagAndChannel)
{
    create();
    // Settings are keyed by identifier, so one call changes both devices that share it.
    plugIn ({{"same", "Keys 1"}, {"same", "Keys 2"}});
    manager->setDeviceEnabled ("same", false);
    manager->setDeviceChannel ("same", 5);

    for (const auto& device : manager->getDevices())
    {
        EXPECT_FALSE (device.enabled);
        EXPECT_EQ (device.channel, 5);
    }
}

// A machine without a MIDI sequencer: the toolkit's list is just empty, so the
// log must say why, once, and again only when that changes.
TEST_F (MidiManagerTest, AMidiSystemThatCannotBeOpenedIsLoggedOncePerChange)
{
    create();
    test::LogCapture log;
    juce::String systemError = "no sequencer here";
    int asked = 0;
    // Replaces the query for the system's error; asked counts how often it is called.
    manager->systemError = [&]
    {
        ++asked;
        return systemError;
    };

    const auto midiLines = [&log]
    {
        juce::StringArray lines;

        for (const auto& line : log.lines())
            if (line.startsWith ("KZR midi: "))
                lines.add (line);

        return lines;
    };

    // Three refreshes with the same error log a single line.
    for (int poll = 0; poll < 3; ++poll)
        manager->refreshDevices();

    EXPECT_EQ (midiLines(), juce::StringArray ({"KZR midi: sistema MIDI indisponivel: no sequencer here"}));

    // An empty error means the system works: two refreshes log one more line.
    systemError = {};
    manager->refreshDevices();
    manager->refreshDevices();
    EXPECT_EQ (midiLines().size(), 2);
    EXPECT_EQ (midiLines()[1], "KZR midi: sistema MIDI disponivel");

    // A listed input proves the system works: it is not asked then.
    asked = 0;
    systemError = "should not be asked";
    // With an input listed, refresh does not call systemError and logs nothing more.
    plugIn ({{"in-a", "Keys"}});
    manager->refreshDevices();
    EXPECT_EQ (asked, 0);
    EXPECT_EQ (midiLines().size(), 2);
}
