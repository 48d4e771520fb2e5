/*
 * Renders one layer per slice and runs its effect chain. process() picks up any forced release and
 * newly published instrument, moves the slice-rate modulators, copies parameters into smoothers,
 * renders voices between event offsets, then applies the vibe all-pass chain, EQ, compressor,
 * volume and pan, feeds three send buses and updates the meters. publish() hands over an
 * instrument pointer with a rising epoch; the audio thread answers through handOverWord, which
 * packs the epoch it took with the number of voices still on the previous instrument. When a slice
 * ends silent with nothing moving, the parameters are recorded so restThrough() can report that
 * later slices need only the vibrato clock and meters advanced.
 */
#include "engine/LayerEngine.h"

#include "engine/Limits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kzr
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double twoPi = 2.0 * pi;
    constexpr float twoPiF = (float) twoPi;

    // Vibe all-pass stages: base frequency and the ratio they sweep up by.
    constexpr double vibeBases[4] = {120.0, 260.0, 600.0, 1400.0};
    // Each base times its ratio is the top of its sweep: 120 × 7.5 = 900, 260 × 6.923077 ≈ 1800,
    // 600 × 6 = 3600 and 1400 × 5.142857 ≈ 7200 Hz.
    constexpr double vibeRatios[4] = {7.5, 6.923077, 6.0, 5.142857};

    // Maps 0..100 to 0..1 and clamps, so 150 gives 1 and -5 gives 0.
    float percent (float value)
    {
        return std::clamp (value / 100.0f, 0.0f, 1.0f);
    }

    // Decibels to linear gain, with -60 dB and below taken as silence: -6 dB gives about 0.501.
    float gainForDb (float db)
    {
        return db > -60.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    }

    // Moves a modulator on by one slice and returns the sine of its phase. A
    // modulator switched off rests at phase 0, so it starts its cycle afresh.
    float sliceLfo (double& phase, float depth, float rateHz, int numSamples, double sampleRate)
    {
        if (depth <= 0.0f)
        {
            phase = 0.0;
            return 0.0f;
        }
        // Advances by a whole slice at once: 2 Hz over 512 samples at 48 kHz adds about 0.134
        // radians.
        phase += twoPi * rateHz * numSamples / sampleRate;
        // Wraps into 0..2π; the floor removes several turns at once if one slice passes more than
        // one.
        if (phase > twoPi)
            phase -= twoPi * std::floor (phase / twoPi);
        return (float) std::sin (phase);
    }
} // namespace

LayerEngine::LayerEngine (int layerIndex, LayerParameters& layerParameters)
    : index (layerIndex)
    , parameters (layerParameters)
{
    // Unity gain, both pan sides full and an open filter as the values before the first prepare.
    volumeGain.raw = 1.0f;
    panLeft.raw = 1.0f;
    panRight.raw = 1.0f;
    cutoff.raw = 20000.0f;

    for (auto* smoother : smoothers())
        smoother->jumpToRaw();
}

std::array<LinearSmoothedParameter*, 10> LayerEngine::smoothers() noexcept
{
    return {&volumeGain, &panLeft,    &panRight, &cutoff,  &reverbSend,
            &delaySend,  &chorusSend, &lowGain,  &midGain, &highGain};
}

