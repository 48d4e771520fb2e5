#pragma once

#include "engine/Limits.h"
#include "engine/MidiEvent.h"
#include "engine/RelaxedAtomic.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace kzr
{
// The engine's MIDI input: the ring that carries user-interface events to the
// audio thread, and the once-per-block collection that merges them with the
// device's MIDI buffer, applies the velocity curve and the global transpose,
// and keeps the held notes and wheel values the screens show.
class EventCollector
{
public:
    // Message thread. Builds the velocity tables, so the audio thread never does.
    EventCollector();

    // Message thread: on-screen keyboard (every caller plays on channel 1).
    void noteOn (int note, int velocity, int channel);
    void noteOff (int note, int channel);
    // Message thread: wheels, audition phrase and stuck-note guards.
    void pitchWheel (int value);
    void modulationWheel (int value);
    void auditionNote (int note, bool on);
    void allNotesOff();
    // Message thread: the one producer of the ring. A full ring drops the event
    // and counts it in droppedEvents.
    bool push (const MidiEvent& event);

    // Audio thread, once per block while the engine is prepared. Fills
    // blockEvents and returns how many it holds.
    int collectEvents (const juce::MidiBuffer& midi);

    // While the audio device is stopped (preparation): forgets waiting events.
    void discardPending();
    // While no block is processed: no note counts as held any more.
    void clearHeldNotes() noexcept;

    juce::AbstractFifo eventQueue{limits::eventQueueSize};
    std::array<MidiEvent, limits::eventQueueSize> queuedEvents{};
    RelaxedAtomic<std::int32_t> droppedEvents{0};

    std::array<TimedMidiEvent, limits::maxBlockEvents> blockEvents{};
    std::array<TimedMidiEvent, limits::maxBlockEvents> sliceEvents{};
    RelaxedAtomic<std::int32_t> droppedBlockEvents{0};

    RelaxedAtomic<std::int32_t> velocityCurve{0}; // a VelocityCurve 0..3, written by the MIDI settings
    std::array<RelaxedAtomic<std::uint8_t>, limits::midiNotes> heldNotes{}; // by received note number
    RelaxedAtomic<std::int32_t> pitchBendValue{MidiEvent::centrePitchBend};
    RelaxedAtomic<std::int32_t> modWheelValue{0};
    RelaxedAtomic<std::int32_t> transpose{0}; // semitones, -12..12
    // Shift the last note-on of each received note got, so its note-off matches
    // even after the transpose changed. Audio thread only.
    std::array<std::int8_t, limits::midiNotes> transposeMemory{};

private:
    void collectOne (MidiEvent event, int sampleOffset, int curve);

    int storedCount = 0;
    int droppedCount = 0;
};
} // namespace kzr
