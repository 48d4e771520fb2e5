#include "engine/Voice.h"

#include "engine/FourSamples.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kzr
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr float int16Scale = 1.0f / 32768.0f;
    // Envelope levels are computed ahead in chunks of this many samples.
    constexpr int chunkSize = 128;

    // As four::catmullRom, one value.
    inline float catmullRom (float y0, float y1, float y2, float y3, float f) noexcept
    {
        const float f2 = f * f;
        const float w0 = ((-0.5f * f + 1.0f) * f - 0.5f) * f;
        const float w1 = (1.5f * f - 2.5f) * f2 + 1.0f;
        const float w2 = ((-1.5f * f + 2.0f) * f + 0.5f) * f;
        const float w3 = (0.5f * f - 0.5f) * f2;
        return (w0 * y0 + w1 * y1) + (w2 * y2 + w3 * y3);
    }

    // Series for small arguments, exact to double rounding below 1/64 (exp2)
    // and 0.01 (tan): the first term left out is under 1e-17 of the sum.
    namespace nearOne
    {
        inline double exp2 (double x) noexcept
        {
            const double y = x * 0.69314718055994530942;
            return 1.0 + y * (1.0 + y * (1.0 / 2 + y * (1.0 / 6 + y * (1.0 / 24 + y * (1.0 / 120 + y * (1.0 / 720))))));
        }

        inline double tan (double x) noexcept
        {
            const double x2 = x * x;
            return x * (1.0 + x2 * (1.0 / 3 + x2 * (2.0 / 15 + x2 * (17.0 / 315))));
        }
    } // namespace nearOne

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
    envelopeLevelTaken = -1.0f;
    envelopeFactor = 1.0;
    gainFrequency = -1.0;
    // The region's resonance as the filter's damping, taken once per note.
    const double resonance = std::min ((double) newRegion.resonanceDb, 40.0);
    damping = resonance < 0.0 ? 1.0 / 0.7071 : 1.0 / (0.7071 * std::pow (10.0, resonance / 20.0));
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
    updateFilter (controls);
}

// Both are inlined into each build of render() as well.
[[gnu::always_inline]] inline void Voice::updateFilter (const LayerVoiceControls& controls)
{
    double cutoff = region != nullptr ? region->cutoffHz : 20000.0;
    if (region != nullptr && region->filterEnvDepthCents != 0.0f)
    {
        // The envelope often holds still (sustain), so its last factor is kept.
        if (filterEnvelope.level != envelopeLevelTaken)
        {
            // A small move of the level multiplies the last factor by a short
            // series instead of taking a new power (the same to about 1e-14).
            const double depth = (double) region->filterEnvDepthCents / 1200.0;
            const double delta = depth * ((double) filterEnvelope.level - (double) envelopeLevelTaken);
            if (envelopeLevelTaken >= 0.0f && std::abs (delta) < 1.0 / 64.0)
                envelopeFactor *= nearOne::exp2 (delta);
            else
                envelopeFactor = std::exp2 (depth * filterEnvelope.level);
            envelopeLevelTaken = filterEnvelope.level;
        }
        cutoff *= envelopeFactor;
    }

    const double fc = std::min ((double) controls.cutoffHz, cutoff);
    const double highest = 0.45 * sampleRate;

    // Out of the path while the cutoff stays high; once in, it stays in so
    // that its state never jumps.
    if (!filterActive && (fc >= 19000.0 || fc >= highest))
        return;

    if (std::abs (fc - (double) lastCutoff) > 0.5)
    {
        const double f = fc < 10.0 ? 10.0 : std::min (fc, highest);
        // A small move of the frequency turns the last tangent by the tangent
        // of the difference: tan (a + b) = (tan a + tan b) / (1 - tan a tan b).
        const double turn = pi * (f - gainFrequency) / sampleRate;
        if (gainFrequency > 0.0 && std::abs (turn) < 0.01)
        {
            const double t = nearOne::tan (turn);
            filterGain = (filterGain + t) / (1.0 - filterGain * t);
        }
        else
        {
            filterGain = std::tan (pi * f / sampleRate);
        }
        gainFrequency = f;
        const double gain = filterGain;
        const double c1 = 1.0 / (1.0 + gain * (gain + damping));
        const double c2 = gain * c1;

        g = (float) gain;
        k = (float) damping;
        a1 = (float) c1;
        a2 = (float) c2;
        a3 = (float) (gain * c2);
        lastCutoff = (float) fc;
        computeFilterBlock();
    }

    if (!filterActive)
        filterReset = true;
    filterActive = true;
}

