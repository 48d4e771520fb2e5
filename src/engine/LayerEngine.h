#pragma once

#include "engine/LayerParameters.h"
#include "engine/MidiEvent.h"
#include "engine/RelaxedAtomic.h"
#include "engine/SmoothedParameter.h"
#include "engine/ThreeBandEQ.h"
#include "engine/VoiceManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>

namespace kzr
{
// One layer: its voices play the slice's events into a stereo buffer, then the
// layer's strip runs in a fixed order (vibe, EQ, compressor, volume with
// tremolo, pan with auto-pan), post-fader sends feed the effect buses and a
// peak meter follows the output.
class LayerEngine
{
public:
    // Message thread, when the engine is built. Index 0..9 for the layers, 10
    // for the audition layer.
    LayerEngine (int layerIndex, LayerParameters& layerParameters);

    // While audio is stopped, before playback and at every rate change.
    void prepare (double newSampleRate, int blockSize);

    // Audio thread: copies the parameters into the smoothers' targets.
    void syncParameters();

    // Audio thread: renders one slice into channels 0 and 1 of output (cleared
    // here) and, when feedSends is set, adds the sends into the buses. Event
    // offsets are relative to the slice.
    void process (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>& reverbBus,
                  juce::AudioBuffer<float>& delayBus, juce::AudioBuffer<float>& chorusBus, bool feedSends,
                  const TimedMidiEvent* events, int numEvents, int numSamples);

    // Audio thread, for a slice without events for this layer: true when the
    // layer has nothing to play or ramp and its strip holds no sound (no
    // voice, no ramp, no modulation, no filter state) and nothing changed
    // since the last slice; then only its clocks and meters move on and
    // process() need not run, its output being silence. False otherwise, and
    // nothing done.
    bool restThrough (int numSamples);

    // Audio thread: adds source × gain into channels 0 and 1 of bus.
    static void addSend (juce::AudioBuffer<float>& bus, const juce::AudioBuffer<float>& source,
                         LinearSmoothedParameter& gain, int numSamples);

    const int index;
    LayerParameters& parameters;
    double sampleRate = 44100.0;
    VoiceManager voiceManager;

    // Message thread stores (release), audio thread loads (acquire); null for none.
    std::atomic<const Instrument*> publishedInstrument{nullptr};

    // Message thread: publishes the instrument for the next slice (null for
    // none) and returns the number of this publication.
    std::uint32_t publish (const Instrument* instrument) noexcept;
    // What the last slice said about the hand-over: the publication it had
    // taken and how many voices still played a replaced instrument at its end.
    struct HandOverState
    {
        std::uint32_t acknowledgedEpoch = 0;
        std::int32_t previousVoices = 0;

        // True once a slice has taken publication `epoch` (or a later one),
        // marked the voices of what it replaced and counted them.
        bool hasAcknowledged (std::uint32_t epoch) const noexcept;
        // True when, in addition, no voice plays a replaced instrument any
        // more: what it replaced may go.
        bool hasLetGo (std::uint32_t epoch) const noexcept;
    };
    // Message thread: both halves from one slice, read in one acquire load, so
    // whatever that slice read of a replaced instrument happens before a
    // decision to free it. Two separate loads could pair an older slice's
    // publication with a newer slice's count.
    HandOverState handOverState() const;
    // Tests only: runs right after handOverState() has read the word and
    // before its caller decides, so a test can render slices in between.
    std::function<void()> onHandOverRead;
    // Audio thread, for a layer without voices that is not processed in this
    // slice: takes the published instrument, so the hand-over goes on.
    void followPublishedInstrument();
    // While audio is stopped: silences every voice at once; the counts return to 0.
    void stopAllVoices();

    std::atomic<std::uint32_t> publishedEpoch{0};
    // Audio thread stores (release) at the end of every slice: the taken
    // publication in the high half, the previous-instrument voices in the low.
    std::atomic<std::uint64_t> handOverWord{0};

    LinearSmoothedParameter volumeGain, panLeft, panRight, cutoff, reverbSend, delaySend, chorusSend, lowGain, midGain,
        highGain;

    double vibeSampleRate = 44100.0;
    float vibeTargetDepth = 0.0f;
    float vibeRateHz = 3.0f;
    float vibePhase = 0.0f;
    float vibeDepth = 0.0f;
    float vibeSmoothing = 0.0f;
    // Per side, per all-pass stage: previous input and previous output.
    std::array<std::array<std::array<float, 2>, 4>, 2> vibeState{};
    std::array<float, 2> vibeFeedback{};

    ThreeBandEQ eq;

    float compAttack = 0.0f, compRelease = 0.0f;
    float compEnvelopeDb = -120.0f;
    float compThresholdDb = 0.0f, compRatio = 1.0f, compKneeDb = 6.0f, compMakeupDb = 0.0f, compMakeupGain = 1.0f;
    bool compBypassed = true;

    // Peak meter per side, read by the screen.
    std::array<RelaxedAtomic<float>, 2> level{};
    float meterDecay = 0.0f;
    // Audio thread: the meter's fall over a span of numSamples.
    float meterDecayOver (int numSamples) noexcept;

    // Voice counts after the last slice, for display and for the hand-over's
    // hints (when to cut old voices); the decision to free takes handOverState().
    RelaxedAtomic<std::int32_t> activeVoices{0};
    RelaxedAtomic<std::int32_t> previousInstrumentVoices{0};
    RelaxedAtomic<std::int32_t> heldPreviousInstrumentVoices{0};
    // Set by the hand-over: cut the voices of replaced instruments.
    std::atomic<bool> forceRelease{false};

    double autoPanPhase = 0.0;
    float autoPanOffset = 0.0f;
    double tremoloPhase = 0.0;
    float tremoloGain = 1.0f;

private:
    std::uint32_t takenEpoch = 0;

    // The parameters process() read last, and whether it left the layer at rest.
    std::array<float, 18> parametersTaken{};
    bool atRest = false;
    void takeParameters (std::array<float, 18>& values) const noexcept;
    bool settledAfter (const juce::AudioBuffer<float>& output) noexcept;

    // Powers taken once for the values they were taken for.
    float volumeDbTaken = std::numeric_limits<float>::quiet_NaN(), volumeGainTaken = 1.0f;
    float compAmountTaken = std::numeric_limits<float>::quiet_NaN();
    int meterDecaySamples = -1;
    float meterDecayTaken = 1.0f;

    void applyForceRelease();
    void takePublishedInstrument();
    void advanceModulators (int numSamples);
    void updateVoiceCounts();
    void processVibe (juce::AudioBuffer<float>& output, int numSamples);
    void processCompressor (juce::AudioBuffer<float>& output, int numSamples);
    void applyVolumeAndPan (juce::AudioBuffer<float>& output, int numSamples);
    void updateMeters (const juce::AudioBuffer<float>& output, int numSamples);

    std::array<LinearSmoothedParameter*, 10> smoothers() noexcept;
};
} // namespace kzr
