#pragma once

#include "engine/AudioEngine.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"
#include "support/TestInstruments.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace kzr::test
{
// A prepared engine rendering fixed slices into a device buffer. Every render
// counts the allocations the rendering thread makes.
struct EngineRig
{
    static constexpr double rate = 48000.0;
    static constexpr int slice = 512;

    explicit EngineRig (int outputChannels = 2)
        : output (outputChannels, slice)
    {
        engine.prepare (rate, slice);
    }

    // One slice with the given events (offsets within the slice).
    void render (const std::vector<TimedMidiEvent>& events = {})
    {
        AllocationScope scope (true);
        engine.processSlice (output, 0, slice, events.data(), (int) events.size());
        allocations += scope.count();
    }

    // One slice through the event collection: the ring, then `midi`.
    void renderBlock (const juce::MidiBuffer& midi = {})
    {
        AllocationScope scope (true);
        const int count = engine.collectEvents (midi);
        engine.processSlice (output, 0, slice, engine.events.blockEvents.data(), count);
        allocations += scope.count();
    }

    // Renders whole slices for about `seconds`, appending channel `channel`.
    void renderFor (double seconds, std::vector<float>* capture = nullptr, int channel = 0)
    {
        const int slices = (int) std::ceil (seconds * rate / slice);
        for (int i = 0; i < slices; ++i)
        {
            render();
            if (capture != nullptr)
                capture->insert (capture->end(), output.getReadPointer (channel),
                                 output.getReadPointer (channel) + slice);
        }
    }

    AudioEngine engine;
    juce::AudioBuffer<float> output;
    std::int64_t allocations = 0;
};

// A sine looped over whole periods at the rig's rate: sounds while held, then
// fades over `releaseSeconds`.
inline std::shared_ptr<const Instrument> heldTone (double frequency, float releaseSeconds = 0.05f,
                                                   float amplitude = 0.5f)
{
    const int frames = (int) EngineRig::rate;
    const double period = EngineRig::rate / frequency;
    const auto periods = (std::int64_t) std::floor ((frames - 2 * period) / period);
    auto region = plainRegion();
    withLoop (region, (std::int64_t) std::lround (period),
              (std::int64_t) std::lround (period * (double) (1 + periods)));
    region.ampEnv.release = releaseSeconds;
    return makeInstrument ({sineSample (frequency, EngineRig::rate, frames, SampleData::Format::float32, 1, amplitude)},
                           {region});
}

inline TimedMidiEvent midiEvent (MidiEvent::Type type, int data1, int data2, int channel = 1, bool anyChannel = false,
                                 bool auditionOnly = false)
{
    TimedMidiEvent timed;
    timed.event.type = type;
    timed.event.data1 = (std::uint8_t) data1;
    timed.event.data2 = (std::uint8_t) data2;
    timed.event.channel = (std::uint8_t) channel;
    timed.event.anyChannel = anyChannel;
    timed.event.auditionOnly = auditionOnly;
    return timed;
}

// From the on-screen keyboard: every layer hears it.
inline TimedMidiEvent keyDown (int note)
{
    return midiEvent (MidiEvent::Type::noteOn, note, 100, 1, true);
}
inline TimedMidiEvent keyUp (int note)
{
    return midiEvent (MidiEvent::Type::noteOff, note, 0, 1, true);
}
inline TimedMidiEvent auditionKey (int note, bool down)
{
    return midiEvent (down ? MidiEvent::Type::noteOn : MidiEvent::Type::noteOff, note, down ? 96 : 0, 1, true, true);
}
inline TimedMidiEvent pedal (bool down)
{
    return midiEvent (MidiEvent::Type::controller, 64, down ? 127 : 0, 1, true);
}
inline TimedMidiEvent allNotesOff()
{
    return midiEvent (MidiEvent::Type::allNotesOff, 0, 0, 1, true);
}

// Amplitude of one frequency in `samples`; a whole number of its periods in
// the window keeps the other tones out.
inline double toneAmplitude (const float* samples, int count, double frequency, double sampleRate)
{
    return 2.0 * std::sqrt (std::max (measure::powerAt (samples, count, frequency, sampleRate), 0.0)) / count;
}
} // namespace kzr::test
