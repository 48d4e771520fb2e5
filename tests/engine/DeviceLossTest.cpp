#include "EngineRig.h"

#include <gtest/gtest.h>

using namespace kzr;
using test::EngineRig;

namespace
{
int heldCount (const AudioEngine& engine)
{
    int held = 0;

    for (const auto& note : engine.events.heldNotes)
        held += note.load() != 0 ? 1 : 0;

    return held;
}

float peakOf (const EngineRig& rig)
{
    return rig.output.getMagnitude (0, EngineRig::slice);
}
} // namespace

// The device stops while a key of the on-screen keyboard and a MIDI key are
// held with the pedal down; the key and the pedal are let go while nothing
// runs. When the device is back nothing from before sounds, no key shows as
// held, and a new note plays and ends as usual (the pedal is not still down).
TEST (DeviceLoss, NothingHeldBeforeTheLossSoundsOrShowsAfterIt)
{
    EngineRig rig;
    auto& engine = rig.engine;
    engine.setLayerInstrument (0, test::heldTone (400.0));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    engine.noteOn (60, 100, 1);
    rig.renderBlock (midi);
    rig.renderBlock();
    ASSERT_EQ (heldCount (engine), 2);
    ASSERT_GT (peakOf (rig), 0.1f);

    engine.releaseResources(); // the device stopped
    EXPECT_EQ (heldCount (engine), 0) << "a lit key would stay lit while nothing plays";
    EXPECT_EQ (engine.layers[0]->voiceManager.countActiveVoices(), 0);

    engine.noteOff (60, 1); // let go while stopped: this event never plays
    engine.prepare (EngineRig::rate, EngineRig::slice);

    for (int i = 0; i < 20; ++i)
    {
        rig.renderBlock();
        ASSERT_EQ (peakOf (rig), 0.0f) << "block " << i;
    }
    EXPECT_EQ (heldCount (engine), 0);

    engine.noteOn (62, 100, 1);
    rig.renderBlock();
    rig.renderBlock();
    EXPECT_GT (peakOf (rig), 0.1f);
    EXPECT_EQ (heldCount (engine), 1);

    engine.noteOff (62, 1);
    for (int i = 0; i < 20; ++i) // 0.2 s, four times the release
        rig.renderBlock();
    EXPECT_EQ (peakOf (rig), 0.0f);
    EXPECT_EQ (heldCount (engine), 0);
    EXPECT_EQ (rig.allocations, 0);
}
