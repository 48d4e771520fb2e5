#include "engine/Voice.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr float int16Scale = 1.0f / 32768.0f;
    // Envelope levels are computed ahead in chunks of this many samples.
    constexpr int chunkSize = 128;

    inline float catmullRom (float y0, float y1, float y2, float y3, float f) noexcept
    {
        const float c1 = (y2 - y0) * 0.5f;
        const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - y3 * 0.5f;
        const float c3 = (y3 - y0) * 0.5f + 1.5f * (y1 - y2);
        return ((c3 * f + c2) * f + c1) * f + y1;
    }

    float velocityGain (int velocity, float veltrackPercent)
    {
        const float v = (float) std::min (velocity, 127) / 127.0f;
        const float t = std::clamp (veltrackPercent / 100.0f, -1.0f, 1.0f);
        return std::clamp (1.0f + t * (v * v - 1.0f), 0.0f, 1.0f);
    }

    // Hold and decay get longer for low keys and shorter for high ones; key 60
    // keeps the region's time.
    void scaleByKey (RegionEnvelope& envelope, int key)
    {
        if (envelope.keynumToHold != 0.0f)
            envelope.hold *= (float) std::pow (2.0, (60 - key) * (double) envelope.keynumToHold / 1200.0);
        if (envelope.keynumToDecay != 0.0f)
            envelope.decay *= (float) std::pow (2.0, (60 - key) * (double) envelope.keynumToDecay / 1200.0);
    }

    void startEnvelope (Envelope& envelope, const RegionEnvelope& settings, int key, double rate, float releaseTime)
    {
        envelope.settings = settings;
        scaleByKey (envelope.settings, key);
        envelope.sampleRate = rate;
        envelope.level = 0.0f;
        envelope.sustainLevel = std::clamp (settings.sustain, 0.0f, 1.0f);
        envelope.releaseTime = releaseTime;
        envelope.enterStage (Envelope::Stage::delay);
    }
} // namespace

bool Voice::trigger (const Instrument& newInstrument, const Region& newRegion, int key, int velocity, int midiChannel,
                     std::uint32_t newSerial, double outputRate, const LayerVoiceControls& controls,
                     double pitchBendRatio)
{
    if (newRegion.sampleIndex < 0 || (size_t) newRegion.sampleIndex >= newInstrument.samples.size())
        return false;

    const auto& newSample = newInstrument.samples[(size_t) newRegion.sampleIndex];
    // A rate that is not above 0 would stall the read position or run it backwards.
    if (newSample.frames < 2 || !(newSample.sampleRate > 0.0) || !(outputRate > 0.0))
        return false;

    instrument = &newInstrument;
    region = &newRegion;
    sample = &newSample;

    note = key;
    channel = midiChannel;
    serial = newSerial;
    onPreviousInstrument = false;
    sustainedByPedal = false;

    // Positions stay inside the sample even for an instrument built by hand.
    const std::int64_t frames = newSample.frames;
    end = newRegion.end > 0 ? std::min (newRegion.end, frames) : frames;
    start = std::clamp<std::int64_t> (newRegion.start, 0, end - 1);
    loopStart = std::clamp<std::int64_t> (newRegion.loopStart, 0, frames);
    loopEnd = std::clamp<std::int64_t> (newRegion.loopEnd, 0, frames);
    looping = newRegion.loopMode != Region::LoopMode::none && loopEnd - loopStart > 1;

    sampleRate = outputRate;
    position = (double) start;

    const float volume = newRegion.volumeDb > -60.0f ? std::pow (10.0f, newRegion.volumeDb / 20.0f) : 0.0f;
    const float gain = velocityGain (velocity, newRegion.ampVeltrackPercent) * volume;
    const double angle = ((double) std::clamp (newRegion.pan, -1.0f, 1.0f) + 1.0) * pi / 4.0;
    gainLeft = gain * (float) std::cos (angle);
    gainRight = gain * (float) std::sin (angle);

    baseRatio = std::pow (2.0, (double) newRegion.tuneCents / 1200.0) * (newSample.sampleRate / outputRate) *
                std::pow (2.0, (key - newRegion.rootKey) * (double) newRegion.keytrackCents / 100.0 / 12.0);

    float ampRelease = newRegion.ampEnv.release < 0.05f ? 0.3f : newRegion.ampEnv.release;
    if (controls.releaseSeconds > 0.01001f)
        ampRelease = std::clamp (controls.releaseSeconds, 0.01f, 10.0f);

    startEnvelope (ampEnvelope, newRegion.ampEnv, key, outputRate, ampRelease);
    startEnvelope (filterEnvelope, newRegion.filterEnv, key, outputRate, newRegion.filterEnv.release);

    ic1eq[0] = ic1eq[1] = ic2eq[0] = ic2eq[1] = 0.0f;
    filterActive = false;
    filterReset = false;
    lastCutoff = -1.0f;
    active = true;

    increment = baseRatio * controls.pitchRatio * pitchBendRatio;
    computeFilter (controls);
    return true;
}