void LayerEngine::prepare (double newSampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    sampleRate = newSampleRate;

    // Every smoother gets the same number of steps, so all reach their targets together.
    const int rampSteps = (int) std::floor (limits::parameterRampSeconds * sampleRate);
    for (auto* smoother : smoothers())
        smoother->prepare (rampSteps);

    // The fallback rate keeps the vibe's coefficients finite if prepare is given a rate of 0.
    vibeSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // One-pole coefficient with the parameter ramp time as its time constant, used to glide
    // vibeDepth sample by sample.
    vibeSmoothing = (float) (1.0 - std::exp (-1.0 / (limits::parameterRampSeconds * vibeSampleRate)));
    vibePhase = 0.0f;
    vibeDepth = 0.0f;
    vibeState = {};
    vibeFeedback = {};

    eq.prepare (sampleRate);

    // Per-sample one-pole coefficients for the level detector in dB: a 5 ms attack and a 120 ms
    // release.
    compAttack = (float) std::exp (-1.0 / (0.005 * sampleRate));
    compRelease = (float) std::exp (-1.0 / (0.12 * sampleRate));
    // Starts at -120 dB, taken as silence, so the first loud samples go through the attack.
    compEnvelopeDb = -120.0f;

    // Synced and then jumped, so a freshly prepared layer starts at its present settings instead
    // of ramping from the constructor's values.
    syncParameters();
    for (auto* smoother : smoothers())
        smoother->jumpToRaw();

    voiceManager.reset (sampleRate);
    applyForceRelease();
    takePublishedInstrument();
    updateVoiceCounts();

    // Meter fall with a 0.3 s time constant; the 1000 floor keeps the exponent finite at a rate of
    // 0.
    meterDecay = (float) std::exp (-1.0 / (std::max (sampleRate, 1000.0) * 0.3));
    // -1 makes meterDecayOver compute the power on its first call.
    meterDecaySamples = -1;
    level[0] = 0.0f;
    level[1] = 0.0f;
}

void LayerEngine::syncParameters()
{
    // The level's power is taken again only when the level moves.
    const float volumeDb = parameters.volumeDb;
    if (volumeDb != volumeDbTaken)
    {
        volumeDbTaken = volumeDb;
        volumeGainTaken = gainForDb (volumeDb);
    }
    // Tremolo is folded into the volume target, so it is smoothed by the same ramp.
    volumeGain.raw = volumeGainTaken * tremoloGain;

    // Centre keeps both sides at full level; panning only turns the other side down.
    const float p = std::clamp (parameters.pan / 100.0f + autoPanOffset, -1.0f, 1.0f);
    // p = 0.5 gives left 0.5 and right 1; p = -1 gives left 1 (capped from 2) and right 0.
    panLeft.raw = std::min (1.0f - p, 1.0f);
    panRight.raw = std::min (1.0f + p, 1.0f);

    cutoff.raw = std::clamp ((float) parameters.cutoff, 20.0f, 20000.0f);
    reverbSend.raw = percent (parameters.reverb);
    delaySend.raw = percent (parameters.delay);
    chorusSend.raw = percent (parameters.chorus);
    lowGain.raw = std::clamp ((float) parameters.low, -12.0f, 12.0f);
    midGain.raw = std::clamp ((float) parameters.mid, -12.0f, 12.0f);
    highGain.raw = std::clamp ((float) parameters.high, -12.0f, 12.0f);

    // Sets new targets from the raw values just written.
    for (auto* smoother : smoothers())
        smoother->update();
}

void LayerEngine::applyForceRelease()
{
    // A plain load first: the exchange is a locked instruction, every slice and layer.
    if (!forceRelease.load (std::memory_order_relaxed) || !forceRelease.exchange (false))
        return;

    // Only voices left over from an earlier instrument are cut short; voices on the current one
    // keep playing.
    for (auto& voice : voiceManager.voices)
        if (voice.active && voice.onPreviousInstrument)
            voice.quickRelease();
}

std::uint32_t LayerEngine::publish (const Instrument* instrument) noexcept
{
    // The pointer is stored before the epoch rises, so a reader that sees the new epoch finds this
    // pointer or a newer one. The returned value is the epoch of this publication, to pass to
    // hasLetGo.
    publishedInstrument.store (instrument, std::memory_order_release);
    return publishedEpoch.fetch_add (1, std::memory_order_acq_rel) + 1;
}

// True when the audio thread's epoch equals or has passed the given one, even across wrap:
// acknowledged 1 against epoch 0xFFFFFFFF differs by 2, so it counts.
bool LayerEngine::HandOverState::hasAcknowledged (std::uint32_t epoch) const noexcept
{
    // Wrap-safe: the epochs only ever count up.
    return (std::int32_t) (acknowledgedEpoch - epoch) >= 0;
}

bool LayerEngine::HandOverState::hasLetGo (std::uint32_t epoch) const noexcept
{
    // Let go means this publication was taken and no voice still plays an instrument from before
    // it.
    return hasAcknowledged (epoch) && previousVoices == 0;
}

