/*
 * Checks that a device restart, which calls releaseResources and then prepareToPlay on the
 * PlayerProcessor, brings back the pad of the current key. The pad is played directly through
 * `engine.padPlayer`. `dryProcessor` sets the limiter, reverb, delay, chorus and pad volume to 0,
 * so output peaks come from the pad alone. `renderPeak` calls processBlock at 48 kHz in blocks of
 * 512 and keeps the largest magnitude of channel 0.
 */
#include "engine/PlayerProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kzr;

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int blockSize = 512;

// Two seconds of a stereo sine at the device's rate.
PadFilePtr sinePad()
{
    auto pad = std::make_shared<PadFile>();
    pad->name = "pad";
    pad->sampleRate = deviceRate;
    // 96000 frames is two seconds at the 48 kHz device rate.
    const int frames = 96000;
    pad->sample.allocate (SampleData::Format::int16, 2, frames);

    for (int i = 0; i < frames; ++i)
    {
        // A period of 109 samples at 48 kHz is about 440 Hz, and 12000 is about 0.37 of int16 full
        // scale.
        const auto value = (std::int16_t) std::lround (12000.0 * std::sin (2.0 * M_PI * i / 109.0));
        pad->sample.int16Data[(size_t) i] = value;
        // Channel 1 starts at index `frames`, so each channel's samples are stored one after the
        // other in `int16Data`.
        pad->sample.int16Data[(size_t) (frames + i)] = value;
    }

    return pad;
}

// Peak of the output over the given time, rendered block by block.
float renderPeak (PlayerProcessor& processor, double seconds)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    // The number of blocks is rounded up. For example, 0.1 s is 4800 samples, which takes ten
    // blocks, or 5120 samples.
    for (int done = 0; done < (int) (seconds * deviceRate); done += blockSize)
    {
        processor.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, blockSize));
    }

    return peak;
}

std::unique_ptr<PlayerProcessor> dryProcessor()
{
    auto p = std::make_unique<PlayerProcessor>();

    // Each parameter is set through convertTo0to1, so 0 is given in the parameter's own units
    // rather than as a normalised value.
    for (auto* parameter :
         std::initializer_list<juce::RangedAudioParameter*>{p->parameters.master_limiter, p->parameters.master_reverb,
                                                            p->parameters.master_delay, p->parameters.master_chorus})
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.0f));

    p->parameters.pads_volume->setValueNotifyingHost (p->parameters.pads_volume->convertTo0to1 (0.0f));
    return p;
}
} // namespace

// A device restart (the device host stops and starts the processor) keeps the
// pad of the current key: it comes back over the usual two-second fade. Pads
// that were switched off stay silent.
TEST (PadRestart, CurrentPadFadesInAgainAfterADeviceRestart)
{
    for (const bool padsOn : {true, false})
    {
        SCOPED_TRACE (padsOn ? "pads on" : "pads off");
        auto processor = dryProcessor();
        processor->prepareToPlay (deviceRate, blockSize);
        auto pad = sinePad();
        processor->engine.padPlayer.play (pad, 4);
        const auto steady = renderPeak (*processor, 3.0);
        ASSERT_GT (steady, 0.2f);

        if (!padsOn)
        {
            processor->engine.padPlayer.play (nullptr, -1);
            // 2.5 s is longer than the fade-out, so the pads are silent before the restart.
            renderPeak (*processor, 2.5);
        }

        const auto keyBefore = processor->engine.padPlayer.currentKey.load();
        processor->releaseResources();
        processor->prepareToPlay (deviceRate, blockSize);

        EXPECT_EQ (processor->engine.padPlayer.currentKey.load(), keyBefore);
        // The first 0.1 s after the restart must still be near silence, which shows the pad fades
        // in again rather than starting at full level.
        const auto start = renderPeak (*processor, 0.1);
        renderPeak (*processor, 2.0);
        const auto after = renderPeak (*processor, 1.0);

        if (padsOn)
        {
            EXPECT_EQ (keyBefore, 4);
            EXPECT_LT (start, steady * 0.1f); // faded in, not switched on
            EXPECT_GT (after, steady * 0.9f);
            EXPECT_EQ (processor->engine.padPlayer.activeVoices(), 1);
        }
        else
        {
            EXPECT_EQ (keyBefore, -1);
            EXPECT_EQ (start, 0.0f);
            EXPECT_EQ (after, 0.0f);
            EXPECT_EQ (processor->engine.padPlayer.activeVoices(), 0);
        }

        processor->releaseResources();
    }
}
