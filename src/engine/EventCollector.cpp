/*
 * Gathers note, wheel and controller events from two sources into one timed list per block for the
 * audio thread. Message-thread calls build events and push them into a ring (eventQueue indexes,
 * queuedEvents stores). collectEvents drains the ring first, at sample offset 0, then decodes the
 * device's MidiBuffer. Every event passes through collectOne, which applies the velocity curve and
 * transpose to note starts, maps note ends back through transposeMemory, updates the held notes
 * and wheel values, and appends to blockEvents until maxBlockEvents is reached, counting the rest
 * as dropped.
 */
#include "engine/EventCollector.h"

#include "engine/VelocityCurveTables.h"

#include <algorithm>

namespace kzr
{
namespace
{
    MidiEvent userEvent (MidiEvent::Type type)
    {
        // Every event built here carries channel 1 with anyChannel set; the caller then fills in
        // data1, data2 or pitchBend.
        MidiEvent event;
        event.type = type;
        event.channel = 1;
        event.anyChannel = true;
        return event;
    }

    std::uint8_t clampedNote (int note)
    {
        // Pinned before the cast, so 300 becomes 127 instead of wrapping to 44 in a byte.
        return (std::uint8_t) std::clamp (note, 0, 127);
    }
} // namespace

EventCollector::EventCollector()
{
    // The returned tables are discarded; the call only makes the first get() happen here rather
    // than in collectEvents.
    VelocityCurveTables::get();
}

bool EventCollector::push (const MidiEvent& event)
{
    // Asks for one slot; a full ring gives two blocks of size 0.
    const auto scope = eventQueue.write (1);

    if (scope.blockSize1 + scope.blockSize2 < 1)
    {
        // A plain read and write, not an atomic increment: only the single producer ever writes
        // this counter.
        droppedEvents = droppedEvents + 1;
        return false;
    }

    // A one-slot request lands in whichever block has room: the first when there is space before
    // the wrap point, otherwise the second at the start of the storage.
    queuedEvents[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = event;
    return true; // the scope publishes the slot when it goes
}

void EventCollector::noteOn (int note, int velocity, int channel)
{
    juce::ignoreUnused (channel);
    auto event = userEvent (MidiEvent::Type::noteOn);
    event.data1 = clampedNote (note); // as noteOff, so a note below 0 still ends
    event.data2 = (std::uint8_t) (velocity & 0xff);
    push (event);
}

void EventCollector::noteOff (int note, int channel)
{
    juce::ignoreUnused (channel);
    auto event = userEvent (MidiEvent::Type::noteOff);
    event.data1 = clampedNote (note);
    push (event);
}

void EventCollector::pitchWheel (int value)
{
    auto event = userEvent (MidiEvent::Type::pitchBend);
    // Clamped to the 14-bit range that the device path also produces.
    event.pitchBend = (std::uint16_t) std::clamp (value, 0, 16383);
    push (event);
}

void EventCollector::modulationWheel (int value)
{
    auto event = userEvent (MidiEvent::Type::controller);
    // Controller 1 is the number collectOne watches to update modWheelValue.
    event.data1 = 1;
    event.data2 = (std::uint8_t) std::clamp (value, 0, 127);
    push (event);
}

void EventCollector::auditionNote (int note, bool on)
{
    auto event = userEvent (on ? MidiEvent::Type::noteOn : MidiEvent::Type::noteOff);
    event.data1 = clampedNote (note);
    // Audition notes use a fixed velocity of 96; their note-offs carry 0.
    event.data2 = on ? 96 : 0;
    event.auditionOnly = true;
    push (event);
}

void EventCollector::allNotesOff()
{
    push (userEvent (MidiEvent::Type::allNotesOff));
}

void EventCollector::discardPending()
{
    // Marks every ready event as read without copying it, so the next collectEvents finds an empty
    // ring.
    eventQueue.finishedRead (eventQueue.getNumReady());
    droppedBlockEvents = 0;
}

void EventCollector::clearHeldNotes() noexcept
{
    // Only the held-note display is reset; transposeMemory stays, so a later note-off still maps
    // through the shift its note-on got.
    for (auto& held : heldNotes)
        held = 0;
}

int EventCollector::collectEvents (const juce::MidiBuffer& midi)
{
    // Read once, so one block uses one curve even if the settings change it meanwhile.
    const int curve = velocityCurve;
    storedCount = 0;
    droppedCount = 0;

    {
        // Takes only what is ready now; events pushed during the block wait for the next one. The
        // read scope frees the slots when it ends at the closing brace.
        const auto scope = eventQueue.read (eventQueue.getNumReady());

        // Ring events carry no timing, so all of them land at sample 0, ahead of the device's
        // events.
        for (int i = 0; i < scope.blockSize1; ++i)
            collectOne (queuedEvents[(size_t) (scope.startIndex1 + i)], 0, curve);

        for (int i = 0; i < scope.blockSize2; ++i)
            collectOne (queuedEvents[(size_t) (scope.startIndex2 + i)], 0, curve);
    }

    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 2)
            continue;

        const auto* bytes = metadata.data;
        // High nibble is the message kind; the low nibble plus 1 gives channels 1..16.
        const int status = bytes[0] & 0xf0;
        const int data1 = bytes[1] & 0x7f;
        const int data2 = metadata.numBytes > 2 ? (bytes[2] & 0x7f) : 0;

        MidiEvent event;
        event.channel = (std::uint8_t) ((bytes[0] & 0x0f) + 1);

        // A note-on with velocity 0 counts as a note-off, so it falls through to the next branch.
        if (status == 0x90 && data2 > 0)
        {
            event.type = MidiEvent::Type::noteOn;
            event.data1 = (std::uint8_t) data1;
            event.data2 = (std::uint8_t) data2;
        }
        else if (status == 0x80 || status == 0x90)
        {
            event.type = MidiEvent::Type::noteOff;
            event.data1 = (std::uint8_t) data1;
            event.data2 = (std::uint8_t) data2;
        }
        else if (status == 0xb0)
        {
            event.type = MidiEvent::Type::controller;
            event.data1 = (std::uint8_t) data1;
            event.data2 = (std::uint8_t) data2;
        }
        else if (status == 0xe0)
        {
            event.type = MidiEvent::Type::pitchBend;
            // Two 7-bit bytes, low byte first: data1 0 and data2 64 give 8192, the centre.
            event.pitchBend = (std::uint16_t) (data1 + 128 * data2);
        }
        else
        {
            continue;
        }

        collectOne (event, metadata.samplePosition, curve);
    }