static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread stores the hand-over word");

LayerEngine::HandOverState LayerEngine::handOverState() const
{
    const std::uint64_t word = handOverWord.load (std::memory_order_acquire);
    if (onHandOverRead)
        onHandOverRead();
    // Upper 32 bits are the epoch taken, lower 32 the previous-instrument voice count; one load
    // keeps both from the same slice.
    return {(std::uint32_t) (word >> 32), (std::int32_t) (std::uint32_t) word};
}

void LayerEngine::followPublishedInstrument()
{
    // Force release runs before the new take, so it cuts only voices already marked previous, not
    // those this take is about to mark.
    applyForceRelease();
    takePublishedInstrument();
    updateVoiceCounts();
}

void LayerEngine::stopAllVoices()
{
    for (auto& voice : voiceManager.voices)
        voice.kill();
    takePublishedInstrument();
    updateVoiceCounts();
}

void LayerEngine::takePublishedInstrument()
{
    // The epoch first: a pointer read after it is at least as new.
    takenEpoch = publishedEpoch.load (std::memory_order_acquire);
    const Instrument* published = publishedInstrument.load (std::memory_order_acquire);
    // Same pointer: nothing to mark, but the epoch above was still taken, so the acknowledgement
    // moves on.
    if (published == voiceManager.instrument)
        return;

    // Sounding voices finish on the regions they play; new notes take the new instrument.
    for (auto& voice : voiceManager.voices)
        if (voice.active)
            voice.onPreviousInstrument = true;

    // An empty instrument is stored as null.
    voiceManager.instrument = published != nullptr && !published->isEmpty() ? published : nullptr;
}

void LayerEngine::advanceModulators (int numSamples)
{
    const float panDepth = percent (parameters.autopan);
    const float panRate = std::clamp ((float) parameters.autopanRate, 0.05f, 8.0f);
    // The offset lies in -depth..depth and is added to the pan in syncParameters.
    autoPanOffset = panDepth * sliceLfo (autoPanPhase, panDepth, panRate, numSamples, sampleRate);

    const float tremoloDepth = percent (parameters.tremolo);
    const float tremoloRate = std::clamp ((float) parameters.tremoloRate, 0.1f, 12.0f);
    // Gain runs from 1 down to 1 - depth: at depth 1 a sine of -1 gives 0 and a sine of 1 gives 1.
    tremoloGain = 1.0f - 0.5f * tremoloDepth *
                             (1.0f - sliceLfo (tremoloPhase, tremoloDepth, tremoloRate, numSamples, sampleRate));
}

void LayerEngine::process (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>& reverbBus,
                           juce::AudioBuffer<float>& delayBus, juce::AudioBuffer<float>& chorusBus, bool feedSends,
                           const TimedMidiEvent* events, int numEvents, int numSamples)
{
    // Cleared first, so hasBeenCleared in settledAfter tells whether anything was written since.
    output.clear (0, numSamples);
    applyForceRelease();
    takePublishedInstrument();
    // Modulators move before the sync, which folds autoPanOffset and tremoloGain into the targets.
    advanceModulators (numSamples);
    syncParameters();

    // The cutoff moves once per slice: the smoother is skipped ahead and its value after the slice
    // is given to the voices.
    cutoff.skip (numSamples);
    auto& controls = voiceManager.controls;
    // Up to ±0.5·depth semitones: depth 1 at a sine of 1 gives 2^(0.5/12) ≈ 1.029.
    controls.pitchRatio =
        vibeDepth > 0.0f ? std::pow (2.0, vibeDepth * 0.5 * std::sin ((double) vibePhase) / 12.0) : 1.0;
    controls.cutoffHz = cutoff.current();
    controls.releaseSeconds = parameters.release;

    int rendered = 0;
    for (int e = 0; e < numEvents; ++e)
    {
        // Voices are rendered up to each event before it is handled, so an event starts on its own
        // sample; an offset outside the slice is clamped to its edge, and one earlier than what is
        // already rendered is handled at the current point.
        const int offset = std::clamp ((int) events[e].sampleOffset, 0, numSamples);
        if (offset > rendered)
        {
            voiceManager.render (output, rendered, offset - rendered);
            rendered = offset;
        }
        voiceManager.handleEvent (events[e].event);
    }
    voiceManager.render (output, rendered, numSamples - rendered);

    // Counted after rendering, so the hand-over word reflects this slice's voices.
    updateVoiceCounts();
    processVibe (output, numSamples);

    lowGain.skip (numSamples);
    midGain.skip (numSamples);
    highGain.skip (numSamples);
    // The EQ gains, in dB, change once per slice.
    eq.setGains (lowGain.current(), midGain.current(), highGain.current());
    eq.process (output, numSamples);

    processCompressor (output, numSamples);
    applyVolumeAndPan (output, numSamples);

    if (feedSends)
    {
        addSend (reverbBus, output, reverbSend, numSamples);
        addSend (delayBus, output, delaySend, numSamples);
        addSend (chorusBus, output, chorusSend, numSamples);
    }
    else
    {
        // Muted layers keep their sends in time, so unmuting resumes at the present value.
        reverbSend.skip (numSamples);
        delaySend.skip (numSamples);
        chorusSend.skip (numSamples);
    }

    updateMeters (output, numSamples);

    atRest = settledAfter (output);
    // Parameters are recorded only at a settled slice, as the reference restThrough compares
    // against.
    if (atRest)
        takeParameters (parametersTaken);
}

