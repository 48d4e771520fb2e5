/*
 * Builds Instrument objects from SoundFont fixtures written to temporary files and checks how
 * preset and instrument generators become Region fields. Each test goes through buildFixture,
 * which opens an SF2File on the fixture and then calls buildInstrument with a preset index and a
 * byte ceiling for copied samples. singleZone trims the standard fixture down to one preset, one
 * instrument zone and one sample, so that a single generator can be checked on its own. The tests
 * cover the standard fixture's presets, a table of generator rules, global zones at both levels,
 * and the errors for bad indices, size ceilings, compressed or damaged samples and short reads.
 */
#include "instruments/SF2File.h"
#include "instruments/SF2Generators.h"
#include "support/LogCapture.h"
#include "support/Sf2FixtureWriter.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace kzr;
using kzr::test::Sf2Fixture;
using kzr::test::TemporarySf2;
using Loop = Region::LoopMode;

namespace
{
// Default ceiling for copied sample bytes, set well above what any fixture needs so that it never
// decides a result.
constexpr std::int64_t oneGiB = 1024LL * 1024 * 1024;

// The TemporarySf2 goes out of scope as soon as open returns, so any later build depends only on
// what the reader kept from the open.
LoadError openFixture (SF2File& reader, const Sf2Fixture& fixture)
{
    const TemporarySf2 file (fixture);
    return reader.open (file.reference());
}

// A failed open is returned as is and never reaches buildInstrument; on success, out is left
// exactly as buildInstrument sets it.
LoadError buildFixture (const Sf2Fixture& fixture, int presetIndex, std::shared_ptr<Instrument>& out,
                        std::int64_t ceiling = oneGiB)
{
    SF2File reader;
    if (const auto opened = openFixture (reader, fixture); opened != LoadError::ok)
        return opened;
    return reader.buildInstrument (presetIndex, out, ceiling);
}

// One preset naming one instrument with one zone on the fixture's sine.
Sf2Fixture singleZone (std::vector<Sf2Fixture::Gen> presetGens, std::vector<Sf2Fixture::Gen> instrumentGens,
                       std::function<void (Sf2Fixture::Sample&)> editSample = {})
{
    auto f = Sf2Fixture::standard();
    // Only the first standard sample, the sine, is kept, so sampleID 0 below always names it
    // whatever editSample changes in its header.
    auto sample = f.samples[0];
    if (editSample)
        editSample (sample);
    f.samples = {sample};

    // The link generators are appended after the case's own generators, so each zone still ends
    // with its instrument or sampleID generator.
    presetGens.push_back (Sf2Fixture::value (sf2::instrument, 0));
    instrumentGens.push_back (Sf2Fixture::value (sf2::sampleID, 0));
    // One instrument with a single local zone and no global zone, reached from a single preset
    // zone.
    f.instruments = {{"Inst", {{instrumentGens}}}};
    f.presets = {{"Only", 0, 0, {{presetGens}}}};
    return f;
}
} // namespace

