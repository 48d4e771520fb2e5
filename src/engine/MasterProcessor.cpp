#include "engine/MasterProcessor.h"

#include "engine/Limits.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
namespace
{
    constexpr float chorusVoiceGain = 0.6f;
    constexpr float chorusSecondVoiceRatio = 0.7f;
    constexpr float chorusLineSpareMs = 12.0f;

    const float* rightInput (const juce::AudioBuffer<float>& bus) noexcept
    {
        return bus.getReadPointer (juce::jmin (1, bus.getNumChannels() - 1));
    }

    float* rightOutput (juce::AudioBuffer<float>& bus) noexcept
    {
        return bus.getWritePointer (juce::jmin (1, bus.getNumChannels() - 1));
    }

    float percentToGain (float percent) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, percent / 100.0f);
    }

    float clampEqGain (float db) noexcept
    {
        return juce::jlimit (-limits::eqGainMaxDb, limits::eqGainMaxDb, db);
    }
} // namespace

MasterProcessor::MasterProcessor (MasterParameters& parametersToUse)
    : parameters (&parametersToUse)
    , chorusRateHz (limits::chorusRateHz)
    , chorusDepthMs (limits::chorusDepthMs)
    , chorusBaseMs (limits::chorusBaseMs)
    , limiterThresholdDb (limits::limiterThresholdDb)
    , limiterReleaseMs (limits::limiterReleaseMs)
    , limiterLookaheadMs (limits::limiterLookaheadMs)
{
}

MasterProcessor::~MasterProcessor() = default;

void MasterProcessor::prepare (double newSampleRate, int sliceSize)
{
    const double rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const int capacity = juce::jlimit (limits::minSliceSize, limits::maxSliceSize, sliceSize);

    sampleRate = rate;
    const int rampSteps = (int) std::floor (limits::parameterRampSeconds * rate);
    for (auto* smoother : {&volumeGain, &reverbReturn, &delayReturn, &chorusReturn, &lowGain, &midGain, &highGain})
        smoother->prepare (rampSteps);
    wetBuffer.setSize (2, capacity);
    wetBuffer.clear();

    reverb.prepare (rate);
    delay.prepare (rate);

    chorusSampleRate = rate;
    for (auto& line : chorusLines)
        line.allocate ((int) (rate * (chorusBaseMs + chorusLineSpareMs) * 0.001) + 6);
    chorusPhase = 0.0f;
    chorusActive = false;
    chorusTailSamples = 0;

    // Effects start out idle: about one second of silent slices counted.
    reverbTailSlices = juce::jmax ((int) (rate / capacity), 8);
    reverbSilentSlices = reverbTailSlices;
    delaySilentSlices = reverbTailSlices;

    eq.prepare (rate);
    eq.setGains (0.0f, 0.0f, 0.0f);

    limiterSampleRate = rate;
    limiterThreshold = (float) std::pow (10.0, juce::jlimit (-20.0f, 0.0f, limiterThresholdDb) / 20.0);
    limiterReleaseCoef = (float) std::exp (-1.0 / (rate * juce::jmax (limiterReleaseMs, 1.0f) * 0.001));
    limiterLookahead = juce::jlimit (1, limits::limiterMaxLookahead, (int) (limiterLookaheadMs * 0.001 * rate));
    // Each side's last look-ahead of input, followed by room for a slice.
    for (auto& history : limiterHistory)
        history.assign ((size_t) (limiterLookahead + capacity), 0.0f);
    limiterGains.assign ((size_t) capacity, 1.0f);
    // One entry more than the look-ahead, so that a peak's requirement is
    // still in the window on the sample it leaves the line.
    limiterRequirement.allocate (limiterLookahead + 1, 1.0f);
    limiterGain = 1.0f;

    syncParameters();
    for (auto* smoother : {&volumeGain, &reverbReturn, &delayReturn, &chorusReturn, &lowGain, &midGain, &highGain})
        smoother->jumpToRaw();

    latencySamples = limiterOn ? limiterLookahead : 0;
    reverbRan = delayRan = chorusRan = false;
}