void LayerEngine::takeParameters (std::array<float, 18>& values) const noexcept
{
    const auto& p = parameters;
    // These 18 values are all restThrough compares; a parameter not listed here can change without
    // waking a resting layer.
    values = {p.volumeDb, p.pan,         p.reverb, p.delay,    p.cutoff, p.release, p.chorus, p.autopan, p.autopanRate,
              p.tremolo,  p.tremoloRate, p.vibe,   p.vibeRate, p.comp,   p.low,     p.mid,    p.high,    p.tune};
}

bool LayerEngine::settledAfter (const juce::AudioBuffer<float>& output) noexcept
{
    // A voice that may be active, or any write to the buffer since it was cleared, means not
    // settled.
    if (voiceManager.mayHaveActiveVoices || !output.hasBeenCleared())
        return false;
    for (auto* smoother : smoothers())
        if (smoother->isRamping())
            return false;
    // Modulators off rest at phase 0; the vibe, EQ and compressor keep no state.
    return autoPanPhase == 0.0 && tremoloPhase == 0.0 && vibeDepth == 0.0f && eq.isFlat() && compBypassed;
}

bool LayerEngine::restThrough (int numSamples)
{
    // Not resting while a release is pending or an instrument was published after the last take.
    if (!atRest || forceRelease.load (std::memory_order_relaxed) ||
        publishedEpoch.load (std::memory_order_acquire) != takenEpoch)
        return false;

    std::array<float, 18> now;
    takeParameters (now);
    // Compared as bits: a value that is not a number still counts as unchanged.
    if (std::memcmp (now.data(), parametersTaken.data(), sizeof (now)) != 0)
        return false;

    // All that moves in a silent layer: the vibrato's clock and the meters' fall.
    if (numSamples >= 1)
        voiceManager.advanceVibrato (numSamples);
    const float decay = meterDecayOver (numSamples);
    // Meters fall by the same power process would apply over this many samples.
    for (auto& side : level)
        side = std::max (0.0f, decay * side);
    return true;
}

void LayerEngine::updateVoiceCounts()
{
    // With no voice possibly active the loop is skipped and all three counts are 0.
    int active = 0, previous = 0, heldPrevious = 0;
    if (voiceManager.mayHaveActiveVoices)
    {
        for (int v = 0; v < voiceManager.voiceEnd; ++v)
        {
            const auto& voice = voiceManager.voices[(size_t) v];
            if (!voice.active)
                continue;
            ++active;
            if (voice.onPreviousInstrument)
            {
                ++previous;
                // Held means on the previous instrument and not yet in its release stage.
                if (voice.ampEnvelope.stage != Envelope::Stage::release)
                    ++heldPrevious;
            }
        }
    }
    activeVoices = active;
    previousInstrumentVoices = previous;
    heldPreviousInstrumentVoices = heldPrevious;
    // The count already includes the voices marked for the taken publication.
    // One release store of both: a reader that sees this count is ordered
    // after every read this slice made of the instruments the voices played.
    handOverWord.store (((std::uint64_t) takenEpoch << 32) | (std::uint32_t) previous, std::memory_order_release);
}

