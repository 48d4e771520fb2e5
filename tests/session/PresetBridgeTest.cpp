/*
 * Tests the link between a processor's parameters and the Preset structure. capture reads every
 * layer and master parameter in real units, plus each layer's loaded instrument, into a Preset.
 * applyLayerParameters writes one layer's values back, snapping stepped values and clamping each
 * to its range. The last test applies ten distinct layers and expects capture to return them,
 * which ties the two directions together.
 */
#include "session/PresetBridge.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// Converts a value in the parameter's own units to the normalised 0-1 form before setting it, so
// tests can write real values such as 4000 ms instead of fractions.
void setReal (juce::RangedAudioParameter* p, float value) { p->setValueNotifyingHost (p->convertTo0to1 (value)); }

// Builds a shared Instrument with fixed preset index 4, bank 8 and program 3, so capture's copying
// of those fields can be checked; the reference and source vary per call to exercise how a layer's
// file is derived.
InstrumentPtr instrumentFrom (const FileReference& ref, const juce::String& source)
{
    auto inst = std::make_shared<Instrument>();
    inst->name = "Piano";
    inst->source = source;
    inst->reference = ref;
    inst->presetIndex = 4;
    inst->bank = 8;
    inst->program = 3;
    return inst;
}
} // namespace

TEST (PresetBridge, CaptureReadsRealValuesAndInstruments)
{
    test::BareProcessor processor;
    const auto& p = processor.params;
    PresetBridge::LayerInstruments instruments;

    // A default processor captures the default values, up to float rounding
    // of the logarithmic ranges.
    auto captured = PresetBridge::capture (p, instruments);
    EXPECT_NEAR (captured.layers[0].cutoffHz, 20000.0f, 0.01f);
    EXPECT_NEAR (captured.layers[9].releaseSec, 0.01f, 1e-6f);
    EXPECT_FLOAT_EQ (captured.delayTime, 380.0f);
    EXPECT_FLOAT_EQ (captured.chorus, 100.0f);
    EXPECT_TRUE (captured.layers[5].enabled);
    EXPECT_EQ (captured.layers[5].midiChannel, 0);
    EXPECT_TRUE (captured.limiter);

    setReal (p.layers[2].tune, 3.0f);
    setReal (p.layers[2].midich, 16.0f);
    setReal (p.layers[2].enabled, 0.0f);
    setReal (p.layers[2].volume, -3.3f);
    setReal (p.master_delay_tail, 4000.0f);
    setReal (p.master_limiter, 0.0f);

    FileReference bookmarkOnly;
    bookmarkOnly.bookmark = "file:///music/org.sf2";
    // Four ways a layer can know its file: a reference built from a file, an absolute source with
    // no reference, a relative source with no reference, and a reference holding only a bookmark;
    // layer 4 gets no instrument at all.
    instruments[0] = instrumentFrom (FileReference::forFile (juce::File ("/music/Piano.sf2")), "/music/Piano.sf2");
    instruments[1] = instrumentFrom ({}, "/music/Organ.sfz");
    instruments[2] = instrumentFrom ({}, "relative/Strings.sf2");
    instruments[3] = instrumentFrom (bookmarkOnly, "");

    captured = PresetBridge::capture (p, instruments);
    const auto& l = captured.layers;
    EXPECT_EQ (l[2].tune, 3.0f);
    EXPECT_EQ (l[2].midiChannel, 16);
    EXPECT_FALSE (l[2].enabled);
    // Volume is continuous and passes through the 0-1 conversion, so it is compared within 1e-4,
    // while tune and channel are whole steps and compare exactly.
    EXPECT_NEAR (l[2].volumeDb, -3.3f, 1e-4f);
    EXPECT_NEAR (captured.delayTail, 4000.0f, 0.01f);
    EXPECT_FALSE (captured.limiter);

    EXPECT_EQ (l[0].file.path, "/music/Piano.sf2");
    EXPECT_EQ (l[0].presetIndex, 4);
    EXPECT_EQ (l[0].bank, 8);
    EXPECT_EQ (l[0].program, 3);
    EXPECT_EQ (l[0].instrumentName, "Piano");
    EXPECT_EQ (l[1].file.path, "/music/Organ.sfz"); // from an absolute source
    EXPECT_EQ (l[1].file.fileName, "Organ.sfz");
    EXPECT_TRUE (l[2].file.path.isEmpty()); // a relative source is not a file
    EXPECT_EQ (l[3].file.bookmark, "file:///music/org.sf2");
    // Layer 4 had no instrument, so capture leaves its file and name empty.
    EXPECT_TRUE (l[4].file.path.isEmpty());
    EXPECT_EQ (l[4].instrumentName, "");
}