void MasterProcessor::releaseResources() noexcept
{
    reverb.reset();
    delay.clear();
    for (auto& history : limiterHistory)
        std::fill (history.begin(), history.end(), 0.0f);
    limiterGain = 1.0f;
}

void MasterProcessor::syncParameters() noexcept
{
    const auto& p = *parameters;
    // The level's power is taken again only when the level moves.
    const float volumeDb = p.volumeDb;
    if (volumeDb != volumeDbTaken)
    {
        volumeDbTaken = volumeDb;
        volumeGainTaken = volumeDb > limits::masterVolumeMinDb ? (float) std::pow (10.0, volumeDb / 20.0) : 0.0f;
    }
    volumeGain.raw = silenced ? 0.0f : volumeGainTaken;
    reverbReturn.raw = percentToGain (p.reverb);
    delayReturn.raw = percentToGain (p.delay);
    chorusReturn.raw = percentToGain (p.chorus);
    lowGain.raw = clampEqGain (p.lowDb);
    midGain.raw = clampEqGain (p.midDb);
    highGain.raw = clampEqGain (p.highDb);

    delay.setTimeAndTail (p.delayTime, p.delayTail);

    for (auto* smoother : {&volumeGain, &reverbReturn, &delayReturn, &chorusReturn, &lowGain, &midGain, &highGain})
        smoother->update();

    if (p.limiter != limiterOn)
    {
        limiterOn = p.limiter;
        clearLimiter();
    }
}

void MasterProcessor::clearLimiter() noexcept
{
    for (auto& history : limiterHistory)
        std::fill (history.begin(), history.end(), 0.0f);
    limiterRequirement.clear();
    limiterGain = 1.0f;
}

void MasterProcessor::process (juce::AudioBuffer<float>& dryBus, const juce::AudioBuffer<float>& reverbBus,
                               const juce::AudioBuffer<float>& delayBus, const juce::AudioBuffer<float>& chorusBus,
                               int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const int capacity = wetBuffer.getNumSamples();
    jassert (capacity > 0); // prepare() first
    if (capacity == 0 || numSamples <= 0)
        return;

    if (numSamples <= capacity)
    {
        processSlice (dryBus, reverbBus, delayBus, chorusBus, numSamples);
        return;
    }

    // Longer than a slice: run the chain on views of the buses, one slice at
    // a time. The views refer to the buses' memory and allocate nothing.
    for (int channel = 0; channel < dryBus.getNumChannels(); ++channel)
        dryBus.getWritePointer (channel); // the returns may land in a clear bus

    auto view = [] (const juce::AudioBuffer<float>& bus, int start, int length)
    {
        return juce::AudioBuffer<float> (const_cast<float**> (bus.getArrayOfReadPointers()), bus.getNumChannels(),
                                         start, length);
    };

    for (int start = 0; start < numSamples; start += capacity)
    {
        const int length = juce::jmin (capacity, numSamples - start);
        auto dry = view (dryBus, start, length);
        processSlice (dry, view (reverbBus, start, length), view (delayBus, start, length),
                      view (chorusBus, start, length), length);
    }
}

void MasterProcessor::processSlice (juce::AudioBuffer<float>& dryBus, const juce::AudioBuffer<float>& reverbBus,
                                    const juce::AudioBuffer<float>& delayBus, const juce::AudioBuffer<float>& chorusBus,
                                    int numSamples) noexcept
{
    syncParameters();

    runReverb (reverbBus, numSamples);
    addReturn (dryBus, reverbReturn, numSamples);

    runDelay (delayBus, numSamples);
    addReturn (dryBus, delayReturn, numSamples);

    const bool chorusInput = chorusBus.getMagnitude (0, numSamples) > limits::chorusInputSilence;
    chorusRan = chorusInput || chorusActive;
    if (chorusRan)
    {
        processChorus (chorusBus, numSamples);
        // After its input the chorus runs on until its lines have played out,
        // so that short slices do not cut the last echoes of the input.
        chorusTailSamples = chorusInput ? chorusLines[0].size : juce::jmax (0, chorusTailSamples - numSamples);
        chorusActive = chorusTailSamples > 0;
        addReturn (dryBus, chorusReturn, numSamples);
    }
    else
    {
        chorusReturn.skip (numSamples);
    }

    processEq (dryBus, numSamples);
    applyVolume (dryBus, numSamples);
    if (limiterOn)
        processLimiter (dryBus, numSamples);
}

