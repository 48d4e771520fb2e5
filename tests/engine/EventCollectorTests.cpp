/*
 * Checks EventCollector and VelocityCurveTables. EventCollector turns a juce::MidiBuffer, plus
 * events queued by direct calls or push(), into blockEvents for one block. Along the way it
 * applies the velocity curve and transpose, tracks held notes, the mod wheel and pitch bend, and
 * counts events dropped by a full ring or a full block. Queued events come out before the buffer's
 * events. One test passes the collected events to a VoiceManager to show that a note-off after a
 * transpose change still releases the voice. The last test checks that collecting allocates
 * nothing.
 */
#include "engine/EventCollector.h"
#include "engine/VelocityCurveTables.h"
#include "engine/VoiceManager.h"
#include "shell/VelocityCurve.h"
#include "support/AllocationCounter.h"
#include "support/TestInstruments.h"

#include <gtest/gtest.h>

namespace kzr
{
namespace
{
    // Each message is added at its given sample position.
    juce::MidiBuffer bufferOf (std::initializer_list<std::pair<juce::MidiMessage, int>> messages)
    {
        juce::MidiBuffer buffer;
        for (const auto& [message, position] : messages)
            buffer.addEvent (message, position);
        return buffer;
    }

    // Reads event `index` of the block collected last.
    const MidiEvent& stored (const EventCollector& collector, int index)
    {
        return collector.blockEvents[(size_t) index].event;
    }
} // namespace

TEST (VelocityCurveTables, CheckValues)
{
    struct Row
    {
        int velocity, soft, hard;
    };
    // The rows pin the soft curve above the identity and the hard curve below it; both meet at
    // 127.
    const Row rows[] = {{1, 5, 1},    {2, 9, 1},     {8, 21, 2},     {16, 33, 6},     {32, 52, 17},
                        {64, 81, 47}, {96, 106, 85}, {100, 109, 90}, {120, 122, 117}, {127, 127, 127}};

    const auto& tables = VelocityCurveTables::get();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.velocity);
        EXPECT_EQ (tables.apply ((int) VelocityCurve::normal, row.velocity), row.velocity);
        EXPECT_EQ (tables.apply ((int) VelocityCurve::soft, row.velocity), row.soft);
        EXPECT_EQ (tables.apply ((int) VelocityCurve::hard, row.velocity), row.hard);
        EXPECT_EQ (tables.apply ((int) VelocityCurve::fixed, row.velocity), 127);
    }

    // Out-of-range curves and velocities are clamped.
    EXPECT_EQ (tables.apply (9, 64), 127);
    // A curve index of -3 leaves 64 unchanged, while the out-of-range index 9 above gives 127.
    EXPECT_EQ (tables.apply (-3, 64), 64);
    // Velocity 200 is clamped before lookup and gives the top value.
    EXPECT_EQ (tables.apply (1, 200), 127);
}

TEST (EventCollector, CurveAppliesToNoteOnsOnly)
{
    struct Case
    {
        VelocityCurve curve;
        int expected;
    };
    // The expected values are the table's row for velocity 64.
    for (const auto c : {Case{VelocityCurve::normal, 64}, Case{VelocityCurve::soft, 81}, Case{VelocityCurve::hard, 47},
                         Case{VelocityCurve::fixed, 127}})
    {
        EventCollector collector;
        collector.velocityCurve = (int) c.curve;
        const auto midi = bufferOf ({{juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64), 0},
                                     {juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64), 10}});
        // The curve changes only the note-on velocity; the note-off keeps its release velocity of
        // 64.
        ASSERT_EQ (collector.collectEvents (midi), 2);
        EXPECT_EQ (stored (collector, 0).data2, c.expected);
        EXPECT_EQ (stored (collector, 1).type, MidiEvent::Type::noteOff);
        EXPECT_EQ (stored (collector, 1).data2, 64) << "release velocity is kept";
    }
}

