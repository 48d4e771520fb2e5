/*
 * Tests PlayerProcessor end to end. The tests check where MIDI events land in sample time, that
 * controllers and program changes reach `controlQueue` even when the processor is unprepared, and
 * that System Exclusive messages are read without allocating. They also cover the
 * parameter-to-engine sync, latency, silence after releaseResources, and pitch and decay of a real
 * SoundFont note. ProcessorState tests write state with getStateInformation and read it back with
 * setStateInformation, including foreign, broken and partial states. `dryProcessor` turns the
 * master effects off, and `drain` empties the queue into unpacked words.
 */
#include "engine/PlayerProcessor.h"
#include "instruments/SF2File.h"
#include "session/Preset.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"
#include "support/TestInstruments.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// Converts a value in the parameter's own units to its normalised form before setting it.
void setReal (juce::RangedAudioParameter* p, float value) { p->setValueNotifyingHost (p->convertTo0to1 (value)); }

// A processor with the effects out of the way, so that a layer's sound
// reaches the output sample for sample.
std::unique_ptr<PlayerProcessor> dryProcessor()
{
    auto p = std::make_unique<PlayerProcessor>();
    setReal (p->parameters.master_limiter, 0.0f);
    setReal (p->parameters.master_reverb, 0.0f);
    setReal (p->parameters.master_delay, 0.0f);
    setReal (p->parameters.master_chorus, 0.0f);
    return p;
}

// Returns the index of the first sample on channel 0 louder than 1e-4, or -1 if the buffer is
// silent.
int firstSoundingSample (const juce::AudioBuffer<float>& buffer)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > 1.0e-4f)
            return i;

    return -1;
}

std::vector<ControlQueue::Word> drain (ControlQueue& queue)
{
    std::vector<ControlQueue::Word> words;
    std::uint32_t bits = 0;

    // Pops packed 32-bit words until the queue is empty, keeping their order.
    while (queue.pop (bits))
        words.push_back (ControlQueue::Word::unpack (bits));

    return words;
}
} // namespace

TEST (PlayerProcessor, EventsLandInTheirSlice)
{
    struct Case
    {
        int block, at;
    };

    // 4096 with slices of 2048: the event at 3000 is the second slice's 952.
    for (auto c : { Case { 4096, 3000 }, Case { 4096, 0 }, Case { 4096, 2048 }, Case { 8, 5 } })
    {
        auto p = dryProcessor();
        p->prepareToPlay (48000.0, c.block);
        // The constant 0.5 sample makes a note audible from its very first sample, so the first
        // loud sample marks where the event landed.
        p->engine.setLayerInstrument (0, test::makeInstrument ({ test::constantSample (48000, 0.5f) },
                                                               { test::plainRegion() }));

        juce::AudioBuffer<float> buffer (2, c.block);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), c.at);
        // This event's timestamp lies beyond the buffer, so it must produce no sound within the
        // block.
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), c.block + 10); // outside the block

        test::AllocationScope allocations;
        p->processBlock (buffer, midi);
        EXPECT_EQ (allocations.count(), 0);
        EXPECT_EQ (firstSoundingSample (buffer), c.at) << c.block << " " << c.at;
        // The slice size is the block size clamped to 16..2048. A block of 8 gives slices of 16
        // and a block of 4096 gives 2048.
        EXPECT_EQ (p->engine.getSliceSize(), juce::jlimit (16, 2048, c.block));
    }
}