TEST (SF2Builder, LeadPresetBecomesTwoRegionsOnOneSample)
{
    std::shared_ptr<Instrument> lead;
    // Index 1 is Lead, the second preset once the list is sorted by bank then program.
    ASSERT_EQ (buildFixture (Sf2Fixture::standard(), 1, lead), LoadError::ok);

    EXPECT_EQ (lead->name, "Lead");
    EXPECT_EQ (lead->presetIndex, 1);
    EXPECT_EQ (lead->bank, 0);
    EXPECT_EQ (lead->program, 1);
    EXPECT_EQ (lead->mapping, nullptr);

    ASSERT_EQ (lead->samples.size(), 1u) << "two zones share one sample header";
    const auto& sample = lead->samples[0];
    EXPECT_EQ (sample.name, "Sine Loop");
    EXPECT_EQ (sample.format, SampleData::Format::int16);
    EXPECT_EQ (sample.channels, 1);
    EXPECT_EQ (sample.frames, 1000);
    EXPECT_EQ (sample.sampleRate, 44100.0);
    EXPECT_EQ (sample.mapped, nullptr);
    // The copied int16 frames are compared with the fixture's written frames, so the copy must
    // hold exactly the sample and nothing of its neighbours.
    EXPECT_EQ (sample.int16Data, Sf2Fixture::standard().samples[0].frames);

    ASSERT_EQ (lead->regions.size(), 2u);
    const auto& low = lead->regions[0];
    const auto& high = lead->regions[1];

    // Preset range 48..96 intersected with the instrument's 0..72 and 73..127.
    EXPECT_EQ (low.loKey, 48);
    EXPECT_EQ (low.hiKey, 72);
    EXPECT_EQ (high.loKey, 73);
    EXPECT_EQ (high.hiKey, 96);
    // Fields that both regions must agree on.
    for (const auto* r : {&low, &high})
    {
        EXPECT_EQ (r->sampleIndex, 0);
        EXPECT_EQ (r->loVel, 0);
        EXPECT_EQ (r->hiVel, 127);
        EXPECT_EQ (r->start, 0);
        EXPECT_EQ (r->end, 1000);
        EXPECT_EQ (r->loopStart, 100);
        EXPECT_EQ (r->loopEnd, 900);
        // 100 cents per key is the unchanged scale-tuning default; the scale tuning case adds 50
        // to it and gets 150.
        EXPECT_EQ (r->keytrackCents, 100);
        // The instrument's global release (-1200 timecents) reaches both zones.
        EXPECT_NEAR (r->ampEnv.release, 0.5f, 1e-6f);
        // Instrument global 7200 cents plus the preset's 1200: 8.176 * 2^7.
        EXPECT_NEAR (r->cutoffHz, 1046.528f, 0.01f);
        EXPECT_NEAR (r->resonanceDb, 10.0f, 1e-6f);
        EXPECT_EQ (r->ampEnv.decayToSustain, 0);
        EXPECT_EQ (r->filterEnv.decayToSustain, 0);
        EXPECT_EQ (r->ampVeltrackPercent, 100.0f);
        EXPECT_EQ (r->group, 0);
        EXPECT_FLOAT_EQ (r->filterEnv.attack, 0.0f);
        EXPECT_FLOAT_EQ (r->filterEnv.sustain, 1.0f);
    }

    EXPECT_EQ (low.rootKey, 69);
    EXPECT_FLOAT_EQ (low.tuneCents, 5.0f) << "fine tune 10 plus the header's -5";
    EXPECT_EQ (low.loopMode, Loop::continuous);
    // -1200 timecents is 2^(-1200/1200) = 0.5 s.
    EXPECT_NEAR (low.ampEnv.attack, 0.5f, 1e-6f) << "preset 1200 plus instrument -2400 timecents";
    EXPECT_FLOAT_EQ (low.pan, -0.5f);
    EXPECT_NEAR (low.volumeDb, -6.0f, 1e-5f);
    EXPECT_FLOAT_EQ (low.ampEnv.sustain, 1.0f);
    EXPECT_FLOAT_EQ (low.ampEnv.decay, 0.0f);

    EXPECT_EQ (high.rootKey, 84);
    EXPECT_FLOAT_EQ (high.tuneCents, -5.0f);
    EXPECT_EQ (high.loopMode, Loop::untilRelease);
    // The default -12000 plus the preset's 1200 is -10800 timecents, 2^-9 s, about 1.95 ms.
    EXPECT_NEAR (high.ampEnv.attack, std::exp2 (-10800.0 / 1200.0), 1e-7) << "preset 1200 over the default";
    EXPECT_NEAR (high.ampEnv.sustain, 0.1f, 1e-6f);
    EXPECT_NEAR (high.ampEnv.decay, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ (high.pan, 0.0f);
    EXPECT_FLOAT_EQ (high.volumeDb, 0.0f);
}

TEST (SF2Builder, StereoPairIsPannedAndKitHatsShareAnExclusiveClass)
{
    std::shared_ptr<Instrument> pad;
    // Index 0 is Pad, first by bank and program; its stereo pair gives one region per side.
    ASSERT_EQ (buildFixture (Sf2Fixture::standard(), 0, pad), LoadError::ok);
    ASSERT_EQ (pad->regions.size(), 2u);
    ASSERT_EQ (pad->samples.size(), 2u);
    EXPECT_EQ (pad->samples[0].name, "Pad L");
    EXPECT_EQ (pad->samples[1].name, "Pad R");
    EXPECT_EQ (pad->samples[0].sampleRate, 22050.0);
    // The left and right samples of the pair are panned fully to their sides; the right sample
    // case shows that a zone's own pan does not change this.
    EXPECT_FLOAT_EQ (pad->regions[0].pan, -1.0f);
    EXPECT_FLOAT_EQ (pad->regions[1].pan, 1.0f);
    for (const auto& r : pad->regions)
    {
        EXPECT_EQ (r.hiVel, 100);
        EXPECT_EQ (r.loopMode, Loop::continuous);
        EXPECT_EQ (r.loopStart, 200);
        EXPECT_EQ (r.loopEnd, 700);
    }

    std::shared_ptr<Instrument> kit;
    // Index 2 is the drum kit, sorted last because its bank is 128.
    ASSERT_EQ (buildFixture (Sf2Fixture::standard(), 2, kit), LoadError::ok);
    EXPECT_EQ (kit->bank, 128);
    ASSERT_EQ (kit->regions.size(), 3u);
    // Kick, closed hat and open hat: group and offBy both come from the exclusive class, 0 for the
    // kick and 1 shared by the two hats.
    const int keys[] = {36, 42, 46}, groups[] = {0, 1, 1};
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& r = kit->regions[i];
        EXPECT_EQ (r.loKey, keys[i]);
        EXPECT_EQ (r.hiKey, keys[i]);
        EXPECT_EQ (r.rootKey, keys[i]);
        EXPECT_EQ (r.group, groups[i]);
        EXPECT_EQ (r.offBy, groups[i]);
        EXPECT_EQ (r.loopMode, Loop::none);
        // The kit plays fixture samples 3, 4 and 5 in key order, and each region's sample keeps
        // that sample's frame count.
        EXPECT_EQ (kit->samples[(size_t) r.sampleIndex].frames,
                   (int) Sf2Fixture::standard().samples[3 + i].frames.size());
    }
}

