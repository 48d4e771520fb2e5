/*
 * Tests MidiLearn, which binds MIDI controllers to parameters and actions, applies incoming
 * controller values to them and stores the bindings in AppSettings under "midi.ccMap". In most
 * tests, messages are packed into ControlQueue words, pushed onto a queue and drained into
 * MidiLearn by an explicit drainControlQueue call, so each effect can be checked at once. The last
 * two tests instead rely on MidiLearn's own timer, and on a PlayerProcessor whose processBlock
 * feeds it. Learning must be started before the controller message that should bind.
 */
#include "engine/ControlQueue.h"
#include "engine/PlayerProcessor.h"
#include "session/AppSettings.h"
#include "session/MidiLearn.h"
#include "support/BareProcessor.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace kzr;
using Mode = MidiLearn::Mode;

namespace
{
struct LearnFixture
{
    // A non-empty storedMap is written to the settings before MidiLearn is built, so its
    // constructor restores from it; an empty string leaves the key unset.
    explicit LearnFixture (const juce::String& storedMap = {})
    {
        folder = juce::File::createTempFile ("kzr-learn");
        folder.createDirectory();
        settings = std::make_unique<AppSettings> (folder.getChildFile ("settings.json"));

        if (storedMap.isNotEmpty())
            settings->setValue ("midi.ccMap", storedMap);

        learn = std::make_unique<MidiLearn> (processor, queue, *settings);
        // Every onChanged call is counted, so tests can tell which operations notify and which
        // stay silent.
        learn->onChanged = [this] { ++changes; };
    }

    ~LearnFixture()
    {
        // MidiLearn holds the settings, processor and queue by reference, so it is destroyed
        // before the folder holding settings.json is removed.
        learn.reset();
        folder.deleteRecursively();
    }

    // Only queues the word; nothing reaches MidiLearn until the next drain. Each field is cast to
    // std::uint8_t, so out-of-range arguments wrap rather than fail.
    void send (int number, int channel, int value, bool program = false)
    {
        ControlQueue::Word word;
        word.kind = program ? ControlQueue::Word::programChange : ControlQueue::Word::controller;
        word.number = (std::uint8_t) number;
        word.channel = (std::uint8_t) channel;
        word.value = (std::uint8_t) value;
        queue.push (word.pack());
    }

    void cc (int number, int channel, int value)
    {
        send (number, channel, value);
        learn->drainControlQueue();
    }

    // The value 0 only completes the learn; the binding comes from the controller number and
    // channel.
    void bind (const juce::String& id, int number, int channel)
    {
        learn->startLearning (id);
        cc (number, channel, 0);
    }

    juce::var storedMap() const
    {
        // An unset key reads as "[]", which parses to an empty array.
        return juce::JSON::parse (settings->getValue ("midi.ccMap", "[]").toString());
    }

    juce::File folder;
    test::BareProcessor processor;
    ControlQueue queue;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<MidiLearn> learn;
    int changes = 0;
};
} // namespace

TEST (MidiLearn, LearningBindsTheFirstControllerAfterTheRequest)
{
    LearnFixture f;
    // This word is still queued when learning starts, yet the drain below binds controller 7. A
    // message that arrived before startLearning therefore never binds.
    f.send (9, 2, 100); // moved before the request: must not bind
    f.learn->startLearning ("layer3_volume");
    EXPECT_EQ (f.learn->getLearnTarget(), "layer3_volume");
    f.cc (7, 2, 30);

    auto mapping = f.learn->getMapping ("layer3_volume");
    ASSERT_TRUE (mapping.has_value());
    EXPECT_EQ (mapping->cc, 7);
    EXPECT_EQ (mapping->channel, 2);
    EXPECT_EQ (mapping->mode, Mode::toggle);
    EXPECT_TRUE (f.learn->getLearnTarget().isEmpty());
    // Two notifications have fired by this point.
    EXPECT_EQ (f.changes, 2);

    auto stored = f.storedMap();
    ASSERT_EQ (stored.size(), 1);
    EXPECT_EQ (stored[0]["param"].toString(), "layer3_volume");
    EXPECT_EQ ((int) stored[0]["cc"], 7);
    // Toggle is the default mode, and a default mode is left out of the stored entry.
    EXPECT_FALSE (stored[0].hasProperty ("mode"));
    EXPECT_TRUE (f.settings->getFile().existsAsFile()); // saved at once

    // Another control learning the same controller and channel takes it over.
    f.bind ("layer1_pan", 7, 2);
    EXPECT_FALSE (f.learn->getMapping ("layer3_volume").has_value());
    // Channel 3 is a separate binding from channel 2, so layer1_pan keeps controller 7, and two
    // mappings remain.
    f.bind ("layer2_pan", 7, 3);
    EXPECT_TRUE (f.learn->getMapping ("layer1_pan").has_value());
    EXPECT_EQ (f.learn->getMappings().size(), 2u);
}