TEST (PlayerProcessor, ControllersAndProgramChangesReachTheQueueEvenUnprepared)
{
    PlayerProcessor p;
    juce::AudioBuffer<float> empty (0, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (3, 5), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 7, 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    // The processor is unprepared and the buffer has no channels, yet the program change and the
    // controller are queued. The note-on is not queued.
    p.processBlock (empty, midi);

    auto words = drain (p.controlQueue);
    ASSERT_EQ (words.size(), 2u);
    EXPECT_EQ (words[0].kind, ControlQueue::Word::programChange);
    EXPECT_EQ (words[0].number, 5);
    EXPECT_EQ (words[0].channel, 3);
    EXPECT_EQ (words[0].value, 0);
    EXPECT_EQ (words[1].kind, ControlQueue::Word::controller);
    EXPECT_EQ (words[1].number, 7);
    EXPECT_EQ (words[1].channel, 16);
    EXPECT_EQ (words[1].value, 100);
    // Packing puts kind 1 in the lowest byte, number 5 in the next byte and channel 3 in the third
    // byte.
    EXPECT_EQ ((ControlQueue::Word { 1, 5, 3, 0 }.pack()), 0x00030501u);
}

TEST (PlayerProcessor, SystemExclusiveInTheBlockAllocatesNothing)
{
    // A long message lives on the heap once it is a MidiMessage; the block
    // reads the bytes in place instead. Program change and controller still
    // reach the queue around it.
    auto p = dryProcessor();
    p->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x06, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70 };
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 0);
    midi.addEvent (juce::MidiMessage::programChange (2, 9), 1);
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 2);
    midi.addEvent (juce::MidiMessage::controllerEvent (4, 11, 64), 3);

    {
        // The block's MIDI is already built before the scope opens, so only allocations made
        // inside processBlock are counted.
        test::AllocationScope allocations (true);
        p->processBlock (buffer, midi);
        EXPECT_EQ (allocations.count(), 0);
    }

    const auto words = drain (p->controlQueue);
    ASSERT_EQ (words.size(), 2u);
    // The queue keeps the program change and the controller in their original order, with no words
    // for the System Exclusive messages around them.
    EXPECT_EQ (words[0].pack(), (ControlQueue::Word { ControlQueue::Word::programChange, 9, 2, 0 }.pack()));
    EXPECT_EQ (words[1].pack(), (ControlQueue::Word { ControlQueue::Word::controller, 11, 4, 64 }.pack()));
}

TEST (PlayerProcessor, SyncConversions)
{
    PlayerProcessor p;
    auto& params = p.parameters;

    struct Case
    {
        juce::RangedAudioParameter* parameter;
        float value;
        std::function<float()> engineValue;
        float expected;
    };

    // A reference into the engine's layer 2 parameters, read by the lambdas below after each sync.
    auto& layer = p.engine.layerParameters[2];
    const Case cases[] = {
        { params.transpose, 12.0f, [&] { return (float) p.engine.events.transpose.load(); }, 12.0f },
        { params.transpose, -12.0f, [&] { return (float) p.engine.events.transpose.load(); }, -12.0f },
        { params.layers[2].tune, -3.0f, [&] { return layer.tune.load(); }, -3.0f },
        { params.layers[2].midich, 16.0f, [&] { return (float) layer.midiChannel.load(); }, 16.0f },
        { params.layers[2].cutoff, 1234.5f, [&] { return layer.cutoff.load(); }, 1234.5f },
        { params.master_delay_time, 500.0f, [&] { return p.engine.masterParameters.delayTime.load(); }, 500.0f },
        { params.pads_volume, -12.0f, [&] { return p.engine.padPlayer.getVolumeDb(); }, -12.0f },
    };

    // Each case sets one host parameter, syncs, and reads the engine-side value back within 0.01.
    for (const auto& c : cases)
    {
        setReal (c.parameter, c.value);
        p.syncParametersToEngine();
        EXPECT_NEAR (c.engineValue(), c.expected, 0.01f) << c.parameter->getParameterID();
    }

    // A switch counts as on from 0.5; the raw transpose value snaps to whole semitones.
    params.layers[4].enabled->setValueNotifyingHost (0.5f);
    params.layers[4].solo->setValueNotifyingHost (0.49f);
    params.transpose->setValueNotifyingHost (params.transpose->convertTo0to1 (12.4f));
    p.syncParametersToEngine();
    EXPECT_TRUE (p.engine.layerParameters[4].enabled.load());
    EXPECT_FALSE (p.engine.layerParameters[4].solo.load());
    EXPECT_EQ (p.engine.events.transpose.load(), 12);
}