void Voice::release (ReleaseStyle style)
{
    const auto stage = ampEnvelope.stage;
    if (style == ReleaseStyle::noteOff && stage == Envelope::Stage::release)
        return;

    const auto enterRelease = [] (Envelope& envelope)
    {
        const auto s = envelope.stage;
        if (s != Envelope::Stage::idle && s != Envelope::Stage::release && s != Envelope::Stage::done)
            envelope.enterStage (Envelope::Stage::release);
    };

    enterRelease (ampEnvelope);
    enterRelease (filterEnvelope);

    if (looping && region != nullptr && region->loopMode == Region::LoopMode::untilRelease)
        looping = false;
}

void Voice::quickRelease()
{
    ampEnvelope.releaseTime = 0.005f;
    ampEnvelope.enterStage (Envelope::Stage::release);
}

void Voice::kill()
{
    ampEnvelope.level = 0.0f;
    ampEnvelope.stage = Envelope::Stage::done;
    active = false;
}

void Voice::computeFilter (const LayerVoiceControls& controls)
{
    double cutoff = region != nullptr ? region->cutoffHz : 20000.0;
    if (region != nullptr && region->filterEnvDepthCents != 0.0f)
        cutoff *= std::pow (2.0, (double) region->filterEnvDepthCents * filterEnvelope.level / 1200.0);

    const double fc = std::min ((double) controls.cutoffHz, cutoff);
    const double highest = 0.45 * sampleRate;

    // Out of the path while the cutoff stays high; once in, it stays in so
    // that its state never jumps.
    if (!filterActive && (fc >= 19000.0 || fc >= highest))
        return;

    if (std::abs (fc - (double) lastCutoff) > 0.5)
    {
        const double resonance = std::min ((double) (region != nullptr ? region->resonanceDb : 0.0f), 40.0);
        const double q = 0.7071 * std::pow (10.0, resonance / 20.0);
        const double damping = resonance < 0.0 ? 1.0 / 0.7071 : 1.0 / q;
        const double f = fc < 10.0 ? 10.0 : std::min (fc, highest);
        const double gain = std::tan (pi * f / sampleRate);
        const double c1 = 1.0 / (1.0 + gain * (gain + damping));
        const double c2 = gain * c1;

        g = (float) gain;
        k = (float) damping;
        a1 = (float) c1;
        a2 = (float) c2;
        a3 = (float) (gain * c2);
        lastCutoff = (float) fc;
    }

    if (!filterActive)
        filterReset = true;
    filterActive = true;
}

std::int64_t Voice::mapIndex (std::int64_t index) const noexcept
{
    if (looping)
    {
        if (index >= loopEnd)
            return loopStart + (index - loopEnd) % (loopEnd - loopStart);
        return std::max (index, start);
    }
    return std::clamp (index, start, end - 1);
}

template <typename T>
float Voice::interpolate (const T* data, std::int64_t index, float fraction) const
{
    return catmullRom ((float) data[mapIndex (index - 1)], (float) data[mapIndex (index)],
                       (float) data[mapIndex (index + 1)], (float) data[mapIndex (index + 2)], fraction);
}

template float Voice::interpolate<std::int16_t> (const std::int16_t*, std::int64_t, float) const;
template float Voice::interpolate<float> (const float*, std::int64_t, float) const;

namespace
{
    template <typename T>
    const T* channelData (const SampleData& sample, int channel);

    template <>
    const std::int16_t* channelData<std::int16_t> (const SampleData& sample, int channel)
    {
        const auto* base = sample.mapped != nullptr ? sample.mapped : sample.int16Data.data();
        return base + (size_t) channel * (size_t) sample.frames;
    }

    template <>
    const float* channelData<float> (const SampleData& sample, int channel)
    {
        return sample.floatData.data() + (size_t) channel * (size_t) sample.frames;
    }
} // namespace

