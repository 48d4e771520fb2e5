// Prints how fast one layer renders many sounding voices: the real-time factor
// (seconds of audio per second of processing) for a few voice mixes.
#include "engine/LayerEngine.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace
{
// Every run is prepared and timed at 48 kHz in blocks of 512 frames.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Builds a sine sample at 44100 Hz with 441 cycles per second, so one period is exactly 100
// frames. The int16 form peaks at 12000 and the float form at 0.4.
kzr::SampleData sine (bool int16, int channels, int frames)
{
    kzr::SampleData sample;
    sample.format = int16 ? kzr::SampleData::Format::int16 : kzr::SampleData::Format::float32;
    sample.channels = channels;
    sample.frames = frames;
    sample.sampleRate = 44100.0;
    const auto total = (size_t) frames * (size_t) channels;
    if (int16)
        sample.int16Data.resize (total);
    else
        sample.floatData.resize (total);
    for (size_t i = 0; i < total; ++i)
    {
        // The phase restarts every `frames` values, so for two channels the second run of `frames`
        // values repeats the first.
        const double value = std::sin (2.0 * 3.14159265358979 * 441.0 * (double) (i % (size_t) frames) / 44100.0);
        if (int16)
            sample.int16Data[i] = (std::int16_t) std::lround (value * 12000.0);
        else
            sample.floatData[i] = (float) (value * 0.4);
    }
    return sample;
}

std::shared_ptr<const kzr::Instrument> instrument (bool int16, int channels, float cutoffHz)
{
    auto built = std::make_shared<kzr::Instrument>();
    built->samples.push_back (sine (int16, channels, 44100));
    kzr::Region region;
    // Loop points 100 and 44000 are 43900 frames apart, which is 439 whole periods, so the loop
    // joins in phase.
    region.loopMode = kzr::Region::LoopMode::continuous;
    region.loopStart = 100;
    region.loopEnd = 44000;
    region.cutoffHz = cutoffHz;
    region.ampEnv.release = 0.3f;
    built->regions.push_back (region);
    return built;
}

void run (const char* name, bool int16, int channels, float cutoffHz, int voices)
{
    const auto played = instrument (int16, channels, cutoffHz);
    kzr::LayerParameters parameters;
    kzr::LayerEngine layer (0, parameters);
    layer.publishedInstrument.store (played.get());
    layer.prepare (rate, blockSize);

    juce::AudioBuffer<float> output (2, blockSize), reverb (2, blockSize), delay (2, blockSize), chorus (2, blockSize);
    // The array holds 160 events, so `voices` must not exceed 160. The runs in main use at most
    // 158.
    kzr::TimedMidiEvent notes[160];
    for (int v = 0; v < voices; ++v)
    {
        // Each channel takes 32 notes, 48 to 79. For 128 voices that means channels 1 to 4; for
        // 158 it means channels 1 to 5.
        notes[v].event.data1 =
            (std::uint8_t) (48 + v % 32); // within ±1 octave of the root, as multi-sampled instruments play
        notes[v].event.data2 = 100;
        notes[v].event.channel = (std::uint8_t) (1 + v / 32);
    }
    // This is the only block that carries note events. It starts the voices before timing begins,
    // so the timed loop measures rendering alone.
    layer.process (output, reverb, delay, chorus, false, notes, voices, blockSize);

    // Ten seconds of audio: 48000 × 10 / 512 = 937.5, truncated to 937 blocks, which is 9.995 s.
    const int blocks = (int) (10.0 * rate / blockSize);
    // Processor time of this thread, so that other work on the machine counts less.
    const auto begin = std::clock();
    for (int b = 0; b < blocks; ++b)
        layer.process (output, reverb, delay, chorus, false, nullptr, 0, blockSize);
    const double seconds = (double) (std::clock() - begin) / CLOCKS_PER_SEC;
    const double audioSeconds = blocks * blockSize / rate;

    // The real-time factor is audio seconds divided by processor seconds. The per-voice cost
    // spreads processor time over every frame of every requested voice.
    std::printf ("%-34s voices %3d  active %3d  real-time factor %8.1f  ns per voice-sample %6.2f\n", name, voices,
                 layer.activeVoices.load(), audioSeconds / seconds, seconds * 1e9 / (audioSeconds * rate * voices));
}
} // namespace

int main()
{
    // Denormal flushing stays on for every run, so decaying tails do not slow the timing.
    juce::ScopedNoDenormals noDenormals;
    run ("int16 mono, no filter", true, 1, 20000.0f, 128);
    run ("int16 stereo, no filter", true, 2, 20000.0f, 128);
    run ("float mono, no filter", false, 1, 20000.0f, 128);
    run ("int16 mono, low-pass", true, 1, 2000.0f, 128);
    run ("int16 stereo, low-pass", true, 2, 2000.0f, 128);
    run ("int16 stereo, low-pass, 158 voices", true, 2, 2000.0f, 158);
    return 0;
}