// Runs while the send has input, then for about a second of tail, which is
// extended as long as the tail is still audible.
void MasterProcessor::runReverb (const juce::AudioBuffer<float>& bus, int numSamples) noexcept
{
    const bool input = bus.getMagnitude (0, numSamples) > limits::effectInputSilence;
    if (input)
        reverbSilentSlices = 0;
    reverbRan = input || reverbSilentSlices < reverbTailSlices;

    if (!reverbRan)
    {
        wetBuffer.clear();
        return;
    }

    reverb.process (bus.getReadPointer (0), rightInput (bus), wetBuffer.getWritePointer (0),
                    wetBuffer.getWritePointer (1), numSamples);

    if (!input)
    {
        if (wetBuffer.getMagnitude (0, numSamples) >= limits::reverbOutputSilence)
            reverbSilentSlices = 0;
        else
            ++reverbSilentSlices;
    }
}

// Runs while the send has input, then for the delay time plus its tail.
void MasterProcessor::runDelay (const juce::AudioBuffer<float>& bus, int numSamples) noexcept
{
    const bool input = bus.getMagnitude (0, numSamples) > limits::effectInputSilence;
    if (input)
    {
        delaySilentSlices = 0;
        delayRan = true;
    }
    else
    {
        const auto& p = *parameters;
        // Compared in double: the raw values need not lie in their ranges.
        const double tailSlices =
            std::trunc ((double) (p.delayTime + p.delayTail) * 0.001 * sampleRate / juce::jmax (numSamples, 1)) + 2.0;
        delayRan = delaySilentSlices < tailSlices;
        if (delayRan)
            ++delaySilentSlices;
    }

    if (!delayRan)
    {
        wetBuffer.clear();
        return;
    }

    delay.process (bus.getReadPointer (0), rightInput (bus), wetBuffer.getWritePointer (0),
                   wetBuffer.getWritePointer (1), numSamples);
}

// Adds the wet buffer into the mix at the return level.
void MasterProcessor::addReturn (juce::AudioBuffer<float>& dryBus, Smoother& gain, int numSamples) noexcept
{
    if (!gain.isRamping())
    {
        const float g = gain.current();
        if (g > 0.0f)
            for (int channel = 0; channel < juce::jmin (2, dryBus.getNumChannels()); ++channel)
                dryBus.addFrom (channel, 0, wetBuffer, channel, 0, numSamples, g);
        return;
    }

    const float* wetLeft = wetBuffer.getReadPointer (0);
    const float* wetRight = wetBuffer.getReadPointer (1);
    float* left = dryBus.getWritePointer (0);
    float* right = rightOutput (dryBus);
    const bool stereo = left != right;
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = gain.next();
        left[i] += wetLeft[i] * g;
        if (stereo)
            right[i] += wetRight[i] * g;
    }
}

