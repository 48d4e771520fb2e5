/*
 * Plays the pad through a hand-over that never blocks the audio thread. play, on the message
 * thread, keeps currentFile and parks the new pad and key under a spin lock. renderSlice, on the
 * audio thread, only try-locks it, fades every sounding voice out and fades the new pad in on a
 * free voice, or on the quietest of the three. Each voice loops its pad with a crossfade back into
 * the file's start and drops its pad once its fade-out reaches zero. prepare must run before
 * rendering starts.
 */
#include "engine/PadPlayer.h"

#include "engine/ReleasePool.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
PadPlayer::PadPlayer (ReleasePool* pool)
    : releasePool (pool)
{
}

PadPlayer::~PadPlayer()
{
    releaseAll();
}

void PadPlayer::releaseAll()
{
    for (auto& v : voices)
        v.file.reset();

    const juce::SpinLock::ScopedLockType sl (lock);
    pendingFile.reset();
    hasPending = false;
    currentFile.reset();
}

void PadPlayer::play (PadFilePtr pad, int key)
{
    // The pad being replaced may still be fading out in a voice; giving it to the pool keeps
    // another reference to it held off the audio thread.
    if (releasePool != nullptr && currentFile != nullptr)
        releasePool->retain (currentFile);

    currentFile = pad;

    PadFilePtr superseded;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        // A pad handed over but not yet taken by the audio thread is replaced, so only the last
        // play before a slice counts.
        superseded = std::move (pendingFile);
        pendingFile = std::move (pad);
        pendingKey = key;
        hasPending = true;
    }
    // `superseded` is released here, on the message thread.
}

void PadPlayer::prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;

    // A device restart must not silence the pads while their key still shows:
    // the pad that was fading in or steady starts again from its beginning,
    // faded in; pads on their way out stay gone.
    PadFilePtr restarting;

    // Only a voice still rising or holding (targetGain above zero) restarts; if several qualify,
    // the last one in the array wins.
    for (auto& v : voices)
        if (v.file != nullptr && v.targetGain > 0.0f)
            restarting = v.file;

    for (auto& v : voices)
        v = Voice{};

    if (restarting != nullptr)
        startFadeIn (voices[0], std::move (restarting));

    // Starting at the target volume means the first slice has no volume ramp.
    currentGain = volumeGain();
}

void PadPlayer::startFadeIn (Voice& voice, PadFilePtr pad) noexcept
{
    voice.file = std::move (pad);
    voice.position = 0.0;
    voice.gain = 0.0f;
    voice.targetGain = 1.0f;
    // At 48000 Hz the fade lasts 96000 samples, so each sample adds about 0.0000104; the max keeps
    // the fade at least one sample long.
    voice.gainStep = 1.0f / static_cast<float> (std::max (fadeSeconds * sampleRate, 1.0));
}

float PadPlayer::volumeGain() const noexcept
{
    const auto db = getVolumeDb();
    // -6 dB gives 10^(-6/20) ≈ 0.501; anything at or below -40 dB is muted outright rather than
    // made very quiet.
    return db > silentBelowDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

int PadPlayer::activeVoices() const noexcept
{
    return static_cast<int> (
        std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.file != nullptr; }));
}

void PadPlayer::takeHandOver() noexcept
{
    // The audio thread never waits on the message thread: while play holds the lock, the hand-over
    // simply happens on a later slice.
    const juce::SpinLock::ScopedTryLockType sl (lock);

    if (!sl.isLocked() || !hasPending)
        return;

    const auto fade = static_cast<float> (std::max (fadeSeconds * sampleRate, 1.0));

    for (auto& v : voices)
    {
        if (v.file != nullptr)
        {
            v.targetGain = 0.0f;
            v.gainStep = -1.0f / fade;
        }
    }

    // A pad of 1000 frames or fewer is not started, but the old voices still fade out above, so it
    // acts like a stop.
    if (pendingFile != nullptr && pendingFile->sample.frames > minimumFrames)
    {
        auto* chosen = &voices[0];
        // With all three voices busy, the quietest one is cut off and reused; on a tie the
        // earliest is kept.
        auto free = std::find_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.file == nullptr; });

        if (free != voices.end())
            chosen = &*free;
        else
            for (auto& v : voices)
                if (v.gain < chosen->gain)
                    chosen = &v;

        // Backed by currentFile or the release pool: never the last reference.
        startFadeIn (*chosen, pendingFile);
    }

    currentKey.store (pendingFile != nullptr ? pendingKey : -1, std::memory_order_relaxed);
    pendingFile.reset();
    hasPending = false;
}