TEST (PlayerProcessor, LatencyFollowsTheLimiter)
{
    PlayerProcessor p;
    p.prepareToPlay (48000.0, 256);
    // With the limiter on by default, the reported latency is the master's, which is greater than
    // 0.
    EXPECT_EQ (p.getLatencySamples(), p.engine.master.getLatencySamples());
    EXPECT_GT (p.getLatencySamples(), 0);

    setReal (p.parameters.master_limiter, 0.0f);
    // Latency is taken again at prepare time, so turning the limiter off only shows after the next
    // prepareToPlay.
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (PlayerProcessor, SilentAfterReleaseUntilPreparedAgain)
{
    auto p = dryProcessor();
    p->prepareToPlay (48000.0, 256);
    p->engine.setLayerInstrument (0, test::loopedSineInstrument (440.0, 48000.0, 48000));

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    p->processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.01f);

    p->releaseResources();
    p->engine.noteOn (62, 100, 1); // waits while unprepared, discarded by the next prepare
    midi.clear();
    // The buffer still holds the sound of the earlier block, so a zero magnitude here means
    // processBlock wrote silence.
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);

    // The note-on queued while unprepared is dropped here, so the next block stays silent.
    p->prepareToPlay (48000.0, 256);
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

TEST (PlayerProcessor, RealSoundFontNoteHasItsPitchAndDecays)
{
    // This reads a system SoundFont; the assertion fails the test when the file is absent.
    const juce::File file ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    ASSERT_TRUE (file.existsAsFile());

    SF2File sf2;
    ASSERT_EQ (sf2.open (FileReference::forFile (file)), LoadError::ok);
    std::shared_ptr<Instrument> piano;
    ASSERT_EQ (sf2.buildInstrument (0, piano, std::int64_t (1) << 30), LoadError::ok);

    auto p = dryProcessor();
    p->prepareToPlay (48000.0, 512);
    p->engine.setLayerInstrument (0, piano);

    // 48000 / 512 gives 93 blocks, or 47616 samples, just under one second.
    const int blocks = 48000 / 512; // one second
    juce::AudioBuffer<float> held (2, blocks * 512), released (2, blocks * 512);
    juce::AudioBuffer<float> block (2, 512);

    // Block 0 starts the note and block 93 releases it. The first 93 blocks are copied into `held`
    // and the rest into `released`.
    for (int b = 0; b < blocks * 2; ++b)
    {
        juce::MidiBuffer midi;

        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 110), 0);
        if (b == blocks)
            midi.addEvent (juce::MidiMessage::noteOff (1, 69), 0);

        // Every block is checked for allocations, including the blocks with the note-on and the
        // note-off.
        test::AllocationScope allocations;
        p->processBlock (block, midi);
        ASSERT_EQ (allocations.count(), 0);

        auto& target = b < blocks ? held : released;
        target.copyFrom (0, (b % blocks) * 512, block, 0, 0, 512);
    }

    // A4: the strongest line near 440 Hz over a stretch of the held note
    // (zero crossings are thrown off by the piano's overtones).
    const float* h = held.getReadPointer (0) + 4800;
    // The scan covers 380 to 500 Hz in 0.5 Hz steps, over 24000 samples starting 0.1 s into the
    // note.
    double strongest = 0.0, strongestPower = 0.0;

    for (double f = 380.0; f <= 500.0; f += 0.5)
        if (const double power = test::measure::powerAt (h, 24000, f, 48000.0); power > strongestPower)
        {
            strongestPower = power;
            strongest = f;
        }

    // 440 × 0.006 gives 2.64 Hz, a little more than the 2.55 Hz that ten cents spans at 440 Hz.
    EXPECT_NEAR (strongest, 440.0, 440.0 * 0.006); // within 10 cents

    // The held level is taken from the second half of the held second.
    const double heldLevel = test::measure::rms (held.getReadPointer (0) + 24000, 24000);
    const double tailLevel = test::measure::rms (released.getReadPointer (0) + 40000, 8000);
    EXPECT_GT (heldLevel, 0.001);
    // Late in the release, the level must have fallen below a tenth of the held level.
    EXPECT_LT (tailLevel, heldLevel * 0.1);
}