TEST (MidiLearn, InvalidTargetsDoNotLearn)
{
    LearnFixture f;
    // layer1_tune is refused as a target, so no learn starts; the action id below is accepted.
    f.learn->startLearning ("layer1_tune");
    EXPECT_TRUE (f.learn->getLearnTarget().isEmpty());
    f.learn->startLearning ("action_preset_next");
    EXPECT_EQ (f.learn->getLearnTarget(), "action_preset_next");
    f.learn->cancelLearning();
    EXPECT_TRUE (f.learn->getLearnTarget().isEmpty());
    // Learning was cancelled, so this controller binds nothing.
    f.cc (1, 1, 1);
    EXPECT_TRUE (f.learn->getMappings().empty());
}

TEST (MidiLearn, ContinuousControlsFollowTheValue)
{
    LearnFixture f;
    f.bind ("layer1_cutoff", 7, 1); // a range without a step: no snapping
    auto* cutoff = static_cast<juce::AudioProcessorParameter*> (f.processor.params.layers[0].cutoff);

    // Scaling is linear over 0 to 127, so 64 gives 64/127 ≈ 0.504 rather than 0.5.
    const std::pair<int, float> cases[] = { { 127, 1.0f }, { 0, 0.0f }, { 64, 64.0f / 127.0f } };

    for (const auto& [value, normalised] : cases)
    {
        f.cc (7, 1, value);
        EXPECT_FLOAT_EQ (cutoff->getValue(), normalised) << value;
    }

    // The binding is on channel 1, so the same controller on channel 2 leaves the parameter where
    // value 64 put it.
    f.cc (7, 2, 127); // another channel
    EXPECT_NE (cutoff->getValue(), 1.0f);
}

TEST (MidiLearn, SwitchModes)
{
    struct Case
    {
        const char* name;
        Mode mode;
        bool startOn;
        std::vector<int> values;
        std::vector<bool> states;
    };

    // A value of 64 or more counts as pressed. Toggle flips only when a press follows a release:
    // starting off, 127 turns on, a second 127 changes nothing, 0 releases, and the last 127 turns
    // off. Follow sets the switch from the pressed state of each message.
    const Case cases[] = {
        { "toggle flips on rising edges only", Mode::toggle, false, { 127, 127, 0, 127 }, { true, true, true, false } },
        { "toggle from on", Mode::toggle, true, { 127, 0 }, { false, false } },
        { "64 presses, 63 releases", Mode::toggle, false, { 64, 63, 64 }, { true, true, false } },
        { "follow tracks the button", Mode::follow, false, { 127, 0, 0, 127 }, { true, false, false, true } },
        { "follow leaves a pressed switch", Mode::follow, true, { 127, 127 }, { true, true } },
    };

    for (const auto& c : cases)
    {
        LearnFixture f;
        f.bind ("layer2_mute", 20, 1);
        f.learn->setMappingMode ("layer2_mute", c.mode);
        auto* mute = f.processor.params.layers[1].mute;
        // The starting state is set after binding so that every case begins from a known value,
        // whatever the binding message did.
        mute->setValueNotifyingHost (c.startOn ? 1.0f : 0.0f);

        for (size_t i = 0; i < c.values.size(); ++i)
        {
            f.cc (20, 1, c.values[i]);
            EXPECT_EQ (mute->get(), c.states[i]) << c.name << " message " << i;
        }
    }
}