TEST (EventCollector, TransposeIsRememberedPerNote)
{
    struct Case
    {
        int transposeAtOn, note, expectedOn, transposeAtOff, expectedOff;
    };
    // In the second case 120+12 = 132 is clamped to 127, so the shift remembered for note 120 is
    // +7. In the third, 5-12 is clamped to 0.
    const Case cases[] = {
        {5, 60, 65, 0, 65},      // the note-off follows the note-on, not the new transpose
        {12, 120, 127, 12, 127}, // clamped at the top; the memory is +7
        {-12, 5, 0, -12, 0},     // clamped at the bottom
        {0, 60, 60, 7, 60},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EventCollector collector;
        collector.transpose = c.transposeAtOn;
        collector.collectEvents (bufferOf ({{juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100), 0}}));
        EXPECT_EQ (stored (collector, 0).data1, c.expectedOn);
        // Held notes are indexed by the incoming note number, not the transposed one.
        EXPECT_EQ (collector.heldNotes[(size_t) c.note].load(), 1);

        collector.transpose = c.transposeAtOff;
        collector.collectEvents (bufferOf ({{juce::MidiMessage::noteOff (1, c.note), 0}}));
        EXPECT_EQ (stored (collector, 0).data1, c.expectedOff);
        EXPECT_EQ (collector.heldNotes[(size_t) c.note].load(), 0);
    }

    // A new collector has no remembered shift for any note.
    EventCollector fresh;
    fresh.transpose = 3;
    fresh.collectEvents (bufferOf ({{juce::MidiMessage::noteOff (1, 70), 0}}));
    EXPECT_EQ (stored (fresh, 0).data1, 70) << "a note-off without a note-on has no shift";
}

// The note-on at 60 with +5 starts a voice at 65. Without the remembered shift, the note-off under
// -2 would go to 58 and leave that voice held.
TEST (EventCollector, NoteOffAfterTransposeChangeReleasesTheStartedNote)
{
    const auto instrument = test::sineInstrument (440.0, 48000.0, 48000);
    VoiceManager voices;
    voices.reset (48000.0);
    voices.instrument = instrument.get();

    EventCollector collector;
    collector.transpose = 5;
    collector.collectEvents (bufferOf ({{juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0}}));
    voices.handleEvent (stored (collector, 0));
    ASSERT_EQ (voices.countActiveVoices(), 1);
    EXPECT_EQ (voices.voices[0].note, 65);

    collector.transpose = -2;
    collector.collectEvents (bufferOf ({{juce::MidiMessage::noteOff (1, 60), 0}}));
    voices.handleEvent (stored (collector, 0));
    EXPECT_EQ (voices.voices[0].ampEnvelope.stage, Envelope::Stage::release);
}

TEST (EventCollector, ConvertsTheMidiBuffer)
{
    EventCollector collector;
    const auto midi = bufferOf ({
        {juce::MidiMessage::noteOn (3, 60, (juce::uint8) 90), 1},
        {juce::MidiMessage::noteOn (3, 60, (juce::uint8) 0), 2}, // a note end
        {juce::MidiMessage::noteOff (2, 61, (juce::uint8) 33), 3},
        {juce::MidiMessage::controllerEvent (1, 1, 90), 4},
        {juce::MidiMessage::pitchWheel (16, 8192), 5},
        {juce::MidiMessage::programChange (1, 5), 6},         // skipped
        {juce::MidiMessage::channelPressureChange (1, 5), 7}, // skipped
    });

    // The velocity-0 note-on becomes a note-off, and the program change and channel pressure
    // messages are dropped, so 7 messages give 5 events.
    ASSERT_EQ (collector.collectEvents (midi), 5);

    const auto& on = collector.blockEvents[0];
    EXPECT_EQ (on.event.type, MidiEvent::Type::noteOn);
    EXPECT_EQ (on.event.channel, 3);
    EXPECT_EQ (on.sampleOffset, 1);
    EXPECT_FALSE (on.event.anyChannel);
    // A note-on still carries the centre pitch bend of 8192.
    EXPECT_EQ (on.event.pitchBend, 8192);
    EXPECT_EQ (on.event.reserved, 255);

    EXPECT_EQ (stored (collector, 1).type, MidiEvent::Type::noteOff);
    EXPECT_EQ (stored (collector, 1).data2, 0);
    EXPECT_EQ (stored (collector, 2).data2, 33);
    EXPECT_EQ (stored (collector, 2).channel, 2);
    EXPECT_EQ (stored (collector, 3).type, MidiEvent::Type::controller);
    // The collector keeps the last controller value as the mod wheel state.
    EXPECT_EQ (collector.modWheelValue.load(), 90);
    EXPECT_EQ (stored (collector, 4).type, MidiEvent::Type::pitchBend);
    EXPECT_EQ (stored (collector, 4).pitchBend, 8192);
    EXPECT_EQ (stored (collector, 4).channel, 16);
    EXPECT_EQ (collector.pitchBendValue.load(), 8192);
    // Note 60 was started and then ended within the same buffer, so it is not held.
    EXPECT_EQ (collector.heldNotes[60].load(), 0);
}

