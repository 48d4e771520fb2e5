/*
 * Turns SoundFont generator amounts into the playback values of a Region. A GeneratorSet records
 * the amount of each operator and whether a zone set it; overlay lets a zone's own generators
 * replace the global zone's. makeRegion takes a preset-level set and an instrument-level set and
 * combines them. For most values the preset amount is added to the instrument amount and the sum
 * is clamped. Key and velocity ranges are intersected, sample offsets are clamped into the sample,
 * and the envelope and filter amounts are converted to seconds, levels and hertz.
 */
#include "instruments/SF2Generators.h"

#include <algorithm>
#include <cmath>

namespace kzr::sf2
{
namespace
{
    constexpr int shortStageCapTimecents = 5000; // delay and hold
    constexpr int longStageCapTimecents = 8000;  // attack, decay, release
    constexpr int defaultTimecents = -12000;

    // Preset-level amount (0 when unset) plus instrument-level amount (the
    // default when unset).
    int summed (const GeneratorSet& preset, const GeneratorSet& instrument, int oper, int instrumentDefault)
    {
        // When neither level sets the operator, the sum is just instrumentDefault. A preset amount
        // only shifts the instrument's value.
        return preset.value (oper, 0) + instrument.value (oper, instrumentDefault);
    }

    int clampedSum (const GeneratorSet& preset, const GeneratorSet& instrument, int oper, int instrumentDefault, int lo,
                    int hi)
    {
        return std::clamp (summed (preset, instrument, oper, instrumentDefault), lo, hi);
    }

    std::int64_t addressOffset (const GeneratorSet& instrument, int fine, int coarse)
    {
        // Each coarse unit counts as 32768 frames. For example, fine -10 with coarse 1 gives
        // 32758; when both are unset the offset is 0.
        return (std::int64_t) instrument.value (fine, 0) + 32768 * (std::int64_t) instrument.value (coarse, 0);
    }

    struct EnvelopeOperators
    {
        int delay, attack, hold, decay, sustain, release, keynumToHold, keynumToDecay;
    };

    RegionEnvelope makeEnvelope (const GeneratorSet& p, const GeneratorSet& i, const EnvelopeOperators& ops,
                                 float (*sustainLevel) (int))
    {
        // With the default of -12000 timecents, envelopeSeconds returns 0, so an unset stage takes
        // no time.
        auto time = [&] (int oper, int cap) { return envelopeSeconds (summed (p, i, oper, defaultTimecents), cap); };

        RegionEnvelope env;
        env.delay = time (ops.delay, shortStageCapTimecents);
        env.attack = time (ops.attack, longStageCapTimecents);
        env.hold = time (ops.hold, shortStageCapTimecents);
        env.decay = time (ops.decay, longStageCapTimecents);
        // An unset sustain passes 0 to the level function, and both level functions map 0 to 1.0,
        // which is full level.
        env.sustain = sustainLevel (summed (p, i, ops.sustain, 0));
        env.release = time (ops.release, longStageCapTimecents);
        env.decayToSustain = 0;
        env.keynumToHold = (float) clampedSum (p, i, ops.keynumToHold, 0, -1200, 1200);
        env.keynumToDecay = (float) clampedSum (p, i, ops.keynumToDecay, 0, -1200, 1200);
        return env;
    }

    // Tenths of a percent of decrease.
    float modSustainLevel (int value)
    {
        // Example: 500 gives 1 - 0.5 = 0.5. Anything at or above 1000 gives 0.
        return (float) (1.0 - std::clamp (value, 0, 1000) / 1000.0);
    }

