#pragma once

#include "engine/DelayLine.h"
#include "engine/MasterParameters.h"
#include "engine/PlateReverb.h"
#include "engine/RunningMinimum.h"
#include "engine/SmoothedParameter.h"
#include "engine/StereoDelay.h"
#include "engine/ThreeBandEQ.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <vector>

namespace kzr
{
// The master section. Turns the three send buses into returns (plate reverb,
// ping-pong delay, chorus) added to the dry mix, then runs EQ, volume and the
// look-ahead limiter on it. The reverb, delay and chorus stop running once
// their input and tails are silent, and start again with their next input.
//
// Constructed and destroyed on the message thread; prepare() and
// releaseResources() only while audio is stopped; everything else on the
// audio thread, where nothing allocates or locks.
class MasterProcessor
{
public:
    explicit MasterProcessor (MasterParameters& parameters);
    ~MasterProcessor();

    MasterProcessor (const MasterProcessor&) = delete;
    MasterProcessor& operator= (const MasterProcessor&) = delete;

    // While audio is stopped: sizes every line and buffer for the rate and
    // slice size, then takes the parameters without ramps.
    void prepare (double sampleRate, int sliceSize);

    // While audio is stopped: silences the reverb, delay and limiter lines.
    void releaseResources() noexcept;

    // Audio thread: takes the values of `parameters`; done by process() too.
    void syncParameters() noexcept;

    // Audio thread: while set, the level ramps to silence (the usual level
    // ramp, about 20 ms) and stays there, whatever the volume parameter says.
    void setSilenced (bool shouldBeSilent) noexcept { silenced = shouldBeSilent; }

    // Audio thread: the whole master chain for one slice, in place on
    // `dryBus` (channels 0 and 1). The send buses are only read.
    void process (juce::AudioBuffer<float>& dryBus, const juce::AudioBuffer<float>& reverbBus,
                  const juce::AudioBuffer<float>& delayBus, const juce::AudioBuffer<float>& chorusBus,
                  int numSamples) noexcept;

    // Audio thread: the chain's steps, for callers that run them one by one.
    // The chorus writes its output into the wet buffer.
    void processChorus (const juce::AudioBuffer<float>& chorusBus, int numSamples) noexcept;
    void processEq (juce::AudioBuffer<float>& dryBus, int numSamples) noexcept;
    void applyVolume (juce::AudioBuffer<float>& dryBus, int numSamples) noexcept;
    void processLimiter (juce::AudioBuffer<float>& dryBus, int numSamples) noexcept;

    // The delay the limiter adds, in samples, as taken at preparation.
    int getLatencySamples() const noexcept { return latencySamples; }

    // True when the reverb, the delay and the chorus all sat out the last slice.
    bool effectsIdle() const noexcept { return !(reverbRan || delayRan || chorusRan); }
    bool isReverbRunning() const noexcept { return reverbRan; }
    bool isDelayRunning() const noexcept { return delayRan; }
    bool isChorusRunning() const noexcept { return chorusRan; }

    bool isLimiterOn() const noexcept { return limiterOn; }
    int getLimiterLookahead() const noexcept { return limiterLookahead; }
    float getLimiterThreshold() const noexcept { return limiterThreshold; }
    float getLimiterGain() const noexcept { return limiterGain; }
    const juce::AudioBuffer<float>& getWetBuffer() const noexcept { return wetBuffer; }
    const PlateReverb& getReverb() const noexcept { return reverb; }
    const StereoDelay& getDelay() const noexcept { return delay; }

private:
    // The level smoother and the EQ the chain is written against.
    using Smoother = LinearSmoothedParameter;
    using Equaliser = ThreeBandEQ;

    void processSlice (juce::AudioBuffer<float>& dryBus, const juce::AudioBuffer<float>& reverbBus,
                       const juce::AudioBuffer<float>& delayBus, const juce::AudioBuffer<float>& chorusBus,
                       int numSamples) noexcept;
    void runReverb (const juce::AudioBuffer<float>& bus, int numSamples) noexcept;
    void runDelay (const juce::AudioBuffer<float>& bus, int numSamples) noexcept;
    void addReturn (juce::AudioBuffer<float>& dryBus, Smoother& gain, int numSamples) noexcept;
    void clearLimiter() noexcept;
    // Limits at most one slice: `right` is null for one channel.
    void limitSpan (float* left, float* right, int numSamples) noexcept;

    MasterParameters* parameters;
    double sampleRate = 44100.0;
    float volumeDbTaken = std::numeric_limits<float>::quiet_NaN(), volumeGainTaken = 1.0f;
    bool silenced = false;
    Smoother volumeGain, reverbReturn, delayReturn, chorusReturn, lowGain, midGain, highGain;
    PlateReverb reverb;
    StereoDelay delay;

    double chorusSampleRate = 44100.0;
    float chorusRateHz, chorusDepthMs, chorusBaseMs;
    DelayLine chorusLines[2];
    float chorusPhase = 0.0f;

    Equaliser eq;

    double limiterSampleRate = 44100.0;
    float limiterThresholdDb, limiterReleaseMs, limiterLookaheadMs;
    int limiterLookahead = 1;
    float limiterThreshold = 1.0f;
    float limiterReleaseCoef = 0.0f;
    float limiterGain = 1.0f;
    std::vector<float> limiterHistory[2];
    std::vector<float> limiterGains;
    // The smallest gain requirement over the look-ahead and one sample more.
    RunningMinimum limiterRequirement;
    bool limiterOn = true;

    bool chorusActive = false;
    int chorusTailSamples = 0; // still to run after the chorus input stopped
    int reverbTailSlices = 8;
    int reverbSilentSlices = 8;
    int delaySilentSlices = 8;
    juce::AudioBuffer<float> wetBuffer;

    int latencySamples = 0;
    bool reverbRan = false, delayRan = false, chorusRan = false;
};
} // namespace kzr