TEST (EventCollector, AllNotesOffAndControllers120And123ClearHeldNotes)
{
    const MidiEvent::Type allOff = MidiEvent::Type::allNotesOff;
    // Variant 0 clears through allNotesOff(), variant 1 through controller 120, and variant 2
    // through controller 123.
    for (int variant = 0; variant < 3; ++variant)
    {
        EventCollector collector;
        collector.noteOn (60, 100, 1);
        collector.noteOn (64, 100, 1);
        // This first collect registers both notes as held before the clear.
        collector.collectEvents ({});
        ASSERT_EQ (collector.heldNotes[64].load(), 1);

        if (variant == 0)
            collector.allNotesOff();
        collector.collectEvents (
            variant == 0 ? juce::MidiBuffer{}
                         : bufferOf ({{juce::MidiMessage::controllerEvent (1, variant == 1 ? 120 : 123, 0), 0}}));
        EXPECT_EQ (collector.heldNotes[60].load(), 0);
        EXPECT_EQ (collector.heldNotes[64].load(), 0);
        if (variant == 0)
        {
            // Only allNotesOff() emits an event of its own; the controller variants are checked by
            // their effect on held notes.
            EXPECT_EQ (stored (collector, 0).type, allOff);
        }
    }
}

TEST (EventCollector, UserInterfaceEvents)
{
    EventCollector collector;
    // Out-of-range input is clamped: note 200 and note 130 become 127, -5 becomes 0, a pitch wheel
    // of 20000 becomes 16383, and a mod wheel of -4 becomes 0. The audition note is sent with
    // velocity 96 and marked auditionOnly. These six queued events plus one buffer event make
    // seven.
    collector.noteOn (200, 100, 1);
    collector.noteOff (-5, 1);
    collector.noteOff (130, 1);
    collector.pitchWheel (20000);
    collector.modulationWheel (-4);
    collector.auditionNote (61, true);
    const auto midi = bufferOf ({{juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0}});

    ASSERT_EQ (collector.collectEvents (midi), 7);
    EXPECT_EQ (stored (collector, 0).data1, 127);
    EXPECT_TRUE (stored (collector, 0).anyChannel);
    EXPECT_EQ (stored (collector, 1).data1, 0);
    EXPECT_EQ (stored (collector, 2).data1, 127);
    EXPECT_EQ (stored (collector, 3).pitchBend, 16383);
    EXPECT_EQ (stored (collector, 4).data2, 0);
    EXPECT_TRUE (stored (collector, 5).auditionOnly);
    EXPECT_EQ (stored (collector, 5).data2, 96);
    EXPECT_EQ (stored (collector, 6).data1, 40) << "buffer events come after the ring's";

    // A note-on with velocity 0 from the ring ends the note but keeps its type.
    MidiEvent silentOn;
    silentOn.data1 = 61;
    collector.push (silentOn);
    collector.collectEvents ({});
    EXPECT_EQ (stored (collector, 0).type, MidiEvent::Type::noteOn);
    EXPECT_EQ (collector.heldNotes[61].load(), 0);
}