[[gnu::always_inline]] inline void Voice::computeFilterBlock()
{
    // One step of the filter as a state-space system, from the float
    // coefficients the per-sample step uses:
    //   s1' = k1 s1 - k2 s2 + k2 x,  s2' = k2 s1 + (1 - k3) s2 + k3 x,
    //   low = c2 s1 + (1 - c3) s2 + c3 x.
    // Four steps unrolled in double give the weights of FilterBlock. The row
    // c a^j and the column a^j b are carried from one step to the next, so
    // no matrix power is formed but a^4.
    const double k1 = 2.0 * a1 - 1.0, k2 = 2.0 * a2, k3 = 2.0 * a3;
    const double m00 = k1, m01 = -k2, m10 = k2, m11 = 1.0 - k3;
    const double b0 = k2, b1 = k3;
    const double d = a3;

    // rows[j] = c a^j, columns[j] = a^j b.
    double rows[4][2], columns[4][2];
    rows[0][0] = a2;
    rows[0][1] = 1.0 - a3;
    columns[0][0] = b0;
    columns[0][1] = b1;
    for (size_t j = 1; j < 4; ++j)
    {
        rows[j][0] = rows[j - 1][0] * m00 + rows[j - 1][1] * m10;
        rows[j][1] = rows[j - 1][0] * m01 + rows[j - 1][1] * m11;
        columns[j][0] = m00 * columns[j - 1][0] + m01 * columns[j - 1][1];
        columns[j][1] = m10 * columns[j - 1][0] + m11 * columns[j - 1][1];
    }

    // Output j depends on the state through c a^j and on input i <= j through
    // c a^(j - i - 1) b (or d for i = j).
    double response[4];
    response[0] = d;
    for (size_t s = 1; s < 4; ++s)
        response[s] = rows[s - 1][0] * columns[0][0] + rows[s - 1][1] * columns[0][1];

    auto& block = filterBlock;
    for (size_t j = 0; j < 4; ++j)
    {
        block.fromS1[j] = (float) rows[j][0];
        block.fromS2[j] = (float) rows[j][1];
        for (size_t i = 0; i < 4; ++i)
            block.fromX[i][j] = i <= j ? (float) response[j - i] : 0.0f;
    }

    // The state four steps on: a^4 s + sum of a^(3 - i) b x_i.
    const double p00 = m00 * m00 + m01 * m10, p01 = m00 * m01 + m01 * m11;
    const double p10 = m10 * m00 + m11 * m10, p11 = m10 * m01 + m11 * m11;
    block.fromS1[4] = (float) (p00 * p00 + p01 * p10);
    block.fromS1[5] = (float) (p10 * p00 + p11 * p10);
    block.fromS2[4] = (float) (p00 * p01 + p01 * p11);
    block.fromS2[5] = (float) (p10 * p01 + p11 * p11);
    for (size_t i = 0; i < 4; ++i)
        for (size_t r = 0; r < 2; ++r)
            block.fromX[i][4 + r] = (float) columns[3 - i][r];
}

[[gnu::always_inline]] inline std::int64_t Voice::mapIndex (std::int64_t index) const noexcept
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
[[gnu::always_inline]] inline float Voice::interpolate (const T* data, std::int64_t index, float fraction) const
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

