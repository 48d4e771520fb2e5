#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
namespace
{
    bool isPlayable (const std::shared_ptr<const Instrument>& instrument)
    {
        return instrument != nullptr && !instrument->isEmpty();
    }

    // Largest absolute sample of a channel over the slice; 0 for a clear buffer.
    float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
    {
        return buffer.getMagnitude (channel, 0, numSamples);
    }
} // namespace

AudioEngine::AudioEngine()
{
    for (int i = 0; i < limits::layerCount; ++i)
        layers[(size_t) i] = std::make_unique<LayerEngine> (i, layerParameters[(size_t) i]);

    auditionParameters.volumeDb = limits::auditionVolumeDb;
    auditionLayer = std::make_unique<LayerEngine> (limits::auditionLayerIndex, auditionParameters);
}

AudioEngine::~AudioEngine()
{
    // The device no longer calls the engine here, so everything goes directly,
    // in an order where nothing is released while something could still read it.
    for (auto* buffer : {&layerBuffer, &dryBus, &reverbBus, &delayBus, &chorusBus})
        buffer->setSize (0, 0);

    fadeCollector.stop();
    {
        const juce::ScopedLock sl (fadingLock);
        while (!fadingInstruments.empty())
            fadingInstruments.pop_back();
    }

    releasePool.releaseAll();
    padPlayer.releaseAll();

    for (int i = limits::layerCount - 1; i >= 0; --i)
        instruments[(size_t) i].reset();

    auditionInstrument.reset();
    auditionLayer.reset();

    for (int i = limits::layerCount - 1; i >= 0; --i)
        layers[(size_t) i].reset();
}

//==============================================================================
void AudioEngine::setLayerInstrument (int layer, std::shared_ptr<const Instrument> instrument)
{
    jassert (layer >= 0 && layer < limits::layerCount);
    if (layer < 0 || layer >= limits::layerCount)
        return;

    auto& slot = instruments[(size_t) layer];
    const Instrument* toPublish = isPlayable (instrument) ? instrument.get() : nullptr;

    std::shared_ptr<const Instrument> old;
    {
        // The fading list learns the old instrument under the number of the
        // publication that replaces it, before the collector can look at it.
        const juce::ScopedLock sl (fadingLock);
        old = std::move (slot);
        slot = std::move (instrument);
        const std::uint32_t epoch = layers[(size_t) layer]->publish (toPublish);

        if (old == slot)
            old.reset();
        else if (old != nullptr && !noSliceCanRun())
            fadingInstruments.push_back ({std::move (old), layer, juce::Time::getMillisecondCounter(), epoch});
    }

    // With no device rendering, no voice plays the old instrument and the
    // next slice reads the new publication: it goes now (unless others hold it).
    old.reset();
}

bool AudioEngine::noSliceCanRun() const noexcept
{
    // `prepared` is cleared at the end of releaseResources(), after every
    // voice was stopped and every layer took its publication, and set at the
    // end of prepare(). The device's player calls both under its callback
    // lock, so no slice is under way while it reads false; and prepare()
    // runs on the thread that starts the device, the message thread, as the
    // hand-over does: no slice starts before a hand-over that read false has
    // finished, and the first one then reads the new publication.
    return !prepared.load (std::memory_order_seq_cst);
}

void AudioEngine::setAuditionInstrument (std::shared_ptr<const Instrument> instrument)
{
    auto& engine = *auditionLayer;
    const bool playable = isPlayable (instrument);
    const std::uint32_t epoch = engine.publish (playable ? instrument.get() : nullptr);
    auditionActive.store (playable, std::memory_order_release);

    // The pool keeps the old instrument until the audio thread has taken the
    // switch and none of the audition layer's voices plays a replaced
    // instrument any more; its two seconds alone do not cover a held note.
    if (auditionInstrument != nullptr)
    {
        const LayerEngine* audition = &engine;
        releasePool.retain (std::move (auditionInstrument), [this, audition, epoch]
                            { return !noSliceCanRun() && !audition->handOverState().hasLetGo (epoch); });
    }

    auditionInstrument = std::move (instrument);
}