TEST (EventCollector, NegativeNoteStartsAndEndsTheSameNote)
{
    // Below the range a note-on and its note-off must land on one note, or the
    // note started never ends.
    EventCollector collector;
    // -3 is clamped to 0 for both calls, so the note-off ends the note the note-on started.
    collector.noteOn (-3, 100, 1);
    collector.noteOff (-3, 1);

    ASSERT_EQ (collector.collectEvents ({}), 2);
    EXPECT_TRUE (stored (collector, 0).isNoteStart());
    EXPECT_TRUE (stored (collector, 1).isNoteEnd());
    EXPECT_EQ (stored (collector, 0).data1, stored (collector, 1).data1);
    for (const auto& held : collector.heldNotes)
        EXPECT_EQ (held.load(), 0);
}

TEST (EventCollector, FullRingDropsAndCounts)
{
    EventCollector collector;
    // The ring takes eventQueueSize - 1 events. The next push fails and raises droppedEvents by
    // one.
    for (int i = 0; i < limits::eventQueueSize - 1; ++i)
        EXPECT_TRUE (collector.push ({MidiEvent::Type::controller, 1, 7, (std::uint8_t) (i % 128)}));

    EXPECT_FALSE (collector.push ({}));
    EXPECT_EQ (collector.droppedEvents.load(), 1);

    ASSERT_EQ (collector.collectEvents ({}), limits::eventQueueSize - 1);
    for (int i = 0; i < limits::eventQueueSize - 1; ++i)
    {
        ASSERT_EQ (stored (collector, i).data2, i % 128);
        // Queued events carry no position within the block, so they sit at offset 0.
        ASSERT_EQ (collector.blockEvents[(size_t) i].sampleOffset, 0);
    }
    // The previous collect emptied the ring.
    EXPECT_EQ (collector.collectEvents ({}), 0);
}

TEST (EventCollector, PendingEventsAreDiscardedOnPreparation)
{
    EventCollector collector;
    collector.noteOn (60, 100, 1);
    collector.noteOn (62, 100, 1);
    // Discarded note-ons never reach collectEvents, so they are never marked as held.
    collector.discardPending();
    EXPECT_EQ (collector.collectEvents ({}), 0);
    EXPECT_EQ (collector.heldNotes[60].load(), 0);
}

TEST (EventCollector, BlockOverflowIsCountedAndStateStillFollows)
{
    EventCollector collector;
    juce::MidiBuffer midi;
    // 2099 controllers plus one note-on make 2100 events. 52 dropped events means the block keeps
    // maxBlockEvents = 2048.
    for (int i = 0; i < 2099; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), i);
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 2099);

    EXPECT_EQ (collector.collectEvents (midi), limits::maxBlockEvents);
    EXPECT_EQ (collector.droppedBlockEvents.load(), 52);
    EXPECT_EQ (collector.heldNotes[50].load(), 1) << "a dropped note-on still counts as held";

    // The overflow count covers only the latest collect and returns to 0.
    EXPECT_EQ (collector.collectEvents ({}), 0);
    EXPECT_EQ (collector.droppedBlockEvents.load(), 0);
}

TEST (EventCollector, CollectingAllocatesNothing)
{
    EventCollector collector;
    collector.velocityCurve = (int) VelocityCurve::soft;
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 40, (juce::uint8) 90), i * 4);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i % 40), i * 4 + 2);
    }
    for (int i = 0; i < 100; ++i)
        collector.noteOn (60, 100, 1);

    // Only the two collects run inside the scope. The first also drains the 100 queued note-ons;
    // the second handles the buffer alone.
    test::AllocationScope allocations;
    collector.collectEvents (midi);
    collector.collectEvents (midi);
    EXPECT_EQ (allocations.count(), 0);
}
} // namespace kzr