    droppedBlockEvents = droppedCount;
    return storedCount;
}

void EventCollector::collectOne (MidiEvent event, int sampleOffset, int curve)
{
    // Capped at 127 so the per-note arrays are never indexed past their end.
    const auto received = (size_t) std::min<int> (event.data1, 127);

    if (event.isNoteStart())
    {
        event.data2 = VelocityCurveTables::get().apply (curve, event.data2);
        heldNotes[received] = 1;
        // The stored shift is the one actually applied after clamping: with transpose +12, note
        // 120 goes to 127 and stores 7, so its note-off also reaches 127 whatever the transpose is
        // by then.
        const int target = std::clamp ((int) received + transpose.load(), 0, 127);
        transposeMemory[received] = (std::int8_t) (target - (int) received);
        event.data1 = (std::uint8_t) target;
    }
    else if (event.isNoteEnd())
    {
        heldNotes[received] = 0;
        event.data1 = (std::uint8_t) std::clamp ((int) received + transposeMemory[received], 0, 127);
    }
    else if (event.type == MidiEvent::Type::pitchBend)
    {
        pitchBendValue = event.pitchBend;
    }
    else if (event.type == MidiEvent::Type::controller)
    {
        // Controllers 120 and 123 clear the held-note display; the event itself is still passed
        // on.
        if (event.data1 == 1)
            modWheelValue = event.data2;
        else if (event.data1 == 120 || event.data1 == 123)
            clearHeldNotes();
    }
    else if (event.type == MidiEvent::Type::allNotesOff)
    {
        clearHeldNotes();
    }

    // The state updates above happen even for a dropped event, so held notes and wheels stay right
    // when the list is full.
    if (storedCount >= limits::maxBlockEvents)
    {
        ++droppedCount;
        return;
    }

    blockEvents[(size_t) storedCount++] = {event, sampleOffset};
}
} // namespace kzr