// Two voices per side on a short modulated line; the sides move in opposite
// directions, so a mono input comes out wide.
void MasterProcessor::processChorus (const juce::AudioBuffer<float>& chorusBus, int numSamples) noexcept
{
    const float* inLeft = chorusBus.getReadPointer (0);
    const float* inRight = rightInput (chorusBus);
    float* outLeft = wetBuffer.getWritePointer (0);
    float* outRight = wetBuffer.getWritePointer (1);

    const auto rate = (float) chorusSampleRate;
    const float base = chorusBaseMs * 0.001f * rate;
    const float depth = juce::jmax (0.0f, juce::jmin (chorusDepthMs * 0.001f * rate, base - 2.0f));
    const float maxDelay = (float) (chorusLines[0].size - 3);
    const float phaseStep = juce::MathConstants<float>::twoPi * chorusRateHz / rate;
    auto read = [maxDelay] (const DelayLine& line, float delaySamples)
    { return line.readInterpolated (juce::jlimit (1.0f, maxDelay, delaySamples)); };

    for (int i = 0; i < numSamples; ++i)
    {
        const float s1 = std::sin (chorusPhase);
        const float s2 = std::sin (chorusPhase + juce::MathConstants<float>::halfPi);
        chorusLines[0].write (inLeft[i]);
        chorusLines[1].write (inRight[i]);

        const float secondBase = chorusSecondVoiceRatio * base;
        outLeft[i] = chorusVoiceGain *
                     (read (chorusLines[0], base + depth * s1) + read (chorusLines[0], secondBase + depth * s2));
        outRight[i] = chorusVoiceGain *
                      (read (chorusLines[1], base - depth * s1) + read (chorusLines[1], secondBase - depth * s2));

        chorusPhase += phaseStep;
        if (chorusPhase >= juce::MathConstants<float>::twoPi)
            chorusPhase -= juce::MathConstants<float>::twoPi;
    }
}

void MasterProcessor::processEq (juce::AudioBuffer<float>& dryBus, int numSamples) noexcept
{
    lowGain.skip (numSamples);
    midGain.skip (numSamples);
    highGain.skip (numSamples);
    eq.setGains (lowGain.current(), midGain.current(), highGain.current());
    eq.process (dryBus, numSamples);
}

void MasterProcessor::applyVolume (juce::AudioBuffer<float>& dryBus, int numSamples) noexcept
{
    const int channels = dryBus.getNumChannels();
    if (!volumeGain.isRamping())
    {
        const float g = volumeGain.current();
        for (int channel = 0; channel < channels; ++channel)
            dryBus.applyGain (channel, 0, numSamples, g);
        return;
    }

    auto* const* samples = dryBus.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = volumeGain.next();
        for (int channel = 0; channel < channels; ++channel)
            samples[channel][i] *= g;
    }
}

// Peak limiter: each sample's gain requirement enters a window one look-ahead
// before the sample leaves the delay line; the gain drops at once to the
// smallest requirement in the window and recovers with the release.
void MasterProcessor::processLimiter (juce::AudioBuffer<float>& dryBus, int numSamples) noexcept
{
    float* left = dryBus.getWritePointer (0);
    float* right = rightOutput (dryBus);
    const bool stereo = left != right;
    const int capacity = (int) limiterGains.size();
    if (capacity == 0)
        return;

    // The gains and the history hold one slice; a longer call goes slice by slice.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const int length = juce::jmin (capacity, numSamples - start);
        limitSpan (left + start, stereo ? right + start : nullptr, length);
    }
}

void MasterProcessor::limitSpan (float* left, float* right, int numSamples) noexcept
{
    float* gains = limiterGains.data();

    // The gain for every sample first: the one part that goes sample by sample.
    for (int i = 0; i < numSamples; ++i)
    {
        const float peak = right != nullptr ? juce::jmax (std::abs (left[i]), std::abs (right[i])) : std::abs (left[i]);
        const float m = limiterRequirement.push (peak <= limiterThreshold ? 1.0f : limiterThreshold / peak);

        if (m >= limiterGain)
            limiterGain = m + limiterReleaseCoef * (limiterGain - m);
        else
            limiterGain = m;
        gains[i] = limiterGain;
    }

    // Then each side leaves the line one look-ahead late, at its sample's gain.
    const int lookahead = limiterLookahead;
    for (int side = 0; side < (right != nullptr ? 2 : 1); ++side)
    {
        float* samples = side == 0 ? left : right;
        float* line = limiterHistory[side].data();
        std::copy (samples, samples + numSamples, line + lookahead);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = line[i] * gains[i];
        std::copy (line + numSamples, line + numSamples + lookahead, line);
    }
}

} // namespace kzr
