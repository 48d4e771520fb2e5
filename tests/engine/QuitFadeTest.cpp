// The output's fade at quit: from whatever sounds to exact silence, no faster
// than the master level's own ramp, on the audio thread without allocating.
#include "EngineRig.h"

#include <gtest/gtest.h>

using namespace kzr;
using test::EngineRig;

namespace
{
// Largest difference between neighbouring samples in [from, to).
float largestStep (const std::vector<float>& samples, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
    return largest;
}

struct FadeCase
{
    const char* name;
    bool limiter;
    float reverb; // master reverb return, percent
};
} // namespace

TEST (QuitFade, EndsAtSilenceWithoutAStepLargerThanTheFadesOwn)
{
    const FadeCase cases[] = {
        {"held note, limiter on", true, 0.0f},
        {"held note, limiter off", false, 0.0f},
        {"held note with a reverb tail", true, 60.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        auto& engine = rig.engine;
        engine.masterParameters.limiter = c.limiter;
        engine.masterParameters.reverb = c.reverb;
        engine.layerParameters[0].reverb = c.reverb;
        // A tone whose own steps are small next to its level: a cut shows.
        engine.setLayerInstrument (0, test::heldTone (220.0, 2.0f, 0.5f));
        engine.noteOn (60, 127, 1);
        rig.renderBlock();

        std::vector<float> before, after;
        rig.renderFor (0.3, &before);
        ASSERT_GT (*std::max_element (before.begin(), before.end()), 0.1f);
        ASSERT_TRUE (engine.isSounding());
        const float ownStep = largestStep (before, before.size() / 2, before.size());

        engine.fadeOutForQuit();
        rig.renderFor (0.2, &after);

        // The whole fade: the level's ramp, the limiter's look-ahead and one slice.
        const auto fadeSamples = (size_t) (limits::parameterRampSeconds * EngineRig::rate) +
                                 (size_t) engine.master.getLimiterLookahead() + EngineRig::slice;
        size_t lastSound = 0;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != 0.0f)
                lastSound = i + 1;

        EXPECT_GT (lastSound, (size_t) 0) << "the sound stopped at once instead of fading";
        EXPECT_LE (lastSound, fadeSamples) << "still sounding " << lastSound << " samples after the fade began";
        // The tone's own step, and the ramp's own: the level falls by its
        // whole value over the ramp.
        const float peak = *std::max_element (before.begin(), before.end());
        const float rampStep = peak / (float) (limits::parameterRampSeconds * EngineRig::rate);
        EXPECT_LE (largestStep (after, 0, after.size()), ownStep + rampStep)
            << "the fade stepped further than the tone and the ramp (" << ownStep << " + " << rampStep << ")";
        // Into silence from next to nothing: the last sample before it.
        if (lastSound > 0)
        {
            EXPECT_LT (std::abs (after[lastSound - 1]), 0.01f * peak);
        }
        EXPECT_FALSE (engine.isSounding());

        // Notes played after the fade stay silent until the device restarts.
        engine.noteOn (64, 127, 1);
        rig.renderBlock();
        rig.renderFor (0.05);
        EXPECT_EQ (rig.output.getMagnitude (0, EngineRig::slice), 0.0f);
        EXPECT_EQ (rig.allocations, 0);

        engine.prepare (EngineRig::rate, EngineRig::slice);
        engine.noteOn (67, 127, 1);
        rig.renderBlock();
        rig.renderFor (0.05);
        EXPECT_GT (rig.output.getMagnitude (0, EngineRig::slice), 0.1f) << "a restarted device plays again";
    }
}

// Nothing sounding: nothing to fade, the quit does not wait for it.
TEST (QuitFade, SilenceIsNotSounding)
{
    EngineRig rig;
    rig.renderFor (0.1);
    EXPECT_FALSE (rig.engine.isSounding());

    AudioEngine unprepared;
    EXPECT_FALSE (unprepared.isSounding());
}
