/*
 * Checks the parameter layout that a BareProcessor registers. The tests cover the total count and
 * the order of ids, layer by layer and then master, along with version hints, display names, range
 * skews and starts, default values, and the text shown for chosen values. The ids come from the
 * `ids` helpers, so the expected order is the loop over `numLayers` × `layerKeys` followed by
 * `masterIds`.
 */
#include "engine/Parameters.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
using BareProcessor = test::BareProcessor;

juce::String idOf (juce::AudioProcessorParameter* p)
{
    // Assumes each parameter derives from AudioProcessorParameterWithID; the cast result is used
    // without a null check.
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID();
}
} // namespace

TEST (Parameters, CountOrderAndIds)
{
    BareProcessor processor;
    const auto& all = processor.getParameters();

    // 233 is the full count, with the first id belonging to layer 1 and the last being `pads_on`.
    ASSERT_EQ (all.size(), 233);
    EXPECT_EQ (idOf (all.getFirst()), "layer1_volume");
    EXPECT_EQ (idOf (all.getLast()), "pads_on");
    // The layer index is zero-based and the id is one-based, so index 9 gives `layer10`.
    EXPECT_EQ (ids::layerParam (0, "volume"), "layer1_volume");
    EXPECT_EQ (ids::layerParam (9, "midich"), "layer10_midich");

    int index = 0;

    for (int layer = 0; layer < ids::numLayers; ++layer)
        for (auto* key : ids::layerKeys)
            EXPECT_EQ (idOf (all[index++]), ids::layerParam (layer, key));

    for (auto* id : ids::masterIds)
        EXPECT_EQ (idOf (all[index++]), id);

    // Every parameter must carry version hint 1.
    for (auto* p : all)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getVersionHint(), 1);

    EXPECT_EQ (processor.params.layers[9].midich->getName (100), "Layer 10 MIDI Channel");
    EXPECT_EQ (processor.params.layers[0].autopan->getName (100), "Layer 1 Auto-Pan");
    EXPECT_EQ (processor.params.layers[3].enabled->getName (100), "Layer 4 On");
}

TEST (Parameters, RangesAndDefaults)
{
    BareProcessor processor;
    const auto& p = processor.params;
    const auto& l = p.layers[4];

    // The midpoint of the normalised range maps to a value far below the middle of the real range,
    // so these ranges are skewed toward low values.
    EXPECT_NEAR (l.cutoff->convertFrom0to1 (0.5f), 632.46f, 0.01f);
    EXPECT_NEAR (l.release->convertFrom0to1 (0.5f), 0.3162f, 0.0001f);
    EXPECT_NEAR (p.master_delay_time->convertFrom0to1 (0.5f), 380.0f, 0.5f);
    EXPECT_NEAR (p.master_delay_tail->convertFrom0to1 (0.5f), 2500.0f, 5.0f);
    // The skews are compared to 1e-6, so any change to the range definitions shows up here.
    EXPECT_NEAR (p.master_delay_time->range.skew, 0.5648064613342285f, 1e-6f);
    EXPECT_NEAR (p.master_delay_tail->range.skew, 0.5244139432907104f, 1e-6f);
    EXPECT_FLOAT_EQ (l.volume->range.skew, 2.5f);
    EXPECT_FLOAT_EQ (l.autopan_rate->range.start, 0.05f);

    EXPECT_FLOAT_EQ (l.cutoff->get(), 20000.0f);
    EXPECT_FLOAT_EQ (l.release->get(), 0.01f);
    EXPECT_FLOAT_EQ (l.tremolo_rate->get(), 5.0f);
    EXPECT_TRUE (l.enabled->get());
    EXPECT_FLOAT_EQ (p.master_reverb->get(), 50.0f);
    EXPECT_FLOAT_EQ (p.master_chorus->get(), 100.0f);
    EXPECT_FLOAT_EQ (p.pads_volume->get(), -6.0f);
    EXPECT_TRUE (p.master_limiter->get());
    EXPECT_FALSE (p.pads_on->get());
    // Transpose and tune are integer ranges, read through getRange.
    EXPECT_EQ (p.transpose->getRange().getStart(), -12);
    EXPECT_EQ (l.tune->getRange().getEnd(), 24);
}

TEST (Parameters, ValueTexts)
{
    BareProcessor processor;
    const auto& p = processor.params;
    const auto& l = p.layers[0];

    struct Case
    {
        juce::RangedAudioParameter* parameter;
        float value;
        const char* text;
    };

    const Case cases[] = {
        { l.volume, -60.0f, "-inf dB" },     { l.volume, -59.99f, "-inf dB" },  { l.volume, -6.0f, "-6.0 dB" },
        { l.volume, 0.0f, "0.0 dB" },        { l.volume, 6.0f, "6.0 dB" },      { l.pan, 0.4f, "C" },
        { l.pan, -50.0f, "L50" },            { l.pan, 100.0f, "R100" },         { l.reverb, 49.0f, "49 %" },
        { l.reverb, 100.0f, "100 %" },       { l.cutoff, 999.9f, "999 Hz" },    { l.cutoff, 1000.0f, "1.00 kHz" },
        { l.cutoff, 20000.0f, "20.00 kHz" }, { l.release, 0.01f, "AUTO" },      { l.release, 0.0101f, "10 ms" },
        { l.release, 0.5f, "500 ms" },       { l.release, 1.0f, "1.00 s" },     { l.release, 10.0f, "10.00 s" },
        { l.autopan_rate, 0.05f, "0.05 Hz" }, { l.vibe_rate, 1.0f, "1.0 Hz" },  { l.tremolo_rate, 12.0f, "12.0 Hz" },
        { l.midich, 0.0f, "Todos" },          { l.midich, 16.0f, "16" },        { l.tune, -3.0f, "-3" },
        { l.low, -2.5f, "-2.5" },             { p.master_delay_time, 380.0f, "380 ms" },
        { p.master_delay_tail, 2500.0f, "2.5 s" }, { p.master_delay_tail, 500.0f, "0.5 s" },
        { p.pads_volume, -6.0f, "-6.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.parameter->getText (c.parameter->convertTo0to1 (c.value), 100), c.text)
            << c.parameter->getParameterID() << " " << c.value;

    // Pan text of values the range's step would round away.
    EXPECT_EQ (panText (-0.5f, 0), "L0");
    // 49.9 shows as 49, so the percent text truncates rather than rounds.
    EXPECT_EQ (pctText (49.9f, 0), "49 %");
    EXPECT_EQ (delayTimeText (380.5f, 0), "380 ms"); // halves to the even neighbour
}