void LayerEngine::processVibe (juce::AudioBuffer<float>& output, int numSamples)
{
    if (numSamples < 1)
        return;

    vibeTargetDepth = percent (parameters.vibe);
    vibeRateHz = std::clamp ((float) parameters.vibeRate, 0.05f, 8.0f);

    // Skipped while the target is 0 and the depth has glided below 0.00001; the depth is then set
    // to exactly 0 so settledAfter can see it.
    if (vibeTargetDepth <= 0.0f && vibeDepth <= 0.00001f)
    {
        vibeDepth = 0.0f;
        return;
    }

    const double rate = vibeSampleRate;
    const float phaseStep = (float) (twoPi * vibeRateHz / rate);
    // Capping the stage frequencies at 0.45 of the rate keeps the tan argument below π/2.
    const double highest = 0.45 * rate;
    const int sides = std::min (output.getNumChannels(), 2);
    float* channels[2] = {output.getWritePointer (0), sides > 1 ? output.getWritePointer (1) : nullptr};

    for (int i = 0; i < numSamples; ++i)
    {
        vibeDepth += (vibeTargetDepth - vibeDepth) * vibeSmoothing;
        vibePhase += phaseStep;
        if (vibePhase > twoPiF)
            vibePhase -= twoPiF;

        for (int side = 0; side < sides; ++side)
        {
            // The second side runs a quarter cycle ahead; s lies in 0..1.
            const float s = 0.5f + 0.5f * std::sin (vibePhase + (float) side * (float) (pi / 2.0));
            // Smoothstep of s times depth: s = 0.5 gives 0.5·depth.
            const double m = vibeDepth * s * s * (3.0f - 2.0f * s);
            const float x = channels[side][i];
            // The chain's last output is fed back, scaled by 0.2·depth.
            float u = x + 0.2f * vibeDepth * vibeFeedback[(size_t) side];

            for (size_t k = 0; k < 4; ++k)
            {
                const double f = std::min (vibeBases[k] * std::pow (vibeRatios[k], m), highest);
                // A first-order all-pass per stage: at 48 kHz and f = 120 Hz, t ≈ 0.00785 and a ≈
                // -0.984.
                const double t = std::tan (pi * f / rate);
                const auto a = (float) ((t - 1.0) / (t + 1.0));
                auto& state = vibeState[(size_t) side][k];
                // state holds the stage's previous input and previous output.
                const float y = a * u + state[0] - a * state[1];
                state[0] = u;
                state[1] = y;
                u = y;
            }

            // Clamping keeps the feedback bounded.
            vibeFeedback[(size_t) side] = std::clamp (u, -2.0f, 2.0f);
            // Blends dry and filtered signal by depth.
            channels[side][i] = x * (1.0f - vibeDepth) + vibeDepth * u;
        }
    }
}