TEST (PresetBridge, ApplySnapsAndClamps)
{
    test::BareProcessor processor;
    const auto& p = processor.params.layers[6];

    LayerPreset l;
    l.volumeDb = 50.0f;
    l.pan = -33.4f;
    l.tune = 2.6f;
    l.cutoffHz = 1234.5f;
    l.releaseSec = 2.0f;
    l.midiChannel = 20;
    l.solo = true;
    l.enabled = false;
    // Every value is out of range or between steps: 50 dB clamps to the 6 dB top, pan -33.4 and
    // tune 2.6 snap to the nearest step (-33 and 3), and channel 20 clamps to 16.
    PresetBridge::applyLayerParameters (l, 6, processor.params);

    EXPECT_FLOAT_EQ (p.volume->get(), 6.0f);
    EXPECT_FLOAT_EQ (p.pan->get(), -33.0f);
    EXPECT_EQ (p.tune->get(), 3);
    EXPECT_NEAR (p.cutoff->get(), 1234.5f, 0.05f); // no step: not snapped
    EXPECT_NEAR (p.release->get(), 2.0f, 1e-4f);
    EXPECT_EQ (p.midich->get(), 16);
    EXPECT_TRUE (p.solo->get());
    EXPECT_FALSE (p.enabled->get());

    // A default LayerPreset brings volume, cutoff, release and channel back from the first call's
    // values to their defaults.
    PresetBridge::applyLayerParameters (LayerPreset {}, 6, processor.params);
    EXPECT_FLOAT_EQ (p.volume->get(), 0.0f);
    EXPECT_FLOAT_EQ (p.cutoff->get(), 20000.0f);
    EXPECT_FLOAT_EQ (p.release->get(), 0.01f);
    EXPECT_FLOAT_EQ (p.tremolo_rate->get(), 5.0f);
    EXPECT_EQ (p.midich->get(), 0);
    EXPECT_TRUE (p.enabled->get());

    // No check follows these two calls; the test only needs them to return for indexes 10 and -1.
    PresetBridge::applyLayerParameters (l, 10, processor.params); // outside 0-9: nothing
    PresetBridge::applyLayerParameters (l, -1, processor.params);
}

TEST (PresetBridge, ApplyThenCaptureGivesTheSamePreset)
{
    test::BareProcessor processor;
    Preset wanted;

    // Each layer gets different values, with odd layers disabled and only layer 3 muted, so a
    // capture that swapped layers would fail.
    for (int i = 0; i < 10; ++i)
    {
        auto& l = wanted.layers[(size_t) i];
        l.volumeDb = -1.0f * (float) i;
        l.pan = (float) (i * 10 - 50);
        l.tune = (float) (i - 5);
        l.reverb = (float) (i * 7);
        l.cutoffHz = 20000.0f;
        l.lowDb = 0.5f * (float) i;
        l.enabled = i % 2 == 0;
        l.mute = i == 3;
        l.midiChannel = i;
        PresetBridge::applyLayerParameters (l, i, processor.params);
    }

    // An empty instrument array is enough, since only parameter values are compared.
    auto captured = PresetBridge::capture (processor.params, {});

    for (size_t i = 0; i < 10; ++i)
    {
        const auto& a = captured.layers[i];
        const auto& b = wanted.layers[i];
        EXPECT_NEAR (a.volumeDb, b.volumeDb, 1e-4f) << i;
        EXPECT_EQ (a.pan, b.pan) << i;
        EXPECT_EQ (a.tune, b.tune) << i;
        EXPECT_EQ (a.reverb, b.reverb) << i;
        EXPECT_NEAR (a.lowDb, b.lowDb, 1e-4f) << i;
        EXPECT_EQ (a.enabled, b.enabled) << i;
        EXPECT_EQ (a.mute, b.mute) << i;
        EXPECT_EQ (a.midiChannel, b.midiChannel) << i;
    }
}