// Times are 2^(timecents/1200) seconds: an attack of 9000 is held at 8000, about 101.59 s; two
// holds of 3000 sum to 6000, held at 5000, about 17.96 s; an attack below -11950 becomes exactly
// zero.
TEST (SF2Builder, GeneratorRules)
{
    using G = Sf2Fixture;
    // A case gives the generators of the preset zone and of the instrument zone, an optional edit
    // of the sample header, and the check run on the single region that is built.
    struct Case
    {
        const char* name;
        std::vector<G::Gen> preset, instrument;
        std::function<void (G::Sample&)> editSample;
        std::function<void (const Region&)> check;
    };

    // Each case starts from singleZone's sine: 1000 frames, loop 100..900, header root key 69 and
    // a -5 cent correction, which the tune cases zero out. Cutoff is 8.176 * 2^(cents/1200): 499 +
    // 13000 = 13499 cents gives about 19901 Hz, and 1000 cents is raised to 1500, giving 8.176 *
    // 2^1.25.
    const Case cases[] = {
        {"filter unset is open", {}, {}, {}, [] (const Region& r) { EXPECT_EQ (r.cutoffHz, 20000.0f); }},
        {"filter sum 13499",
         {G::value (sf2::initialFilterFc, 499)},
         {G::value (sf2::initialFilterFc, 13000)},
         {},
         [] (const Region& r) { EXPECT_NEAR (r.cutoffHz, 19901.0f, 2.0f); }},
        {"filter floor at 1500 cents",
         {},
         {G::value (sf2::initialFilterFc, 1000)},
         {},
         [] (const Region& r) { EXPECT_NEAR (r.cutoffHz, 8.176 * std::exp2 (1.25), 0.01); }},
        {"attack below -11950 is zero",
         {},
         {G::value (sf2::attackVolEnv, -11951)},
         {},
         [] (const Region& r) { EXPECT_EQ (r.ampEnv.attack, 0.0f); }},
        {"attack at -11950",
         {},
         {G::value (sf2::attackVolEnv, -11950)},
         {},
         [] (const Region& r) { EXPECT_NEAR (r.ampEnv.attack, std::exp2 (-11950 / 1200.0), 1e-7); }},
        {"attack capped at 8000",
         {},
         {G::value (sf2::attackVolEnv, 9000)},
         {},
         [] (const Region& r) { EXPECT_NEAR (r.ampEnv.attack, 101.594f, 0.01f); }},
        {"hold capped at 5000",
         {G::value (sf2::holdModEnv, 3000)},
         {G::value (sf2::holdModEnv, 3000)},
         {},
         [] (const Region& r) { EXPECT_NEAR (r.filterEnv.hold, 17.959f, 0.01f); }},
        {"root key override -1 falls back to the header",
         {},
         {G::value (sf2::overridingRootKey, -1)},
         {},
         [] (const Region& r) { EXPECT_EQ (r.rootKey, 69); }},
        {"header key 255 gives 60",
         {},
         {},
         [] (G::Sample& s) { s.originalKey = 255; },
         [] (const Region& r) { EXPECT_EQ (r.rootKey, 60); }},
        {"coarse tune summed then clamped",
         {G::value (sf2::coarseTune, 100)},
         {G::value (sf2::coarseTune, 50)},
         [] (G::Sample& s) { s.correction = 0; },
         [] (const Region& r) { EXPECT_EQ (r.tuneCents, 12000.0f); }},
        {"fine tune summed then clamped",
         {G::value (sf2::fineTune, -60)},
         {G::value (sf2::fineTune, -60)},
         [] (G::Sample& s) { s.correction = 0; },
         [] (const Region& r) { EXPECT_EQ (r.tuneCents, -99.0f); }},
        {"sampleModes 2 does not loop",
         {},
         {G::value (sf2::sampleModes, 2)},
         {},
         [] (const Region& r) { EXPECT_EQ (r.loopMode, Loop::none); }},
        {"a loop one frame long does not loop",
         {},
         {G::value (sf2::sampleModes, 1)},
         [] (G::Sample& s) { s.loopStart = 500, s.loopEnd = 501; },
         [] (const Region& r) { EXPECT_EQ (r.loopMode, Loop::none); }},
        {"sampleModes at preset level is ignored",
         {G::value (sf2::sampleModes, 1)},
         {},
         {},
         [] (const Region& r) { EXPECT_EQ (r.loopMode, Loop::none); }},
        {"left sample", {}, {}, [] (G::Sample& s) { s.type = 4; }, [] (const Region& r) { EXPECT_EQ (r.pan, -1.0f); }},
        {"right sample with pan 0.5",
         {},
         {G::value (sf2::pan, 250)},
         [] (G::Sample& s) { s.type = 2; },
         [] (const Region& r) { EXPECT_EQ (r.pan, 1.0f); }},
        {"pan clamped",
         {G::value (sf2::pan, -400)},
         {G::value (sf2::pan, -400)},
         {},
         [] (const Region& r) { EXPECT_EQ (r.pan, -1.0f); }},
        {"key ranges intersect",
         {G::range (sf2::keyRange, 60, 72)},
         {G::range (sf2::keyRange, 0, 64)},
         {},
         [] (const Region& r)
         {
             // Preset 60..72 and instrument 0..64 overlap in 60..64.
             EXPECT_EQ (r.loKey, 60);
             EXPECT_EQ (r.hiKey, 64);
         }},
        {"reversed range is swapped",
         {},
         {G::range (sf2::velRange, 100, 20)},
         {},
         [] (const Region& r)
         {
             // The instrument's velocity range of 100..20 is read as 20..100.
             EXPECT_EQ (r.loVel, 20);
             EXPECT_EQ (r.hiVel, 100);
         }},
        {"attenuation and resonance clamped",
         {G::value (sf2::initialAttenuation, 1000)},
         {G::value (sf2::initialAttenuation, 1000), G::value (sf2::initialFilterQ, 2000)},
         {},
         [] (const Region& r)
         {
             // 1000 + 1000 centibels of attenuation is held at 1440, which is -144 dB; a Q of 2000
             // centibels is held at 960, which is 96 dB.
             EXPECT_NEAR (r.volumeDb, -144.0f, 1e-4f);
             EXPECT_EQ (r.resonanceDb, 96.0f);
         }},
        {"sustain levels",
         {G::value (sf2::sustainModEnv, 250)},
         {G::value (sf2::sustainModEnv, 250), G::value (sf2::sustainVolEnv, 2000)},
         {},
         [] (const Region& r)
         {
             // A mod-env sustain of 250 + 250 = 500 per mille of drop leaves a level of 0.5; a
             // vol-env sustain of 2000 centibels is held at 1440, giving 10^(-1440/200).
             EXPECT_NEAR (r.filterEnv.sustain, 0.5f, 1e-6f);
             EXPECT_NEAR (r.ampEnv.sustain, std::pow (10.0, -1440 / 200.0), 1e-9);
         }},
        {"keynum scaling and filter depth clamped",
         {G::value (sf2::keynumToVolEnvDecay, 1000)},
         {G::value (sf2::keynumToVolEnvDecay, 1000), G::value (sf2::keynumToModEnvHold, -50),
          G::value (sf2::modEnvToFilterFc, -13000)},
         {},
         [] (const Region& r)
         {
             // Decay keynum scaling of 1000 + 1000 is held at 1200, a hold scaling of -50 passes
             // unchanged, and a filter depth of -13000 is held at -12000 cents.
             EXPECT_EQ (r.ampEnv.keynumToDecay, 1200.0f);
             EXPECT_EQ (r.filterEnv.keynumToHold, -50.0f);
             EXPECT_EQ (r.filterEnvDepthCents, -12000.0f);
         }},
        {"scale tuning",
         {G::value (sf2::scaleTuning, 50)},
         {},
         {},
         [] (const Region& r) { EXPECT_EQ (r.keytrackCents, 150); }},
        {"address offsets",
         {G::value (sf2::startAddrsOffset, 300)},
         {G::value (sf2::startAddrsOffset, 10), G::value (sf2::endAddrsOffset, -20),
          G::value (sf2::startloopAddrsOffset, -150), G::value (sf2::endloopAddrsCoarseOffset, 1),
          G::value (sf2::sampleModes, 1)},
         {},
         [] (const Region& r)
         {
             // Start is 0 + 10 = 10 and end is 1000 - 20 = 980. Loop start is 100 - 150 = -50,
             // raised to 10. Loop end is 900 plus 32768 from the coarse offset, cut back to 980.
             EXPECT_EQ (r.start, 10) << "preset-level offsets are ignored";
             EXPECT_EQ (r.end, 980);
             EXPECT_EQ (r.loopStart, 10) << "below zero, then raised to the start";
             EXPECT_EQ (r.loopEnd, 980) << "clamped by the sanitised end";
             EXPECT_EQ (r.loopMode, Loop::continuous);
         }},
        {"exclusive class is signed",
         {},
         {G::value (sf2::exclusiveClass, -3)},
         {},
         [] (const Region& r)
         {
             // The class is read as a signed value, so -3 stays -3 in both fields.
             EXPECT_EQ (r.group, -3);
             EXPECT_EQ (r.offBy, -3);
         }},
        {"later generator of a zone counts",
         {},
         {G::value (sf2::pan, 500), G::value (sf2::pan, 0)},
         {},
         [] (const Region& r) { EXPECT_EQ (r.pan, 0.0f); }},
        {"operators above 58 are ignored",
         {},
         {G::value (59, 1234), G::value (60, 1)},
         {},
         [] (const Region& r) { EXPECT_EQ (r.pan, 0.0f); }},
    };

    // Each case builds preset 0 of its own one-zone fixture, and the trace names the case in any
    // failure that check reports.
    for (const auto& c : cases)
    {
        std::shared_ptr<Instrument> built;
        // ASSERT ends the whole test at the first case that fails to build, because check would
        // otherwise index into an empty region list.
        ASSERT_EQ (buildFixture (singleZone (c.preset, c.instrument, c.editSample), 0, built), LoadError::ok) << c.name;
        ASSERT_EQ (built->regions.size(), 1u) << c.name;
        SCOPED_TRACE (c.name);
        c.check (built->regions[0]);
    }
}

