// The quit's wait for the output's fade: only while something sounds, and
// never longer than its bound, even when no device renders any more.
#include "shell/QuitFade.h"
#include "engine/AudioEngine.h"
#include "support/TestInstruments.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kzr;

namespace
{
constexpr double rate = 48000.0;
constexpr int slice = 256;

struct SoundingEngine
{
    SoundingEngine()
    {
        engine.prepare (rate, slice);
        engine.setLayerInstrument (0, test::loopedSineInstrument (220.0, rate, (int) rate));
        engine.noteOn (60, 127, 1);
        render();
        render();
    }

    void render()
    {
        const int count = engine.collectEvents ({});
        engine.processSlice (output, 0, slice, engine.events.blockEvents.data(), count);
    }

    AudioEngine engine;
    juce::AudioBuffer<float> output{2, slice};
};
} // namespace

TEST (QuitFadeWait, NothingSoundingIsNotFaded)
{
    AudioEngine engine;
    engine.prepare (rate, slice);
    quitfade::fadeOut (engine);

    // No fade was asked for: a note played now is heard.
    engine.setLayerInstrument (0, test::loopedSineInstrument (220.0, rate, (int) rate));
    engine.noteOn (60, 127, 1);
    juce::AudioBuffer<float> output (2, slice);
    for (int i = 0; i < 4; ++i)
    {
        const int count = engine.collectEvents ({});
        engine.processSlice (output, 0, slice, engine.events.blockEvents.data(), count);
    }
    EXPECT_TRUE (engine.isSounding());
}

TEST (QuitFadeWait, WaitsForTheRenderedSilence)
{
    SoundingEngine sounding;
    ASSERT_TRUE (sounding.engine.isSounding());

    // A device thread that renders a slice every millisecond.
    std::atomic<bool> stop{false};
    std::thread device (
        [&]
        {
            while (!stop.load())
            {
                sounding.render();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    quitfade::fadeOut (sounding.engine);
    const bool soundingAfter = sounding.engine.isSounding();
    stop.store (true);
    device.join();

    EXPECT_FALSE (soundingAfter) << "the wait ended before the output was silent";
    EXPECT_EQ (sounding.output.getMagnitude (0, slice), 0.0f);
}

TEST (QuitFadeWait, ADeviceThatStoppedRenderingDoesNotHoldTheQuit)
{
    SoundingEngine sounding;
    ASSERT_TRUE (sounding.engine.isSounding());

    // Nothing renders: the wait ends at its bound (the test would hang otherwise).
    quitfade::fadeOut (sounding.engine);
    EXPECT_TRUE (sounding.engine.isSounding());
}
