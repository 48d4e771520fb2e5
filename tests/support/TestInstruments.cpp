/*
 * Builds in-memory instruments for engine tests from generated samples, with no files read.
 * sineSample and constantSample produce the SampleData, and plainRegion gives a region with a flat
 * envelope. withLoop edits a region in place and returns it so it can be chained. makeInstrument
 * moves both lists into a shared Instrument.
 */
#include "support/TestInstruments.h"

#include <cmath>

namespace kzr::test
{
SampleData sineSample (double frequency, double sampleRate, int frames, SampleData::Format format, int channels,
                       float amplitude, bool invertSecondChannel)
{
    SampleData sample;
    sample.name = "sine";
    sample.format = format;
    sample.channels = channels;
    sample.frames = frames;
    sample.sampleRate = sampleRate;

    // Samples are stored channel after channel, not interleaved; only the buffer for the chosen
    // format is sized, and the other stays empty.
    const auto total = (size_t) frames * (size_t) channels;
    if (format == SampleData::Format::int16)
        sample.int16Data.resize (total);
    else
        sample.floatData.resize (total);

    for (int c = 0; c < channels; ++c)
    {
        const double sign = (invertSecondChannel && c == 1) ? -1.0 : 1.0;
        for (int i = 0; i < frames; ++i)
        {
            // For int16 the amplitude is in raw sample units, so a full-scale sine needs 32767;
            // each value is rounded to the nearest integer.
            const double value =
                sign * amplitude * std::sin (2.0 * 3.14159265358979323846 * frequency * i / sampleRate);
            const auto index = (size_t) c * (size_t) frames + (size_t) i;
            if (format == SampleData::Format::int16)
                sample.int16Data[index] = (std::int16_t) std::lround (value);
            else
                sample.floatData[index] = (float) value;
        }
    }
    return sample;
}

SampleData constantSample (int frames, float value, int clickAt, double sampleRate)
{
    SampleData sample;
    sample.name = "constant";
    sample.format = SampleData::Format::float32;
    sample.channels = 1;
    sample.frames = frames;
    sample.sampleRate = sampleRate;
    sample.floatData.assign ((size_t) frames, value);
    // A clickAt outside 0..frames-1 leaves every frame at value.
    if (clickAt >= 0 && clickAt < frames)
        sample.floatData[(size_t) clickAt] = 1.0f;
    return sample;
}

Region plainRegion (int sampleIndex)
{
    Region region;
    region.sampleIndex = sampleIndex;
    region.rootKey = 60;
    region.ampVeltrackPercent = 0.0f;
    // Amplitude and filter envelopes are the same gate, and zero velocity tracking keeps the level
    // the same for every velocity.
    region.ampEnv = RegionEnvelope{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.05f, 0, 0.0f, 0.0f};
    region.filterEnv = RegionEnvelope{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.05f, 0, 0.0f, 0.0f};
    return region;
}

Region& withLoop (Region& region, std::int64_t loopStart, std::int64_t loopEnd, Region::LoopMode mode)
{
    region.loopStart = loopStart;
    region.loopEnd = loopEnd;
    region.loopMode = mode;
    return region;
}

std::shared_ptr<const Instrument> makeInstrument (std::vector<SampleData> samples, std::vector<Region> regions)
{
    auto instrument = std::make_shared<Instrument>();
    instrument->name = "test";
    instrument->samples = std::move (samples);
    instrument->regions = std::move (regions);
    return instrument;
}

std::shared_ptr<const Instrument> sineInstrument (double frequency, double sampleRate, int frames)
{
    return makeInstrument ({sineSample (frequency, sampleRate, frames)}, {plainRegion()});
}

std::shared_ptr<const Instrument> loopedSineInstrument (double frequency, double sampleRate, int frames)
{
    // The loop starts one period in and spans the whole periods that fit while leaving at least a
    // period after it: for 440 Hz at 44100 Hz and 48000 frames, the period is about 100.23 and
    // periods is floor(476.9) = 476, so the loop runs from frame 100 to lround(100.23 * 477) =
    // 47808.
    const auto period = sampleRate / frequency;
    const auto periods = (std::int64_t) std::floor ((frames - 2 * period) / period);
    auto region = plainRegion();
    withLoop (region, (std::int64_t) std::lround (period), (std::int64_t) std::lround (period * (1 + periods)));
    return makeInstrument ({sineSample (frequency, sampleRate, frames)}, {region});
}
} // namespace kzr::test