void LayerEngine::processCompressor (juce::AudioBuffer<float>& output, int numSamples)
{
    const float amount = percent (parameters.comp);
    // Recomputed only when the amount changes: 0.5 gives a threshold of -17 dB, a ratio of 3.5 and
    // makeup of 8.5 dB.
    if (amount != compAmountTaken)
    {
        compAmountTaken = amount;
        compThresholdDb = -2.0f - 30.0f * amount;
        compRatio = 1.0f + 5.0f * amount;
        compKneeDb = 6.0f;
        compMakeupDb = -0.7f * (1.0f - 1.0f / compRatio) * compThresholdDb;
        compMakeupGain = std::pow (10.0f, compMakeupDb / 20.0f);
        // Below 0.1 % the compressor does nothing, which settledAfter also requires.
        compBypassed = amount < 0.001f;
    }

    if (compBypassed || numSamples < 1)
        return;

    const float slope = 1.0f - 1.0f / compRatio;
    const float halfKnee = compKneeDb * 0.5f;
    float* left = output.getWritePointer (0);
    float* right = output.getNumChannels() > 1 ? output.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // One detector for both sides, driven by the louder one, so they are reduced alike.
        const float peak = std::max (std::abs (left[i]), right != nullptr ? std::abs (right[i]) : 0.0f);
        const float x = peak > 0.000001f ? 20.0f * std::log10 (peak) : -120.0f;
        const float coefficient = x > compEnvelopeDb ? compAttack : compRelease;
        compEnvelopeDb = coefficient * compEnvelopeDb + (1.0f - coefficient) * x;

        const float over = compEnvelopeDb - compThresholdDb;
        float reduction = 0.0f;
        // Full slope from half a knee above the threshold; inside ±3 dB a quadratic curve joins
        // it: at over = 0 the reduction is 9·slope/12, that is 0.75·slope dB.
        if (over >= halfKnee)
            reduction = over * slope;
        else if (over > -halfKnee)
            reduction = (over + halfKnee) * (over + halfKnee) * slope / (4.0f * halfKnee);

        const float gain = compMakeupGain * std::pow (10.0f, -reduction / 20.0f);
        left[i] *= gain;
        if (right != nullptr)
            right[i] *= gain;
    }
}

void LayerEngine::applyVolumeAndPan (juce::AudioBuffer<float>& output, int numSamples)
{
    const bool stereo = output.getNumChannels() > 1;

    // Fixed gains take one applyGain per channel.
    if (!volumeGain.isRamping() && !panLeft.isRamping() && !panRight.isRamping())
    {
        const float volume = volumeGain.current();
        output.applyGain (0, 0, numSamples, volume * panLeft.current());
        if (stereo)
            output.applyGain (1, 0, numSamples, volume * panRight.current());
        return;
    }

    float* left = output.getWritePointer (0);
    float* right = stereo ? output.getWritePointer (1) : nullptr;

    // panRight advances even in mono, so all three smoothers stay in step.
    for (int i = 0; i < numSamples; ++i)
    {
        const float volume = volumeGain.next();
        left[i] *= volume * panLeft.next();
        const float rightGain = volume * panRight.next();
        if (right != nullptr)
            right[i] *= rightGain;
    }
}

void LayerEngine::addSend (juce::AudioBuffer<float>& bus, const juce::AudioBuffer<float>& source,
                           LinearSmoothedParameter& gain, int numSamples)
{
    // A fixed gain of 0 adds nothing to the bus.
    if (!gain.isRamping())
    {
        const float g = gain.current();
        if (g > 0.0f)
            for (int c = 0; c < 2; ++c)
                bus.addFrom (c, 0, source, c, 0, numSamples, g);
        return;
    }

    float* busLeft = bus.getWritePointer (0);
    float* busRight = bus.getWritePointer (1);
    const float* sourceLeft = source.getReadPointer (0);
    const float* sourceRight = source.getReadPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = gain.next();
        busLeft[i] += sourceLeft[i] * g;
        busRight[i] += sourceRight[i] * g;
    }
}

float LayerEngine::meterDecayOver (int numSamples) noexcept
{
    // Slices mostly have one length, so the power is kept for the next.
    if (numSamples != meterDecaySamples)
    {
        meterDecaySamples = numSamples;
        // For a 512-sample slice this is meterDecay^512; a slice of 0 uses one sample's decay.
        meterDecayTaken = std::pow (meterDecay, (float) std::max (numSamples, 1));
    }
    return meterDecayTaken;
}

void LayerEngine::updateMeters (const juce::AudioBuffer<float>& output, int numSamples)
{
    const float decay = meterDecayOver (numSamples);

    for (int c = 0; c < std::min (output.getNumChannels(), 2); ++c)
    {
        const float peak = output.getMagnitude (c, 0, numSamples);
        // The meter jumps up to a new peak at once and otherwise falls by the decay.
        level[(size_t) c] = std::max (peak, decay * level[(size_t) c]);
    }
}
} // namespace kzr