TEST (ProcessorState, RoundTripOfParametersAndSession)
{
    PlayerProcessor a;
    setReal (a.parameters.layers[3].volume, -12.5f);
    setReal (a.parameters.layers[9].midich, 7.0f);
    setReal (a.parameters.master_delay_tail, 6000.0f);
    setReal (a.parameters.transpose, -5.0f);

    auto inst = std::const_pointer_cast<Instrument> (test::sineInstrument (440.0, 48000.0, 4800));
    // A non-ASCII path checks that UTF-8 survives the round trip through the saved state.
    inst->reference = FileReference::forFile (juce::File (juce::String::fromUTF8 ("/music/Órgão.sf2")));
    inst->name = "Orgao";
    a.engine.setLayerInstrument (1, inst);

    juce::MemoryBlock state;
    a.getStateInformation (state);

    PlayerProcessor b;
    std::vector<Preset> restored;
    // Each session that setStateInformation offers is recorded, so the test can count restores and
    // check their contents.
    b.onSessionRestore = [&] (const Preset& preset) { restored.push_back (preset); };
    b.setStateInformation (state.getData(), (int) state.getSize());

    // Every normalised parameter value of the restored processor must match the original.
    for (int i = 0; i < a.getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (a.getParameters()[i]->getValue(), b.getParameters()[i]->getValue()) << i;

    // Restoring also syncs values into the engine, with no separate sync call.
    EXPECT_EQ (b.engine.layerParameters[9].midiChannel.load(), 7); // synced into the engine
    ASSERT_EQ (restored.size(), 1u);
    EXPECT_EQ (restored[0].layers[1].file.path, juce::String::fromUTF8 ("/music/Órgão.sf2"));
    EXPECT_EQ (restored[0].layers[1].instrumentName, "Orgao");
}

TEST (ProcessorState, ForeignOrPartialStates)
{
    // Serialises a ValueTree in its binary form, the same form that setStateInformation reads.
    const auto bytesOf = [] (const juce::ValueTree& tree) {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        tree.writeToStream (out);
        return block;
    };

    PlayerProcessor p;
    int restores = 0;
    p.onSessionRestore = [&] (const Preset&) { ++restores; };

    // Another type changes nothing.
    juce::ValueTree foreign ("OtherState");
    juce::ValueTree foreignParams ("params");
    foreignParams.setProperty ("layer1_volume", 0.0, nullptr);
    foreign.addChild (foreignParams, -1, nullptr);
    auto block = bytesOf (foreign);
    const float before = p.parameters.layers[0].volume->get();
    // A tree with the wrong root type is ignored, even though it carries a `params` child.
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.parameters.layers[0].volume->get(), before);

    // Garbage and nothing at all.
    p.setStateInformation ("garbage", 7);
    // No expectations follow; these calls only have to return without changing anything
    // observable.
    p.setStateInformation (nullptr, 0);

    // No params: parameters stay, a session naming a bookmark only is offered;
    // values outside 0..1 are clamped.
    Preset session;
    // A session whose only file is a bookmark still counts as naming files, so it is offered once.
    session.layers[4].file.bookmark = "file:///music/x.sfz";
    juce::ValueTree state ("KZRState");
    state.setProperty ("session", juce::JSON::toString (session.toVar()), nullptr);
    block = bytesOf (state);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restores, 1);

    // A session without files is not applied.
    state.setProperty ("session", juce::JSON::toString (Preset().toVar()), nullptr);
    juce::ValueTree params ("params");
    // A raw value of 7.0 lies above the normalised range. It is clamped to 1, the top of
    // master_volume's range, which is 6.0 dB.
    params.setProperty ("master_volume", 7.0, nullptr);
    state.addChild (params, -1, nullptr);
    block = bytesOf (state);
    p.setStateInformation (block.getData(), (int) block.getSize());
    // The file-less session is not offered again, while its `params` child is still applied.
    EXPECT_EQ (restores, 1);
    EXPECT_FLOAT_EQ (p.parameters.master_volume->get(), 6.0f);
}