void PadPlayer::renderSlice (float* left, float* right, int numSamples) noexcept
{
    takeHandOver();

    const float target = volumeGain();
    // The volume change is spread linearly over the slice instead of jumping: from 0.5 to 0.25
    // over 256 samples, each sample lowers it by about 0.00098.
    const float volumeStep = numSamples >= 1 ? (target - currentGain) / static_cast<float> (numSamples) : 0.0f;

    for (auto& v : voices)
        if (v.file != nullptr)
            renderVoice (v, left, right, numSamples, currentGain, volumeStep);

    currentGain = target;
    sounding = activeVoices() > 0;
}

bool PadPlayer::renderVoice (Voice& voice, float* left, float* right, int numSamples, float gainStart,
                             float gainStep) noexcept
{
    const auto& pad = *voice.file;
    const auto& sample = pad.sample;
    const double rate = pad.sampleRate;
    // Frames advanced per output sample: a 44100 Hz file on a 48000 Hz device steps 0.91875.
    const double ratio = rate > 0.0 ? rate / sampleRate : 1.0;
    const int frames = sample.frames;
    // The crossfade never covers more than half the pad: after the wrap,
    // playback resumes at `xfade`, which must lie before the crossfade zone.
    const double xfade = std::max (1.0, std::min (std::floor (rate * loopCrossfadeSeconds), std::floor (frames / 2.0)));
    // A 44100 Hz pad of 200000 frames gets xfade 66150 and loopStart 133850; a 1500-frame pad gets
    // xfade 750 and loopStart 750.
    const double loopStart = std::max (1.0, static_cast<double> (frames) - xfade);

    const std::int16_t* ch0 = sample.int16Channel (0);
    const std::int16_t* ch1 = sample.channels >= 2 && sample.mapped == nullptr ? sample.int16Channel (1) : ch0;

    const auto read = [frames] (const std::int16_t* data, double pos) noexcept
    {
        const int i0 = juce::jlimit (0, frames - 1, static_cast<int> (pos));
        // The second index wraps to frame 0, so interpolation at the last frame blends toward the
        // start; dividing by 32768 maps int16 to about -1..1.
        const int i1 = i0 + 1 >= frames ? 0 : i0 + 1;
        const float f = static_cast<float> (pos - i0);
        const float a = data[i0];
        return (a + f * (static_cast<float> (data[i1]) - a)) / 32768.0f;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        if (voice.gainStep != 0.0f)
        {
            voice.gain += voice.gainStep;

            if ((voice.gainStep > 0.0f && voice.gain >= voice.targetGain) ||
                (voice.gainStep < 0.0f && voice.gain <= voice.targetGain))
            {
                voice.gain = voice.targetGain;
                voice.gainStep = 0.0f;
            }
        }

        // A voice whose fade-out has ended empties itself, which is how activeVoices and sounding
        // fall back.
        if (voice.gain <= 0.0f && voice.targetGain <= 0.0f)
        {
            voice.file.reset(); // backed by currentFile or the release pool
            return false;
        }

        float l = read (ch0, voice.position);
        float r = read (ch1, voice.position);

        if (voice.position >= loopStart)
        {
            const double t = voice.position - loopStart;
            // Within the last xfade frames, the file's start (read at t) is blended in and reaches
            // full weight at the end of the file.
            const float w = static_cast<float> (juce::jlimit (0.0, 1.0, t / xfade));
            l = read (ch0, t) * w + l * (1.0f - w);
            r = read (ch1, t) * w + r * (1.0f - w);
        }

        // Both gains apply: the slice's volume ramp and the voice's own fade.
        const float g = (gainStart + static_cast<float> (i) * gainStep) * voice.gain;
        left[i] += g * l;
        right[i] += g * r;

        voice.position += ratio;

        // A step can be longer than the loop (a file rate far above the
        // device's): wrap by the remainder, not by one loop length.
        if (voice.position >= frames)
            voice.position = frames - loopStart + std::fmod (voice.position - frames, loopStart);
    }

    return true;
}
} // namespace kzr