template <typename T, bool stereo, bool filtered>
int Voice::renderSamples (float* left, float* right, int count)
{
    const T* data0 = channelData<T> (*sample, 0);
    const T* data1 = stereo ? channelData<T> (*sample, 1) : data0;

    // Within [safeLow, safeHigh) all four points are plain neighbours: no mapping.
    const std::int64_t safeLow = start + 1;
    const std::int64_t safeHigh = (looping ? loopEnd : end) - 2;
    const double limit = looping ? (double) loopEnd : (double) (end - 1);
    const double loopLength = (double) (loopEnd - loopStart);

    if (filtered && filterReset)
    {
        filterReset = false;
        const auto i = (std::int64_t) position;
        const auto f = (float) (position - (double) i);
        ic1eq[0] = ic1eq[1] = 0.0f;
        ic2eq[0] = interpolate (data0, i, f);
        ic2eq[1] = stereo ? interpolate (data1, i, f) : ic2eq[0];
    }

    // The state-variable update, regrouped so that each state depends on the
    // previous one through one multiply and one add.
    const float c2 = a2, c3 = a3;
    const float k1 = 2.0f * a1 - 1.0f, k2 = 2.0f * a2, k3 = 2.0f * a3;
    float s1L = ic1eq[0], s2L = ic2eq[0], s1R = ic1eq[1], s2R = ic2eq[1];

    const auto filter = [&] (float x, float& s1, float& s2)
    {
        const float v3 = x - s2;
        const float low = s2 + c2 * s1 + c3 * v3;
        const float nextS2 = s2 + k2 * s1 + k3 * v3;
        s1 = k1 * s1 + k2 * v3;
        s2 = nextS2;
        return low;
    };

    const auto mix = [&] (int n, float l, float r)
    {
        if constexpr (filtered)
        {
            l = filter (l, s1L, s2L);
            if constexpr (stereo)
                r = filter (r, s1R, s2R);
        }
        left[n] = l;
        if constexpr (stereo)
            right[n] = r;
    };

    double pos = position;
    const double step = increment;
    int n = 0;

    while (n < count)
    {
        // A run of samples that read plain neighbours and cross neither the
        // loop end nor the sample end: no checks inside. A margin of one step
        // covers rounding in the position sum.
        if (pos >= (double) safeLow && step > 0.0)
        {
            const double room = (std::min ((double) safeHigh, limit - step) - pos) / step - 1.0;
            const int run = room > 0.0 ? (int) std::min (room, (double) (count - n)) : 0;

            for (const int runEnd = n + run; n < runEnd; ++n)
            {
                const auto i = (std::int64_t) pos;
                const auto f = (float) (pos - (double) i);
                const T* p = data0 + i;

                if constexpr (stereo)
                {
                    // Two sides share the cubic's weights on the four points.
                    const float f2 = f * f, f3 = f2 * f;
                    const float w0 = 0.5f * (2.0f * f2 - f3 - f);
                    const float w1 = 0.5f * (3.0f * f3 - 5.0f * f2) + 1.0f;
                    const float w2 = 0.5f * (4.0f * f2 - 3.0f * f3 + f);
                    const float w3 = 0.5f * (f3 - f2);
                    const T* q = data1 + i;
                    mix (n, (w0 * (float) p[-1] + w1 * (float) p[0]) + (w2 * (float) p[1] + w3 * (float) p[2]),
                         (w0 * (float) q[-1] + w1 * (float) q[0]) + (w2 * (float) q[1] + w3 * (float) q[2]));
                }
                else
                {
                    mix (n, catmullRom ((float) p[-1], (float) p[0], (float) p[1], (float) p[2], f), 0.0f);
                }
                pos += step;
            }

            if (n >= count)
                break;
        }

        // One sample near an edge: mapped indices, then the loop or end check.
        const auto i = (std::int64_t) pos;
        const auto f = (float) (pos - (double) i);
        mix (n, interpolate (data0, i, f), stereo ? interpolate (data1, i, f) : 0.0f);
        ++n;
        pos += step;

        if (pos >= limit)
        {
            if (!looping)
            {
                active = false;
                break;
            }
            pos = (double) loopStart + std::fmod (pos - (double) loopStart, loopLength);
        }
    }

    position = pos;
    ic1eq[0] = s1L;
    ic2eq[0] = s2L;
    if constexpr (stereo)
    {
        ic1eq[1] = s1R;
        ic2eq[1] = s2R;
    }
    else
    {
        // A mono voice filters one side; the other side's state is its twin.
        ic1eq[1] = s1L;
        ic2eq[1] = s2L;
    }
    return n;
}

template <typename T>
int Voice::renderSamples (float* left, float* right, int count)
{
    const bool stereo = sample->channels >= 2;

    if (filterActive)
        return stereo ? renderSamples<T, true, true> (left, right, count)
                      : renderSamples<T, false, true> (left, right, count);

    return stereo ? renderSamples<T, true, false> (left, right, count)
                  : renderSamples<T, false, false> (left, right, count);
}

void Voice::render (float* left, float* right, int count)
{
    float levels[chunkSize];
    float filterLevels[chunkSize];
    float voiceLeft[chunkSize];
    float voiceRight[chunkSize];
    const bool filterEnvelopeMatters = region->filterEnvDepthCents != 0.0f;
    const bool int16 = sample->format == SampleData::Format::int16;
    const bool stereo = sample->channels >= 2;
    const float scale = int16 ? int16Scale : 1.0f;

    while (count > 0 && active)
    {
        const int n = std::min (count, chunkSize);
        const int live = ampEnvelope.render (levels, n);

        // The filter envelope is only read when it moves the cutoff.
        if (filterEnvelopeMatters)
            filterEnvelope.render (filterLevels, n);

        // The voice's own signal first, then one plain loop applies the
        // envelope and the gains and adds it to the outputs.
        const int produced = live < 1 ? 0
                             : int16  ? renderSamples<std::int16_t> (voiceLeft, voiceRight, live)
                                      : renderSamples<float> (voiceLeft, voiceRight, live);

        const float* sourceRight = stereo ? voiceRight : voiceLeft;
        const float gl = gainLeft * scale;
        const float gr = gainRight * scale;
        for (int i = 0; i < produced; ++i)
        {
            left[i] += levels[i] * voiceLeft[i] * gl;
            right[i] += levels[i] * sourceRight[i] * gr;
        }

        if (live < n)
            active = false;

        left += n;
        right += n;
        count -= n;
    }
}
} // namespace kzr
