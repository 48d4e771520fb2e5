/*
 * Checks randomtimbre::make, which takes a captured preset, a pool of instrument choices and a
 * juce::Random, and returns a set-up named "Random". The first test runs 200 seeds and checks what
 * carries over from the captured preset (layer count, reverb, tremolo), what is reset (solo, pan),
 * and the ranges each layer's volume and cutoff are drawn from. The second test checks three
 * things: equal seeds give equal layers, an empty pool leaves every instrument name as captured,
 * and a pool of one is reused.
 */
#include "main_screen/RandomTimbre.h"

#include <gtest/gtest.h>

#include <set>

using namespace kzr;

namespace
{
// Each choice has its own path, preset index and name "Timbre i", so two enabled layers with the
// same name can only mean the same choice was drawn twice.
std::vector<InstrumentChoice> poolOf (int count)
{
    std::vector<InstrumentChoice> pool;

    for (int i = 0; i < count; ++i)
    {
        InstrumentChoice choice;
        choice.file.path = "/sons/timbre" + juce::String (i) + ".sf2";
        choice.presetIndex = i;
        choice.name = "Timbre " + juce::String (i);
        pool.push_back (choice);
    }

    return pool;
}

// Every field set here differs from a fresh layer, so the tests can tell a kept value (tremolo 12,
// layerCount 7, reverb 33) from a reset one (solo back to false). The "Antigo k" names show
// whether instruments were replaced.
Preset captured()
{
    Preset preset;
    preset.layerCount = 7;
    preset.reverb = 33.0f;

    for (int k = 0; k < 10; ++k)
    {
        preset.layers[(size_t) k].instrumentName = "Antigo " + juce::String (k);
        preset.layers[(size_t) k].solo = true;
        preset.layers[(size_t) k].tremolo = 12.0f;
    }

    return preset;
}
} // namespace

TEST (RandomTimbre, DrawsEveryLayerInsideItsRangesForManySeeds)
{
    for (juce::int64 seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);
        const auto preset = randomtimbre::make (captured(), poolOf (6), random);

        EXPECT_EQ (preset.name, "Random");
        EXPECT_EQ (preset.layerCount, 7);
        EXPECT_EQ (preset.reverb, 33.0f);

        const auto& first = preset.layers[0];
        EXPECT_TRUE (first.enabled);
        EXPECT_EQ (first.cutoffHz, 20000.0f);
        EXPECT_EQ (first.chorus, 0.0f);
        EXPECT_GE (first.comp, 16.5f);
        EXPECT_LE (first.comp, 23.5f);
        EXPECT_GE (first.volumeDb, -1.4f);
        EXPECT_LE (first.volumeDb, 0.0f);

        int enabled = 0;
        std::set<juce::String> names;

        for (int k = 0; k < 10; ++k)
        {
            const auto& layer = preset.layers[(size_t) k];
            enabled += layer.enabled;
            EXPECT_FALSE (layer.solo);
            EXPECT_EQ (layer.pan, 0.0f);
            EXPECT_EQ (layer.tremolo, 12.0f);

            if (k >= 1)
            {
                EXPECT_GE (layer.volumeDb, std::max (-18.0f, -7.4f - 2.0f * (float) k) - 1.0e-4f) << k;
                EXPECT_LE (layer.volumeDb, std::max (-18.0f, -4.6f - 2.0f * (float) k) + 1.0e-4f) << k;
                EXPECT_GE (layer.cutoffHz, 1500.0f - 0.01f);
                EXPECT_LE (layer.cutoffHz, 20000.0f + 0.01f);
            }

            if (k >= 7)
            {
                EXPECT_EQ (layer.volumeDb, -18.0f);
            }

            if (layer.enabled)
                names.insert (layer.instrumentName);
        }

        // Layer 0 is always enabled, and between one and three more layers join it.
        EXPECT_GE (enabled, 2);
        EXPECT_LE (enabled, 4);
        // With six choices and at most four enabled layers, the pool never runs out, so every
        // enabled name must be different.
        EXPECT_EQ ((int) names.size(), enabled) << "no instrument repeats while the pool lasts";
    }
}

TEST (RandomTimbre, SameGeneratorSameSetUpAndAnEmptyPoolKeepsTheInstruments)
{
    juce::Random a (7), b (7);
    const auto first = randomtimbre::make (captured(), poolOf (3), a);
    const auto second = randomtimbre::make (captured(), poolOf (3), b);

    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (first.layers[(size_t) k], second.layers[(size_t) k]);

    juce::Random random (11);
    const auto kept = randomtimbre::make (captured(), {}, random);

    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (kept.layers[(size_t) k].instrumentName, "Antigo " + juce::String (k));

    // One instrument for up to four layers: the pool is reused.
    juce::Random again (3);
    // With a single choice, layer 1 still gets "Timbre 0" instead of keeping "Antigo 1".
    const auto reused = randomtimbre::make (captured(), poolOf (1), again);
    EXPECT_EQ (reused.layers[1].instrumentName, "Timbre 0");
}