TEST (MidiLearn, ModeChangeResetsTheLastValue)
{
    LearnFixture f;
    f.bind ("pads_on", 30, 1);
    f.learn->setMappingMode ("pads_on", Mode::follow);
    f.cc (30, 1, 127);
    EXPECT_TRUE (f.processor.params.pads_on->get());

    const int before = f.changes;
    // Switching back to toggle notifies once and forgets that the last value was 127. The next 127
    // is therefore a rising edge and turns the switch off.
    f.learn->setMappingMode ("pads_on", Mode::toggle);
    EXPECT_EQ (f.changes, before + 1);
    f.cc (30, 1, 127); // counts as a rising edge again
    EXPECT_FALSE (f.processor.params.pads_on->get());

    f.learn->setMappingMode ("master_volume", Mode::follow); // not mapped: nothing
    f.bind ("master_volume", 7, 1);
    // master_volume is not a switch, so its mode stays toggle.
    f.learn->setMappingMode ("master_volume", Mode::follow); // not a switch: nothing
    EXPECT_EQ (f.learn->getMapping ("master_volume")->mode, Mode::toggle);
}

TEST (MidiLearn, ActionsFire)
{
    struct Case
    {
        Mode mode;
        int expectedFires;
    };

    // Toggle fires once, on the press. Follow fires for both the press and the release.
    for (auto c : { Case { Mode::toggle, 1 }, Case { Mode::follow, 2 } })
    {
        LearnFixture f;
        int fired = 0;
        f.learn->setAction ("action_preset_next", [&] { ++fired; });
        // Only action ids take a callback, so this one never adds 100.
        f.learn->setAction ("layer1_volume", [&] { fired += 100; }); // not an action id: ignored
        f.bind ("action_preset_next", 50, 5);
        f.learn->setMappingMode ("action_preset_next", c.mode);
        f.cc (50, 5, 127);
        f.cc (50, 5, 0);
        EXPECT_EQ (fired, c.expectedFires);

        // With the callback cleared, a bound action does nothing when its controller moves.
        f.learn->setAction ("action_preset_next", {});
        f.cc (50, 5, 127);
        EXPECT_EQ (fired, c.expectedFires);
    }
}

TEST (MidiLearn, ProgramChangesPassThroughAWait)
{
    LearnFixture f;
    std::vector<std::pair<int, int>> programs;
    f.learn->onProgramChange = [&] (int program, int channel) { programs.emplace_back (program, channel); };

    f.learn->startLearning ("layer1_volume");
    // A program change arriving while learning goes to onProgramChange with its program and
    // channel. It does not complete the learn.
    f.send (5, 3, 0, true);
    f.learn->drainControlQueue();

    ASSERT_EQ (programs.size(), 1u);
    EXPECT_EQ (programs[0], std::make_pair (5, 3));
    EXPECT_EQ (f.learn->getLearnTarget(), "layer1_volume");
}

