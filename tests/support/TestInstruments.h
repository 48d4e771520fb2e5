#pragma once

#include "instruments/Instrument.h"

#include <memory>
#include <vector>

// Instruments built in memory for engine tests: generated samples, no files.
namespace kzr::test
{
// A sine of `frequency` Hz, the same on every channel (channel 1 inverted when
// `invertSecondChannel`), peak `amplitude` (full scale for int16 is 32767).
SampleData sineSample (double frequency, double sampleRate, int frames,
                       SampleData::Format format = SampleData::Format::float32, int channels = 1,
                       float amplitude = 0.5f, bool invertSecondChannel = false);

// Every frame holds `value`, except a single frame of 1.0 at `clickAt` (when >= 0).
SampleData constantSample (int frames, float value, int clickAt = -1, double sampleRate = 48000.0);

// A region over every key and velocity that plays sample `sampleIndex` at root
// key 60 with a plain gate envelope (no attack, full sustain, short release)
// and no velocity tracking.
Region plainRegion (int sampleIndex = 0);

// Sets a continuous loop on the region.
Region& withLoop (Region& region, std::int64_t loopStart, std::int64_t loopEnd,
                  Region::LoopMode mode = Region::LoopMode::continuous);

std::shared_ptr<const Instrument> makeInstrument (std::vector<SampleData> samples, std::vector<Region> regions);

// One sine sample played by one plain region.
std::shared_ptr<const Instrument> sineInstrument (double frequency, double sampleRate, int frames);

// A sine that loops over whole periods: plays on for as long as a key is held.
std::shared_ptr<const Instrument> loopedSineInstrument (double frequency, double sampleRate, int frames);
} // namespace kzr::test