TEST (SF2Builder, GlobalZonesAtBothLevels)
{
    // A preset global zone adds to every zone's instrument value; an
    // instrument global zone is the base of its zones, which replace it.
    auto f = Sf2Fixture::standard();
    // Only the sine is kept, so both local instrument zones play sample 0.
    f.samples = {f.samples[0]};
    // The global zone gives attack 0 and pan 100; the first local zone inherits both, and the
    // second replaces pan with -100. Pan 100 gives 0.2, since 500 is the full side.
    f.instruments = {{"Inst",
                      {{{Sf2Fixture::value (sf2::attackVolEnv, 0), Sf2Fixture::value (sf2::pan, 100)}},
                       {{Sf2Fixture::value (sf2::sampleID, 0)}},
                       {{Sf2Fixture::value (sf2::pan, -100), Sf2Fixture::value (sf2::sampleID, 0)}},
                       {{Sf2Fixture::value (sf2::pan, 300)}}}}}; // not first and no sample: ignored
    // The preset global attack of 1200 adds to the instrument's 0 in both zones, giving 2^1 = 2 s.
    // The last preset zone links no instrument and adds no region.
    f.presets = {{"Only",
                  0,
                  0,
                  {{{Sf2Fixture::value (sf2::attackVolEnv, 1200)}},
                   {{Sf2Fixture::value (sf2::instrument, 0)}},
                   {{Sf2Fixture::value (sf2::releaseVolEnv, 50)}}}}};

    std::shared_ptr<Instrument> built;
    ASSERT_EQ (buildFixture (f, 0, built), LoadError::ok);
    ASSERT_EQ (built->regions.size(), 2u);
    EXPECT_NEAR (built->regions[0].ampEnv.attack, 2.0f, 1e-6f);
    EXPECT_NEAR (built->regions[1].ampEnv.attack, 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ (built->regions[0].pan, 0.2f);
    EXPECT_FLOAT_EQ (built->regions[1].pan, -0.2f);

    // Unset at the instrument, a preset global attack of 1200 timecents sums
    // with the default -12000.
    auto g = singleZone ({}, {});
    // -10800 timecents is 2^-9 s, about 0.001953 s.
    g.presets[0].zones.insert (g.presets[0].zones.begin(), {{Sf2Fixture::value (sf2::attackVolEnv, 1200)}});
    ASSERT_EQ (buildFixture (g, 0, built), LoadError::ok);
    EXPECT_NEAR (built->regions[0].ampEnv.attack, 0.00195f, 0.00001f);
}

TEST (SF2Builder, ErrorsAndSkips)
{
    const auto standard = Sf2Fixture::standard();
    std::shared_ptr<Instrument> built;

    SF2File notOpened;
    // Building before any open reports cannotOpen rather than reading anything.
    EXPECT_EQ (notOpened.buildInstrument (0, built, oneGiB), LoadError::cannotOpen);

    // Only indices 0..2 name presets, so -1 and 3 both fail, and the failure leaves built null.
    EXPECT_EQ (buildFixture (standard, -1, built), LoadError::presetNotFound);
    EXPECT_EQ (buildFixture (standard, 3, built), LoadError::presetNotFound);
    EXPECT_EQ (built, nullptr);

    // 60..72 and 80..90 share no key, so the only zone yields no region and the build reports
    // noSamples instead of giving an empty instrument.
    EXPECT_EQ (buildFixture (singleZone ({Sf2Fixture::range (sf2::keyRange, 60, 72)},
                                         {Sf2Fixture::range (sf2::keyRange, 80, 90)}),
                             0, built),
               LoadError::noSamples)
        << "disjoint key ranges leave nothing";

    {
        SCOPED_TRACE ("sample ceiling for copied samples");
        // Kit: 600 + 300 + 500 frames of 16 bits.
        EXPECT_EQ (buildFixture (standard, 2, built, 2800), LoadError::ok);
        // The ceiling is inclusive: exactly 2800 bytes passes, while 2799 fails with tooLarge and
        // resets built.
        EXPECT_EQ (built->ownedSampleBytes(), 2800);
        EXPECT_EQ (buildFixture (standard, 2, built, 2799), LoadError::tooLarge);
        EXPECT_EQ (built, nullptr);
    }
    {
        SCOPED_TRACE ("compressed samples of an .sf3 file");
        auto f = standard;
        // Bit 0x10 of the kick's sample type marks it compressed in this version 3 file.
        f.samples[3].type |= 0x10;
        f.versionMajor = 3;
        const TemporarySf2 sf3 (f, ".sf3");
        SF2File reader;
        ASSERT_EQ (reader.open (sf3.reference()), LoadError::ok);
        EXPECT_TRUE (reader.hasCompressedSamples);
        // The kit plays the compressed kick and is refused; the pad preset touches only
        // uncompressed samples and builds.
        EXPECT_EQ (reader.buildInstrument (2, built, oneGiB), LoadError::unsupported);
        EXPECT_EQ (reader.buildInstrument (0, built, oneGiB), LoadError::ok) << "only used samples matter";
    }
    {
        SCOPED_TRACE ("a bad sample header drops its regions and says so");
        // A header shorter than 2 frames rejects its zone quietly; one that
        // ends past the sample data gets no sample and its region is dropped.
        auto bytes = standard.build();
        // findChunk gives the offset of the chunk id; 8 skips the id and size, and records are
        // shdrBytes apart. Records 4 and 5 are the hats, with start at offset 20 and end at offset
        // 24 of each record.
        const auto shdr = test::sf2bytes::findChunk (bytes, "shdr");
        const auto closedHat = shdr + 8 + 4 * SF2File::shdrBytes;
        test::sf2bytes::putU32 (bytes, closedHat + 24, test::sf2bytes::getU32 (bytes, closedHat + 20)); // end = start
        const auto openHat = shdr + 8 + 5 * SF2File::shdrBytes;
        test::sf2bytes::putU32 (bytes, openHat + 24, 0x7fffffff); // end past the sample data

        const test::LogCapture log;
        const TemporarySf2 file (bytes);
        SF2File reader;
        ASSERT_EQ (reader.open (file.reference()), LoadError::ok);
        ASSERT_EQ (reader.buildInstrument (2, built, oneGiB), LoadError::ok);
        // Of the three kit regions only the kick's at key 36 survives, and only its sample is
        // kept.
        ASSERT_EQ (built->regions.size(), 1u);
        EXPECT_EQ (built->regions[0].loKey, 36);
        EXPECT_EQ (built->samples.size(), 1u);
        EXPECT_TRUE (
            log.lines().contains ("KZR amostras: 1 regiao(oes) descartada(s) por cabecalho invalido em \"Kit\""))
            << log.lines().joinIntoString ("\n");
    }
}

TEST (SF2Builder, ShortSampleReadIsReadFailed)
{
    // A stream that stops delivering inside the sample data, as a file on a
    // vanishing volume does.
    class StoppingStream : public juce::MemoryInputStream
    {
    public:
        // The true flag makes the stream keep its own copy of the bytes.
        StoppingStream (const juce::MemoryBlock& source, std::int64_t from, std::int64_t to)
            : juce::MemoryInputStream (source, true)
            , stopFrom (from)
            , stopTo (to)
        {
        }

        // A read that overlaps the range from stopFrom to stopTo is cut to end at stopFrom. For
        // example, at stopFrom - 10 a read of 100 bytes gives 10, and any read starting inside the
        // gap gives 0.
        int read (void* dest, int bytes) override
        {
            const auto at = getPosition();
            if (at < stopTo && at + bytes > stopFrom)
                bytes = (int) std::max<std::int64_t> (0, stopFrom - at);
            return juce::MemoryInputStream::read (dest, bytes);
        }

    private:
        std::int64_t stopFrom, stopTo;
    };

    const auto bytes = Sf2Fixture::standard().build();
    const auto smpl = test::sf2bytes::findChunk (bytes, "smpl");
    // Byte just past the smpl data: the chunk offset, plus 8 header bytes, plus the size field
    // read at offset 4.
    const auto smplEnd = smpl + 8 + test::sf2bytes::getU32 (bytes, smpl + 4);

    SF2File reader;
    // The gap runs from 3000 bytes into the sample data to its end, and open still succeeds.
    ASSERT_EQ (reader.openStream (std::make_unique<StoppingStream> (bytes, smpl + 8 + 3000, smplEnd)), LoadError::ok);
    std::shared_ptr<Instrument> built;
    EXPECT_EQ (reader.buildInstrument (1, built, oneGiB), LoadError::ok) << "the sine lies before the gap";
    // The kit's samples fall in the gap, so the short read becomes readFailed and built is reset
    // to null.
    EXPECT_EQ (reader.buildInstrument (2, built, oneGiB), LoadError::readFailed);
    EXPECT_EQ (built, nullptr);
}