TEST (MidiLearn, RestoreSkipsBadItems)
{
    // Four entries survive: pan with channel 40 clamped to 16, the action with follow, solo with
    // an unrecognised mode that falls back to toggle, and the last layer1_volume. Controller
    // numbers of 128, -1 and 1e300 are rejected rather than clamped, as are ids that cannot be
    // learned and items that are not objects.
    LearnFixture f (R"([
        {"param":"layer1_volume","cc":1,"channel":0},
        {"param":"layer1_pan","cc":2,"channel":40},
        {"param":"layer1_reverb","cc":128,"channel":1},
        {"param":"layer1_delay","cc":-1,"channel":1},
        {"param":"layer1_tune","cc":3,"channel":1},
        {"param":"nothing","cc":4,"channel":1},
        "not an object",
        {"param":"action_preset_prev","cc":5,"channel":2,"mode":"follow"},
        {"param":"layer1_solo","cc":6,"channel":1,"mode":"FOLLOW"},
        {"param":"layer1_chorus","cc":1e300,"channel":1e300},
        {"param":"layer1_volume","cc":9,"channel":9}
    ])");

    auto mappings = f.learn->getMappings();
    ASSERT_EQ (mappings.size(), 4u);
    // action_preset_prev comes first although it appears later in the text, which fits mappings
    // ordered by id.
    EXPECT_EQ (mappings[0].first, "action_preset_prev");
    EXPECT_EQ (mappings[0].second.mode, Mode::follow);
    EXPECT_EQ (f.learn->getMapping ("layer1_pan")->channel, 16);
    EXPECT_EQ (f.learn->getMapping ("layer1_volume")->cc, 9); // the later one wins
    EXPECT_EQ (f.learn->getMapping ("layer1_solo")->mode, Mode::toggle);
    EXPECT_EQ (f.changes, 0);
    EXPECT_FALSE (f.settings->getFile().exists()); // restoring saves nothing

    // Empty, non-array, truncated and null JSON, and arrays without objects, all restore no
    // mappings.
    for (auto text : { "", "{}", "[", "[1,2]", "null" })
    {
        LearnFixture g (text);
        EXPECT_TRUE (g.learn->getMappings().empty()) << text;
    }
}

TEST (MidiLearn, NoOpsNeitherSaveNorNotify)
{
    LearnFixture f;
    // Both calls run with nothing mapped, so neither notifies nor creates the settings file.
    f.learn->clearAll();
    f.learn->removeMapping ("layer1_volume");
    EXPECT_EQ (f.changes, 0);
    EXPECT_FALSE (f.settings->getFile().exists());

    f.bind ("layer1_volume", 1, 1);
    f.learn->clearAll();
    EXPECT_TRUE (f.learn->getMappings().empty());
    // Clearing real mappings stores an empty array rather than removing the key.
    EXPECT_EQ (f.settings->getValue ("midi.ccMap").toString(), "[]");
}

TEST (MidiLearn, DescribeAndTheTimer)
{
    // Channels are shown one-based, in the range 1 to 16.
    EXPECT_EQ ((MidiLearn::Mapping { 1, 16, Mode::toggle }.describe()), "CC 1 - canal 16");
    EXPECT_EQ (MidiLearn::learnableIds().size(), 203);
    EXPECT_TRUE (MidiLearn::isSwitch ("layer10_enabled"));
    EXPECT_FALSE (MidiLearn::isSwitch ("master_limiter"));

    LearnFixture f;
    f.learn->startLearning ("layer1_volume");
    f.send (11, 1, 0);
    // The 15 ms timer drains the queue; on a busy machine (or under the
    // sanitizers) its first tick may come much later than that.
    EXPECT_TRUE (test::waitUntil ([&] { return f.learn->getMapping ("layer1_volume").has_value(); }));
}

TEST (MidiLearn, DrivenThroughTheProcessor)
{
    auto folder = juce::File::createTempFile ("kzr-learn-processor");
    folder.createDirectory();
    PlayerProcessor processor;
    AppSettings settings (folder.getChildFile ("settings.json"));
    MidiLearn learn (processor, settings);
    // The processor must be prepared before processBlock is called below.
    processor.prepareToPlay (48000.0, 256);

    const auto block = [&] (const juce::MidiMessage& message) {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        processor.processBlock (buffer, midi);
    };

    int program = -1;
    learn.onProgramChange = [&] (int number, int) { program = number; };

    learn.startLearning ("layer2_solo");
    // JUCE channels are one-based, and the learned mapping reports channel 4 unchanged.
    block (juce::MidiMessage::controllerEvent (4, 80, 127));
    EXPECT_TRUE (test::waitUntil ([&] { return learn.getMapping ("layer2_solo").has_value(); }));
    EXPECT_EQ (learn.getMapping ("layer2_solo")->channel, 4);

    block (juce::MidiMessage::controllerEvent (4, 80, 127));
    EXPECT_TRUE (test::waitUntil ([&] { return processor.parameters.layers[1].solo->get(); }));

    block (juce::MidiMessage::programChange (1, 9));
    EXPECT_TRUE (test::waitUntil ([&] { return program == 9; }));
    folder.deleteRecursively();
}