// Inlined into each build of render() below, so that the build for newer
// processors carries it too.
template <typename T, bool stereo, bool filtered>
[[gnu::always_inline]] inline int Voice::renderSamples (float* left, float* right, const float* levels, float gainL,
                                                        float gainR, int count)
{
    const T* data0 = channelData<T> (*sample, 0);
    const T* data1 = stereo ? channelData<T> (*sample, 1) : data0;

    // Within [safeLow, safeHigh) all four points are plain neighbours: no mapping.
    const std::int64_t safeLow = start + 1;
    const std::int64_t safeHigh = (looping ? loopEnd : end) - 2;
    // Groups read with 32-bit indices; a longer sample takes the edge path.
    const bool groups = safeHigh < std::numeric_limits<std::int32_t>::max();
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

    // Four samples of one side through the filter: the outputs and the new
    // state come straight from the old state and the four inputs.
    const auto& block = filterBlock;
    const auto filterFour = [&block] (four::Vec4 x, float& s1, float& s2)
    {
        const four::Vec8 sum = (block.fromX[0] * x[0] + block.fromX[1] * x[1]) +
                               (block.fromX[2] * x[2] + block.fromX[3] * x[3]) +
                               (block.fromS1 * s1 + block.fromS2 * s2);
        s1 = sum[4];
        s2 = sum[5];
        return four::Vec4{sum[0], sum[1], sum[2], sum[3]};
    };

    // A mono voice feeds both outputs from its one side.
    const auto mix = [&] (int n, float l, float r)
    {
        if constexpr (filtered)
        {
            l = filter (l, s1L, s2L);
            if constexpr (stereo)
                r = filter (r, s1R, s2R);
        }
        left[n] += levels[n] * l * gainL;
        right[n] += levels[n] * (stereo ? r : l) * gainR;
    };

    const four::Vec4 gainL4 = four::splat (gainL), gainR4 = four::splat (gainR);
    double pos = position;
    const double step = increment;
    int n = 0;

    while (n < count)
    {
        // A run of samples that read plain neighbours and cross neither the
        // loop end nor the sample end: no checks inside. A margin of one step
        // covers rounding in the position sum.
        if (groups && pos >= (double) safeLow && step > 0.0)
        {
            const double room = (std::min ((double) safeHigh, limit - step) - pos) / step - 1.0;
            const int run = room > 0.0 ? (int) std::min (room, (double) (count - n)) : 0;

            // Groups of four within the run; the few left over take the
            // edge path below. The left side is stored before the right one
            // is read: both may be one array. The four positions of a group
            // are taken from its first one, so the sum of steps is not one
            // long chain of additions.
            const four::Double4 offsets{0.0, step, 2.0 * step, 3.0 * step};
            const double groupStep = 4.0 * step;
            // A group's four read indices and fractions.
            struct Read
            {
                four::Vec4 fraction;
                four::UInt4 index;
            };
            const auto readAt = [&offsets] (double at0)
            {
                const four::Double4 at = four::Double4{at0, at0, at0, at0} + offsets;
                const auto whole = __builtin_convertvector(at, four::Int4);
                // Positions here are at least 1: as unsigned, the indices widen for free.
                return Read{__builtin_convertvector(at - __builtin_convertvector(whole, four::Double4), four::Vec4),
                            (four::UInt4) whole};
            };
            // A group's points interpolated on both sides (a mono voice's right
            // side is its left one), then filtered, scaled and added. Forced
            // inline: a lambda left out of line is built for the baseline only.
            struct Sides
            {
                four::Vec4 left, right;
            };
            const auto interpolated = [&](const Read& read) __attribute__ ((always_inline))
            {
                Sides sides;
                sides.left = four::catmullRom (four::gather (data0, read.index), read.fraction);
                sides.right = sides.left;
                if constexpr (stereo)
                    sides.right = four::catmullRom (four::gather (data1, read.index), read.fraction);
                return sides;
            };
            const auto finish = [&](int at, Sides sides) __attribute__ ((always_inline))
            {
                if constexpr (filtered)
                {
                    sides.left = filterFour (sides.left, s1L, s2L);
                    if constexpr (stereo)
                        sides.right = filterFour (sides.right, s1R, s2R);
                    else
                        sides.right = sides.left;
                }
                const four::Vec4 level = four::load (levels + at);
                four::store (left + at, four::load (left + at) + level * sides.left * gainL4);
                four::store (right + at, four::load (right + at) + level * sides.right * gainR4);
            };

            const int runEnd = n + run - run % 4;

            // Two groups at a time, both read and interpolated first: the
            // second group's reads then start before the first group's result
            // is needed, instead of waiting behind its filter and stores.
            for (; n + 8 <= runEnd; n += 8)
            {
                const Read a = readAt (pos);
                const Read b = readAt (pos + groupStep);
                pos = (pos + groupStep) + groupStep;
                const Sides first = interpolated (a);
                const Sides second = interpolated (b);
                finish (n, first);
                finish (n + 4, second);
            }

            for (; n < runEnd; n += 4)
            {
                const Read a = readAt (pos);
                pos += groupStep;
                finish (n, interpolated (a));
            }

            if (n >= count)
                break;
        }

        // One sample near an edge, or one of the few after the groups: mapped
        // indices, then the loop or end check.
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

KZR_VOICE_LOOP_CLONES void Voice::render (float* left, float* right, int count, const LayerVoiceControls* controls)
{
    if (controls != nullptr)
        updateFilter (*controls);

    float levels[chunkSize];
    const bool filterEnvelopeMatters = region->filterEnvDepthCents != 0.0f;
    const bool int16 = sample->format == SampleData::Format::int16;
    const bool stereo = sample->channels >= 2;
    const float scale = int16 ? int16Scale : 1.0f;
    const float gl = gainLeft * scale;
    const float gr = gainRight * scale;

    while (count > 0 && active)
    {
        const int n = std::min (count, chunkSize);

        // The filter envelope is only read when it moves the cutoff, and then
        // only at the start of the next span.
        if (filterEnvelopeMatters)
            filterEnvelope.skip (n);

        // The amplitude envelope first, then the voice's signal over as many
        // samples (up to the sample's end), scaled and added in one pass.
        const int live = ampEnvelope.renderFalling (levels, n);
        int produced = 0;
        if (int16)
        {
            if (filterActive)
                produced = stereo ? renderSamples<std::int16_t, true, true> (left, right, levels, gl, gr, live)
                                  : renderSamples<std::int16_t, false, true> (left, right, levels, gl, gr, live);
            else
                produced = stereo ? renderSamples<std::int16_t, true, false> (left, right, levels, gl, gr, live)
                                  : renderSamples<std::int16_t, false, false> (left, right, levels, gl, gr, live);
        }
        else if (filterActive)
        {
            produced = stereo ? renderSamples<float, true, true> (left, right, levels, gl, gr, live)
                              : renderSamples<float, false, true> (left, right, levels, gl, gr, live);
        }
        else
        {
            produced = stereo ? renderSamples<float, true, false> (left, right, levels, gl, gr, live)
                              : renderSamples<float, false, false> (left, right, levels, gl, gr, live);
        }

        // Either the envelope or the sample ended within the chunk.
        if (produced < n)
            active = false;

        left += n;
        right += n;
        count -= n;
    }
}
} // namespace kzr