    // Centibels of attenuation.
    float volSustainLevel (int value)
    {
        // Example: 200 gives 10^-1 = 0.1. The clamp keeps the result between 1 (at 0) and 10^-7.2
        // (at 1440).
        return (float) std::pow (10.0, -std::clamp (value, 0, 1440) / 200.0);
    }
} // namespace

void GeneratorSet::add (const SF2File::Gen& generator)
{
    if (generator.oper >= generatorCount)
        return;
    // A repeated operator simply overwrites the earlier amount.
    amount[generator.oper] = generator.amount;
    isSet[generator.oper] = true;
}

void GeneratorSet::overlay (const GeneratorSet& zone)
{
    // Only operators the zone set are copied; everything else in this set is left as it was.
    for (size_t oper = 0; oper < (size_t) generatorCount; ++oper)
    {
        if (zone.isSet[oper])
        {
            amount[oper] = zone.amount[oper];
            isSet[oper] = true;
        }
    }
}

std::pair<int, int> GeneratorSet::range (int oper) const
{
    if (!has (oper))
        return {0, 127};
    // Example: the amount 0x7F24 gives lo 36 and hi 127. Because the amount is unsigned, the high
    // byte is 0 to 255 and is not clamped to 127 here.
    const int lo = amount[(size_t) oper] & 0xff;
    const int hi = amount[(size_t) oper] >> 8;
    return {std::min (lo, hi), std::max (lo, hi)};
}

float envelopeSeconds (int timecents, int capTimecents)
{
    // Values below -11950 count as zero length, which includes the -12000 default. Otherwise 0
    // gives 1 s and 1200 gives 2 s; a cap of 8000 limits a stage to about 101.6 s.
    if (timecents < -11950)
        return 0.0f;
    return (float) std::exp2 (std::min (timecents, capTimecents) / 1200.0);
}

float cutoffHz (int cents)
{
    // Values at or above 13500, including the unset default, turn into a flat 20000 Hz. Below 1500
    // the input is raised to 1500, giving about 19.4 Hz.
    if (cents >= 13500)
        return 20000.0f;
    return (float) (8.176 * std::exp2 (std::max (cents, 1500) / 1200.0));
}

bool makeRegion (const GeneratorSet& p, const GeneratorSet& i, const SF2File::Shdr& header, Region& r)
{
    const auto [presetLoKey, presetHiKey] = p.range (keyRange);
    const auto [instLoKey, instHiKey] = i.range (keyRange);
    const auto [presetLoVel, presetHiVel] = p.range (velRange);
    const auto [instLoVel, instHiVel] = i.range (velRange);

    const int loKey = std::max (presetLoKey, instLoKey), hiKey = std::min (presetHiKey, instHiKey);
    const int loVel = std::max (presetLoVel, instLoVel), hiVel = std::min (presetHiVel, instHiVel);
    // The zone only plays where both levels' ranges overlap. Example: preset keys 40..80 and
    // instrument keys 60..100 give 60..80.
    if (loKey > hiKey || loVel > hiVel)
        return false;

    const std::int64_t length = (std::int64_t) header.end - (std::int64_t) header.start;
    if (length < 2)
        return false;

    r.loKey = (std::uint8_t) loKey;
    r.hiKey = (std::uint8_t) hiKey;
    r.loVel = (std::uint8_t) loVel;
    r.hiVel = (std::uint8_t) hiVel;

    const auto start = addressOffset (i, startAddrsOffset, startAddrsCoarseOffset);
    // The start is kept inside [0, length-1]. Example: with length 1000, an offset of -5 gives 0
    // and 2000 gives 999.
    r.start = start < 0 ? 0 : std::min (start, length - 1);

    const auto end = length + addressOffset (i, endAddrsOffset, endAddrsCoarseOffset);
    // The end offset is added to the full length, so an end offset of -100 on length 1000 gives
    // 900. An end that is not past start is set to start + 1.
    r.end = end > r.start ? std::min (end, length) : r.start + 1;

    // Loop points are made relative to the header's start before their offsets are added.
    const auto loopStart = (std::int64_t) header.loopStart - (std::int64_t) header.start +
                           addressOffset (i, startloopAddrsOffset, startloopAddrsCoarseOffset);
    r.loopStart = loopStart < 0 ? 0 : std::min (loopStart, length - 1);

    const auto loopEnd = (std::int64_t) header.loopEnd - (std::int64_t) header.start +
                         addressOffset (i, endloopAddrsOffset, endloopAddrsCoarseOffset);
    r.loopEnd = loopEnd > r.loopStart ? std::min (loopEnd, length) : r.loopStart + 1;

    // Only the low two bits are read. A value of 2, like 0, means no loop.
    switch (i.value (sampleModes, 0) & 3)
    {
        case 1:
            r.loopMode = Region::LoopMode::continuous;
            break;
        case 3:
            r.loopMode = Region::LoopMode::untilRelease;
            break;
        default:
            r.loopMode = Region::LoopMode::none;
            break;
    }
    // A loop shorter than 2 frames turns looping off, whatever sampleModes asked for.
    if (r.loopEnd - r.loopStart < 2)
        r.loopMode = Region::LoopMode::none;

    // index reads the amount as unsigned, so a negative amount cannot pass the < 128 test. Without
    // a usable override, the header's key is used, and 60 when that is above 127.
    if (i.has (overridingRootKey) && i.index (overridingRootKey) < 128)
        r.rootKey = i.index (overridingRootKey);
    else
        r.rootKey = header.originalKey <= 127 ? header.originalKey : 60;

    // Example: coarse 2, fine -30 and a pitchCorrection of 5 give 200 - 30 + 5 = 175 cents.
    r.tuneCents = (float) (clampedSum (p, i, coarseTune, 0, -120, 120) * 100 + clampedSum (p, i, fineTune, 0, -99, 99) +
                           header.pitchCorrection);
    r.keytrackCents = clampedSum (p, i, scaleTuning, 100, 0, 1200);

    float panValue = (float) clampedSum (p, i, pan, 0, -500, 500) / 500.0f;
    // A left sample moves pan down by one full side and a right sample moves it up, after the
    // generator pan. Example: pan 0 on a left sample gives -1.
    if ((header.sampleType & SF2File::leftSampleBit) != 0)
        panValue = std::clamp (panValue - 1.0f, -1.0f, 1.0f);
    if ((header.sampleType & SF2File::rightSampleBit) != 0)
        panValue = std::clamp (panValue + 1.0f, -1.0f, 1.0f);
    r.pan = panValue;

    // Example: an attenuation of 100 gives -10 dB.
    r.volumeDb = (float) clampedSum (p, i, initialAttenuation, 0, 0, 1440) * -0.1f;

    r.ampEnv = makeEnvelope (p, i,
                             {delayVolEnv, attackVolEnv, holdVolEnv, decayVolEnv, sustainVolEnv, releaseVolEnv,
                              keynumToVolEnvHold, keynumToVolEnvDecay},
                             volSustainLevel);
    r.filterEnv = makeEnvelope (p, i,
                                {delayModEnv, attackModEnv, holdModEnv, decayModEnv, sustainModEnv, releaseModEnv,
                                 keynumToModEnvHold, keynumToModEnvDecay},
                                modSustainLevel);
    r.filterEnvDepthCents = (float) clampedSum (p, i, modEnvToFilterFc, 0, -12000, 12000);
    r.cutoffHz = cutoffHz (summed (p, i, initialFilterFc, 13500));
    // Example: a Q of 100 gives 10 dB.
    r.resonanceDb = (float) clampedSum (p, i, initialFilterQ, 0, 0, 960) / 10.0f;

    // The group and the off-by group both come from exclusiveClass, so they are always equal.
    r.group = i.value (exclusiveClass, 0);
    r.offBy = r.group;
    r.ampVeltrackPercent = 100.0f;
    return true;
}
} // namespace kzr::sf2