std::vector<std::shared_ptr<const Instrument>> AudioEngine::keptInstruments() const
{
    auto kept = releasePool.objectsOf<Instrument>();
    {
        const juce::ScopedLock sl (fadingLock);
        for (const auto& entry : fadingInstruments)
            kept.push_back (entry.instrument);
    }

    std::vector<std::shared_ptr<const Instrument>> once;
    for (auto& instrument : kept)
        if (instrument != nullptr && std::find (once.begin(), once.end(), instrument) == once.end())
            once.push_back (std::move (instrument));
    return once;
}

//==============================================================================
AudioEngine::FadeCollector::FadeCollector (AudioEngine& owner)
    : engine (owner)
{
    startTimer (limits::fadeCollectorMs);
}

AudioEngine::FadeCollector::~FadeCollector()
{
    stopTimer();
}

void AudioEngine::FadeCollector::timerCallback()
{
    collect (juce::Time::getMillisecondCounter());
}

void AudioEngine::FadeCollector::collect (std::uint32_t nowMs)
{
    std::vector<std::shared_ptr<const Instrument>> done;

    {
        const juce::ScopedLock sl (engine.fadingLock);
        auto& list = engine.fadingInstruments;

        std::array<int, limits::layerCount> waiting{};
        for (auto& entry : list)
        {
            entry.layer = std::clamp<std::int32_t> (entry.layer, 0, limits::layerCount - 1);
            ++waiting[(size_t) entry.layer];
        }

        // No device renders: nothing plays what waits here, all of it may go.
        const bool noSlice = engine.noSliceCanRun();

        for (auto it = list.begin(); it != list.end();)
        {
            auto& layer = *engine.layers[(size_t) it->layer];
            if (noSlice)
            {
                done.push_back (std::move (it->instrument));
                it = list.erase (it);
                continue;
            }

            // Until the audio thread has taken the replacement, the old voices
            // are not marked yet and a count of 0 means nothing.
            const auto handOver = layer.handOverState();
            const bool acknowledged = handOver.hasAcknowledged (it->epoch);

            if (handOver.hasLetGo (it->epoch))
            {
                done.push_back (std::move (it->instrument));
                --waiting[(size_t) it->layer];
                it = list.erase (it);
                continue;
            }

            const bool pilingUp = waiting[(size_t) it->layer] > limits::maxWaitingInstrumentsPerLayer;
            const bool hangingOn = acknowledged && layer.heldPreviousInstrumentVoices == 0 &&
                                   nowMs - it->retiredMs >= limits::fadeForceAfterMs;
            if (pilingUp || hangingOn)
                layer.forceRelease.store (true);

            ++it;
        }
    }

    for (auto& instrument : done)
        engine.releasePool.retain (std::move (instrument));
}

//==============================================================================
void AudioEngine::prepare (double newSampleRate, int blockSize)
{
    // A device that starts again after a quit's fade plays at full level.
    quitFade.store (false);
    master.setSilenced (false);

    sampleRate = newSampleRate;
    sliceSize = std::clamp (blockSize, limits::minSliceSize, limits::maxSliceSize);

    for (auto* buffer : {&layerBuffer, &dryBus, &reverbBus, &delayBus, &chorusBus})
    {
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != sliceSize)
        {
            buffer->setSize (2, sliceSize);
            buffer->clear();
        }
    }

    for (auto& layer : layers)
        layer->prepare (sampleRate, sliceSize);
    auditionLayer->prepare (sampleRate, sliceSize);

    master.prepare (sampleRate, sliceSize);

    masterMeterDecay = (float) std::exp (-1.0 / (limits::masterMeterSeconds * sampleRate));
    masterMeterSamples = -1;
    masterLevel[0] = 0.0f;
    masterLevel[1] = 0.0f;

    padPlayer.prepare (sampleRate);

    events.discardPending();
    lastSlicePeak = 0.0f;
    prepared = true;
}

void AudioEngine::releaseResources()
{
    for (auto& layer : layers)
        layer->stopAllVoices();
    auditionLayer->stopAllVoices();

    // A key held now must not stay lit, nor count after the device returns:
    // its note-off, sent while nothing runs, is discarded at the restart.
    events.clearHeldNotes();

    master.releaseResources();

    // Last: a hand-over that reads it cleared may free what the layers
    // played (see noSliceCanRun).
    prepared.store (false, std::memory_order_seq_cst);
}

bool AudioEngine::isSounding() const noexcept
{
    return prepared.load() && lastSlicePeak > limits::audibleLevel;
}

