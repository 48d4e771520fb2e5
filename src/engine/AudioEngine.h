#pragma once

#include "engine/EventCollector.h"
#include "engine/LayerEngine.h"
#include "engine/LayerParameters.h"
#include "engine/Limits.h"
#include "engine/MasterParameters.h"
#include "engine/MasterProcessor.h"
#include "engine/MidiEvent.h"
#include "engine/PadPlayer.h"
#include "engine/RelaxedAtomic.h"
#include "engine/ReleasePool.h"
#include "instruments/Instrument.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kzr
{
// The sound engine: ten layers and the audition layer, the buses they feed,
// the master chain, the pads, the event input and the instrument hand-over.
// Built and destroyed on the message thread; prepare() and releaseResources()
// while no block is processed; processSlice() and collectEvents() on the audio
// thread, where nothing allocates, locks or drops an instrument.
class AudioEngine
{
public:
    // A replaced layer instrument waiting until no voice of its layer plays it.
    struct FadingInstrument
    {
        std::shared_ptr<const Instrument> instrument;
        std::int32_t layer = 0;
        std::uint32_t retiredMs = 0;
        // The layer's publication that replaced it: the audio thread must have
        // taken it (and marked the old voices) before the counts say anything.
        std::uint32_t epoch = 0;
    };

    // Moves replaced instruments on to the release pool once no voice plays
    // them, and cuts old voices that hang on. Message thread.
    class FadeCollector : private juce::Timer
    {
    public:
        explicit FadeCollector (AudioEngine& owner);
        ~FadeCollector() override;

        // One look at the fading list; the timer calls it with the current
        // millisecond counter.
        void collect (std::uint32_t nowMs);

        void stop() { stopTimer(); }

    private:
        void timerCallback() override;

        AudioEngine& engine;

        JUCE_DECLARE_NON_COPYABLE (FadeCollector)
    };

    AudioEngine();
    ~AudioEngine();

    // Message thread: publishes a layer's instrument (null empties the layer).
    // Notes already sounding finish on the instrument they started with.
    void setLayerInstrument (int layer, std::shared_ptr<const Instrument> instrument);
    // Message thread: the audition layer's instrument; null stops the audition.
    void setAuditionInstrument (std::shared_ptr<const Instrument> instrument);

    // Message thread: replaced instruments still kept, in the fading list or
    // the release pool, each once; their memory is still taken.
    std::vector<std::shared_ptr<const Instrument>> keptInstruments() const;

    // Message thread: the on-screen keyboard (see EventCollector).
    void noteOn (int note, int velocity, int channel) { events.noteOn (note, velocity, channel); }
    void noteOff (int note, int channel) { events.noteOff (note, channel); }

    // While no block is processed: sample rate and slice size (the device
    // block size clamped to 16..2048), buffers, layers, master, meters and
    // pads; waiting user-interface events are discarded.
    void prepare (double newSampleRate, int blockSize);
    // While no block is processed: every voice stops at once, no note counts
    // as held, the effect lines fall silent and the engine is no longer
    // prepared.
    void releaseResources();

    // Audio thread, once per block while prepared: fills events.blockEvents.
    int collectEvents (const juce::MidiBuffer& midi) { return events.collectEvents (midi); }

    // Audio thread: renders numSamples (at most sliceSize) into output from
    // startSample on. Event offsets are relative to the slice.
    void processSlice (juce::AudioBuffer<float>& output, int startSample, int numSamples, const TimedMidiEvent* sliceIn,
                       int numEvents);

    // Screens: true when a slice was clamped since this reader's last look.
    // Each reader keeps its own `seen`, so no reader takes a clip from another.
    bool clippedSince (std::uint32_t& seen) const noexcept;

    // Message thread, when the program quits: the output fades to silence
    // through the master level's ramp (about 20 ms) on the audio thread and
    // stays silent, so that stopping the device then cuts nothing audible.
    // The next prepare() lifts it.
    void fadeOutForQuit() noexcept { quitFade.store (true); }
    // Any thread: a device renders the engine and its last slice put out
    // something above silence.
    bool isSounding() const noexcept;

    bool isPrepared() const noexcept { return prepared.load(); }
    // Message thread: no device renders the engine, so no slice is under way
    // or can start before the caller is done; a replaced instrument may then
    // be freed at once.
    bool noSliceCanRun() const noexcept;
    // Set while a device renders the engine (from prepare to releaseResources);
    // the meters fall to silence while it is clear.
    const std::atomic<bool>& preparedFlag() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getSliceSize() const noexcept { return sliceSize; }

    std::array<LayerParameters, limits::layerCount> layerParameters;
    MasterParameters masterParameters;
    std::array<std::unique_ptr<LayerEngine>, limits::layerCount> layers;
    LayerParameters auditionParameters;
    std::unique_ptr<LayerEngine> auditionLayer;

    // Message thread only.
    std::array<std::shared_ptr<const Instrument>, limits::layerCount> instruments;
    std::shared_ptr<const Instrument> auditionInstrument;
    // Written on the message thread (release), read per slice (acquire).
    std::atomic<bool> auditionActive{false};

    MasterProcessor master{masterParameters};
    // Peak of the final output per side, read by the screens.
    std::array<RelaxedAtomic<float>, 2> masterLevel{};
    // Set when a slice had to be clamped; a screen may read and clear it.
    RelaxedAtomic<bool> clipped{false};
    // Clamped slices so far; readers compare it with what they saw last.
    RelaxedAtomic<std::uint32_t> clipCount{0};

    EventCollector events;

    ReleasePool releasePool;
    PadPlayer padPlayer{&releasePool};

    // Guarded by fadingLock; message thread only.
    std::vector<FadingInstrument> fadingInstruments;
    juce::CriticalSection fadingLock;
    FadeCollector fadeCollector{*this};

private:
    void renderLayer (int index, bool anySolo, bool auditionStarted, const TimedMidiEvent* sliceIn, int numEvents,
                      int numSamples);
    void renderDisabledLayer (int index, bool audible, const TimedMidiEvent* sliceIn, int numEvents, int numSamples);
    void renderAuditionLayer (bool now, bool before, const TimedMidiEvent* sliceIn, int numEvents, int numSamples);
    void mixLayer (bool audible, int numSamples);
    void guardClipping (int numSamples) noexcept;
    void updateMasterMeter (int numSamples) noexcept;
    void writeOutput (juce::AudioBuffer<float>& output, int startSample, int numSamples) const noexcept;

    static bool passesChannelFilter (const MidiEvent& event, int midiChannel) noexcept;

    std::atomic<bool> prepared{false};
    std::atomic<bool> quitFade{false};
    // Largest absolute output sample of the last slice.
    RelaxedAtomic<float> lastSlicePeak{0.0f};
    double sampleRate = 44100.0;
    int sliceSize = limits::maxSliceSize;
    bool auditionWasActive = false;
    float masterMeterDecay = 0.0f;
    int masterMeterSamples = -1; // the span masterMeterFall was taken for
    float masterMeterFall = 1.0f;

    juce::AudioBuffer<float> layerBuffer, dryBus, reverbBus, delayBus, chorusBus;

    std::array<TimedMidiEvent, limits::maxBlockEvents> layerEvents{};
    std::array<TimedMidiEvent, limits::maxBlockEvents> auditionEvents{};
    std::array<std::array<std::int8_t, limits::midiNotes>, limits::layerCount> layerTransposeMemory{};
    std::array<bool, limits::layerCount> layerWasEnabled{};

    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};
} // namespace kzr
