/*
 * Draws a random set-up in one pass over the captured layers. That pass decides which layers are
 * enabled, deals instruments from the pool without repeats, and draws each mix and effect value
 * around a centre. Every draw comes from the one generator passed in, in a fixed order per layer,
 * so the same inputs and generator state always give the same preset.
 */
#include "main_screen/RandomTimbre.h"

#include <algorithm>
#include <cmath>

namespace kzr::randomtimbre
{
namespace
{
    constexpr float spread = 0.35f;
    // Caps the draw just under 1 so that signedDraw stays below +1.
    constexpr float drawCeiling = 0.9999999f;

    float chance (juce::Random& random)
    {
        return std::min (random.nextFloat(), drawCeiling);
    }

    float signedDraw (juce::Random& random)
    {
        return 2.0f * chance (random) - 1.0f;
    }

    // The spread is applied to the logarithm, so the swing is a ratio. For example, centre 8000
    // with scale 1.2 gives exp(±0.42), about 5260 to 11950 Hz, and the result is clamped to
    // low..high before exp.
    float logSpread (juce::Random& random, float centre, float scale, float low, float high)
    {
        return std::exp (
            juce::jlimit (std::log (low), std::log (high), std::log (centre) + scale * signedDraw (random) * spread));
    }
} // namespace

Preset make (Preset preset, const std::vector<InstrumentChoice>& pool, juce::Random& random)
{
    std::vector<int> unused;
    // Holds the pool indices not yet dealt. It refills once emptied, so an instrument repeats only
    // after every one has been used.
    const auto refill = [&]
    {
        unused.clear();
        for (int i = 0; i < (int) pool.size(); ++i)
            unused.push_back (i);
    };
    refill();

    // nextInt(3) gives 0..2, so 2 to 4 layers play.
    const int count = 2 + random.nextInt (3);
    const auto K = spread;

    for (int k = 0; k < (int) preset.layers.size(); ++k)
    {
        auto& layer = preset.layers[(size_t) k];
        layer.solo = false;
        layer.mute = false;
        // Layers past count are disabled and keep their instrument, but their values are still
        // drawn, which keeps the order of draws fixed.
        layer.enabled = k < count;

        if (!pool.empty() && k < count)
        {
            if (unused.empty())
                refill();

            // The pick is removed from unused: with a pool of 3 and 4 layers, the fourth layer
            // draws again from all 3.
            const auto at = random.nextInt ((int) unused.size());
            const auto& choice = pool[(size_t) unused[(size_t) at]];
            unused.erase (unused.begin() + at);
            layer.file = choice.file;
            layer.presetIndex = choice.presetIndex;
            layer.bank = choice.bank;
            layer.program = choice.program;
            layer.instrumentName = choice.name;
        }

        // Layer 0 leads at 0 dB and later layers sit lower: k=1 centres on -8 dB and k=3 on -12,
        // each ±1.4 dB.
        const float base = k == 0 ? 0.0f : -6.0f - 2.0f * (float) k;
        layer.volumeDb = juce::jlimit (-18.0f, 0.0f, base + 4.0f * signedDraw (random) * K);
        layer.pan = 0.0f;
        layer.cutoffHz = k == 0 ? 20000.0f : logSpread (random, 8000.0f, 1.2f, 1500.0f, 20000.0f);
        layer.reverb = juce::jlimit (0.0f, 60.0f, 25.0f + 20.0f * signedDraw (random) * K);
        layer.delay =
            chance (random) < 0.1225f ? juce::jlimit (0.0f, 40.0f, 15.0f + 12.0f * signedDraw (random) * K) : 0.0f;
        // Centred on 0.4 s; exp(±0.35) gives about 0.28 to 0.57 s.
        layer.releaseSec = logSpread (random, 0.4f, 1.0f, 0.1f, 2.5f);
        layer.tune = 0.0f;

        if (k == 0)
        {
            layer.chorus = 0.0f;
            layer.comp = juce::jlimit (0.0f, 40.0f, 20.0f + 10.0f * signedDraw (random) * K);
            layer.lowDb = 0.0f;
            layer.midDb = K * juce::jlimit (-4.0f, 3.0f, 1.5f * signedDraw (random) * K);
            layer.highDb = K * juce::jlimit (0.0f, 3.0f, 1.0f + signedDraw (random) * K);
        }
        else
        {
            layer.chorus =
                chance (random) < 0.14f ? juce::jlimit (10.0f, 60.0f, 30.0f + 15.0f * signedDraw (random) * K) : 0.0f;
            layer.comp = 0.0f;
            layer.lowDb = K * juce::jlimit (-6.0f, 2.0f, 2.0f * signedDraw (random) * K - 2.0f);
            layer.midDb = K * juce::jlimit (-4.0f, 3.0f, 1.5f * signedDraw (random) * K);
            layer.highDb = K * juce::jlimit (-6.0f, 2.0f, 2.0f * signedDraw (random) * K - 1.0f);
        }
    }

    preset.name = "Random";
    preset.description = {};
    return preset;
}
} // namespace kzr::randomtimbre