bool AudioEngine::clippedSince (std::uint32_t& seen) const noexcept
{
    const std::uint32_t now = clipCount;
    const bool clippedMeanwhile = now != seen;
    seen = now;
    return clippedMeanwhile;
}

//==============================================================================
bool AudioEngine::passesChannelFilter (const MidiEvent& event, int midiChannel) noexcept
{
    return midiChannel < 1 || event.anyChannel || event.channel == midiChannel;
}

void AudioEngine::processSlice (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                const TimedMidiEvent* sliceIn, int numEvents)
{
    if (numSamples <= 0)
        return;

    // The working buffers hold one slice; a longer call is a caller's fault.
    jassert (numSamples <= dryBus.getNumSamples());
    if (numSamples > dryBus.getNumSamples())
    {
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.clear (c, startSample, numSamples);
        return;
    }

    // The per-layer event arrays hold one block's worth.
    numEvents = std::clamp (numEvents, 0, limits::maxBlockEvents);

    for (auto* bus : {&dryBus, &reverbBus, &delayBus, &chorusBus})
        bus->clear (0, numSamples);

    const bool now = auditionActive.load (std::memory_order_acquire);
    const bool before = auditionWasActive;
    auditionWasActive = now;
    const bool auditionStarted = now && !before;

    bool anySolo = false;
    for (auto& p : layerParameters)
        anySolo = anySolo || p.solo;

    for (int i = 0; i < limits::layerCount; ++i)
        renderLayer (i, anySolo, auditionStarted, sliceIn, numEvents, numSamples);

    renderAuditionLayer (now, before, sliceIn, numEvents, numSamples);

    padPlayer.renderSlice (dryBus.getWritePointer (0), dryBus.getWritePointer (1), numSamples);

    master.setSilenced (quitFade.load (std::memory_order_relaxed));
    master.process (dryBus, reverbBus, delayBus, chorusBus, numSamples);

#if JUCE_DEBUG
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            jassert (std::isfinite (dryBus.getSample (c, i)));
#endif

    guardClipping (numSamples);
    updateMasterMeter (numSamples);
    writeOutput (output, startSample, numSamples);
}

void AudioEngine::renderLayer (int index, bool anySolo, bool auditionStarted, const TimedMidiEvent* sliceIn,
                               int numEvents, int numSamples)
{
    const auto& p = layerParameters[(size_t) index];
    auto& layer = *layers[(size_t) index];
    const bool audible = anySolo ? p.solo.load() : !p.mute.load();

    if (!p.enabled)
    {
        renderDisabledLayer (index, audible, sliceIn, numEvents, numSamples);
        return;
    }

    layerWasEnabled[(size_t) index] = true;
    if (auditionStarted)
        layer.voiceManager.releaseAll();

    const int midiChannel = p.midiChannel;
    const int tune = std::clamp ((int) std::round ((float) p.tune), -limits::maxLayerTune, limits::maxLayerTune);
    auto& memory = layerTransposeMemory[(size_t) index];
    int count = 0;

    for (int e = 0; e < numEvents; ++e)
    {
        auto timed = sliceIn[e];
        auto& event = timed.event;
        if (event.auditionOnly || !passesChannelFilter (event, midiChannel))
            continue;

        const int note = event.data1 & 0x7f;
        if (event.isNoteStart())
        {
            const int shifted = std::clamp (note + tune, 0, 127);
            memory[(size_t) note] = (std::int8_t) (shifted - note);
            event.data1 = (std::uint8_t) shifted;
        }
        else if (event.isNoteEnd())
        {
            // A note-off follows its note-on even when the tune changed meanwhile.
            event.data1 = (std::uint8_t) std::clamp (note + memory[(size_t) note], 0, 127);
        }

        layerEvents[(size_t) count++] = timed;
    }

    // A layer at rest adds nothing; most of the ten are, most of the time.
    if (count == 0 && !auditionStarted && layer.restThrough (numSamples))
        return;

    layer.process (layerBuffer, reverbBus, delayBus, chorusBus, audible, layerEvents.data(), count, numSamples);
    mixLayer (audible, numSamples);
}

void AudioEngine::renderDisabledLayer (int index, bool audible, const TimedMidiEvent* sliceIn, int numEvents,
                                       int numSamples)
{
    const auto& p = layerParameters[(size_t) index];
    auto& layer = *layers[(size_t) index];

    if (layerWasEnabled[(size_t) index])
    {
        layer.voiceManager.releaseAll();
        layerWasEnabled[(size_t) index] = false;
    }

    // A disabled layer starts nothing but follows the controllers, so the
    // tails of its released voices still bend and modulate.
    const int midiChannel = p.midiChannel;
    for (int e = 0; e < numEvents; ++e)
    {
        const auto& event = sliceIn[e].event;
        const bool control = event.type == MidiEvent::Type::pitchBend || event.type == MidiEvent::Type::controller ||
                             event.type == MidiEvent::Type::allNotesOff;
        if (control && !event.auditionOnly && passesChannelFilter (event, midiChannel))
            layer.voiceManager.handleEvent (event);
    }

    if (layer.activeVoices == 0)
    {
        const float decay = layer.meterDecayOver (numSamples);
        for (auto& level : layer.level)
            level = level * decay;
        layer.followPublishedInstrument();
        return;
    }

    layer.process (layerBuffer, reverbBus, delayBus, chorusBus, audible, nullptr, 0, numSamples);
    mixLayer (audible, numSamples);
}

void AudioEngine::renderAuditionLayer (bool now, bool before, const TimedMidiEvent* sliceIn, int numEvents,
                                       int numSamples)
{
    auto& audition = *auditionLayer;
    int count = 0;

    if (now)
    {
        for (int e = 0; e < numEvents; ++e)
        {
            const auto& event = sliceIn[e].event;
            if (event.auditionOnly || event.type == MidiEvent::Type::allNotesOff)
                auditionEvents[(size_t) count++] = sliceIn[e];
        }
    }
    else if (before)
    {
        audition.voiceManager.releaseAll();
    }
    else if (audition.activeVoices == 0)
    {
        audition.followPublishedInstrument();
        return;
    }

    audition.process (layerBuffer, reverbBus, delayBus, chorusBus, true, auditionEvents.data(), count, numSamples);
    mixLayer (true, numSamples);
}

void AudioEngine::mixLayer (bool audible, int numSamples)
{
    if (!audible)
        return;

    for (int c = 0; c < 2; ++c)
        dryBus.addFrom (c, 0, layerBuffer, c, 0, numSamples);
}

void AudioEngine::guardClipping (int numSamples) noexcept
{
    bool clamped = false;

    for (int c = 0; c < dryBus.getNumChannels(); ++c)
    {
        if (peakOf (dryBus, c, numSamples) > limits::clipLevel)
        {
            auto* samples = dryBus.getWritePointer (c);
            juce::FloatVectorOperations::clip (samples, samples, -limits::clipLevel, limits::clipLevel, numSamples);
            clamped = true;
        }
    }

    if (clamped)
    {
        clipped = true;
        clipCount = clipCount + 1;
    }
}

void AudioEngine::updateMasterMeter (int numSamples) noexcept
{
    // Slices mostly have one length, so the power is kept for the next.
    if (numSamples != masterMeterSamples)
    {
        masterMeterSamples = numSamples;
        masterMeterFall = std::pow (masterMeterDecay, (float) std::max (numSamples, 1));
    }
    const float decay = masterMeterFall;

    float slicePeak = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        const float peak = peakOf (dryBus, c, numSamples);
        slicePeak = std::max (slicePeak, peak);
        masterLevel[(size_t) c] = std::max (peak, masterLevel[(size_t) c] * decay);
    }
    lastSlicePeak = slicePeak;
}

void AudioEngine::writeOutput (juce::AudioBuffer<float>& output, int startSample, int numSamples) const noexcept
{
    const int channels = output.getNumChannels();

    if (channels == 1)
    {
        // A mono device hears the average of the two sides.
        auto* out = output.getWritePointer (0, startSample);
        const auto* left = dryBus.getReadPointer (0);
        const auto* right = dryBus.getReadPointer (1);
        for (int i = 0; i < numSamples; ++i)
            out[i] = 0.5f * left[i] + 0.5f * right[i];
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        if (c < 2 && !dryBus.hasBeenCleared())
            output.copyFrom (c, startSample, dryBus, c, 0, numSamples);
        else
            output.clear (c, startSample, numSamples);
    }
}
} // namespace kzr
