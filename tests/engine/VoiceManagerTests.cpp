/*
 * Drives VoiceManager through handleEvent and render with MIDI events built by small helpers, then
 * checks the outcome by reading manager.voices and its other public fields directly. The fixture
 * resets the manager at 48 kHz before any event and points manager.instrument at an instrument
 * whose shared_ptr it keeps, so the raw pointer stays valid for the whole test. use() replaces the
 * held instrument and the manager's pointer together. render() feeds the 512-frame buffer block by
 * block and fails if any block allocates. voicesOf and releasing find active voices by note and
 * channel.
 */
#include "engine/VoiceManager.h"
#include "support/AllocationCounter.h"
#include "support/TestInstruments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kzr
{
namespace
{
    // Every field is cast to uint8_t, so a key or channel outside 0 to 255 wraps rather than
    // failing.
    MidiEvent note (bool on, int key, int channel = 1, int velocity = 100)
    {
        MidiEvent event;
        event.type = on ? MidiEvent::Type::noteOn : MidiEvent::Type::noteOff;
        event.data1 = (std::uint8_t) key;
        // A note-off always carries velocity 0, whatever velocity is passed.
        event.data2 = on ? (std::uint8_t) velocity : 0;
        event.channel = (std::uint8_t) channel;
        return event;
    }

    MidiEvent controller (int number, int value, int channel = 1)
    {
        MidiEvent event;
        event.type = MidiEvent::Type::controller;
        event.data1 = (std::uint8_t) number;
        event.data2 = (std::uint8_t) value;
        event.channel = (std::uint8_t) channel;
        return event;
    }

    // Judging by the pitch-bend test, 8192 is the centre: bend(0) gives two semitones down and
    // bend(16383) gives 2 × 8191 / 8192 semitones up.
    MidiEvent bend (int value, int channel = 1)
    {
        MidiEvent event;
        event.type = MidiEvent::Type::pitchBend;
        event.pitchBend = (std::uint16_t) value;
        event.channel = (std::uint8_t) channel;
        return event;
    }

    struct VoiceManagerTest : ::testing::Test
    {
        void SetUp() override
        {
            manager.reset (48000.0);
            use (test::loopedSineInstrument (480.0, 48000.0, 4800));
        }

        // The fixture keeps ownership, so the instrument lives until the next use() or the end of
        // the test.
        void use (std::shared_ptr<const Instrument> newInstrument)
        {
            instrument = std::move (newInstrument);
            manager.instrument = instrument.get();
        }

        // The buffer holds 512 frames, so work goes in blocks of at most 512; render(2400) runs
        // four blocks of 512 and one of 352, all inside one allocation count.
        void render (int samples)
        {
            test::AllocationScope allocations;
            for (int done = 0; done < samples; done += 512)
                manager.render (buffer, 0, std::min (512, samples - done));
            EXPECT_EQ (allocations.count(), 0);
        }

        std::vector<const Voice*> voicesOf (int key, int channel = 1) const
        {
            std::vector<const Voice*> found;
            for (const auto& voice : manager.voices)
                if (voice.active && voice.note == key && voice.channel == channel)
                    found.push_back (&voice);
            return found;
        }

        // An empty set gives false, so a key with no active voices never counts as releasing;
        // otherwise every matching voice's amplitude envelope must be in release.
        bool releasing (int key, int channel = 1) const
        {
            const auto found = voicesOf (key, channel);
            return !found.empty() &&
                   std::all_of (found.begin(), found.end(),
                                [] (const Voice* v) { return v->ampEnvelope.stage == Envelope::Stage::release; });
        }

        std::shared_ptr<const Instrument> instrument;
        VoiceManager manager;
        juce::AudioBuffer<float> buffer{2, 512};
    };
} // namespace

// The 20 regions differ only in tuneCents, so each note-on has 20 candidate regions and the test
// expects a cap of 16.
TEST_F (VoiceManagerTest, AtMostSixteenRegionsPerNote)
{
    auto sample = test::sineSample (440.0, 48000.0, 4800);
    std::vector<Region> regions;
    for (int i = 0; i < 20; ++i)
    {
        auto region = test::plainRegion();
        region.tuneCents = (float) i; // tells the regions apart
        regions.push_back (region);
    }
    use (test::makeInstrument ({sample}, regions));

    manager.handleEvent (note (true, 60));
    EXPECT_EQ (manager.countActiveVoices(), 16);
    // Subtracting the start of the region array from a voice's region pointer gives its region
    // index, which must be below 16.
    for (const auto* voice : voicesOf (60))
        EXPECT_LT (voice->region - instrument->regions.data(), 16) << "the first 16 in region order";
}

// A second note-on for the same key and channel releases the first voice instead of replacing it,
// so two voices are active.
TEST_F (VoiceManagerTest, RetriggerAndUnmatchedNotes)
{
    manager.handleEvent (note (true, 60));
    const auto* first = voicesOf (60).front();
    manager.handleEvent (note (true, 60));
    // The pointer stays valid because voices sit in the manager's own array and only their fields
    // change.
    EXPECT_EQ (first->ampEnvelope.stage, Envelope::Stage::release) << "the first voice is released";
    EXPECT_EQ (manager.countActiveVoices(), 2);

    manager.handleEvent (note (false, 60));
    EXPECT_TRUE (releasing (60));

    // A key no region covers starts nothing and releases nothing.
    auto region = test::plainRegion();
    region.loKey = 60;
    region.hiKey = 60;
    // Voices started on key 60 by the old instrument are still active here and are already
    // releasing.
    use (test::makeInstrument (instrument->samples, {region}));
    manager.handleEvent (note (true, 60));
    manager.handleEvent (note (true, 61));
    // The fresh note-on for 60 adds a voice that is not releasing, so not every key-60 voice is
    // releasing, while the note-on for 61 left them untouched.
    EXPECT_FALSE (releasing (60));
    EXPECT_TRUE (voicesOf (61).empty());
}

TEST_F (VoiceManagerTest, StealingNeverTakesTheFourNewest)
{
    // Distinct key and channel for every note, so nothing is retriggered.
    auto keyOf = [] (int n) { return n % 100; };
    // Channel 1 holds n from 0 to 99, channel 2 holds 100 to 199, and so on, so every n below 1600
    // gets its own key and channel.
    auto channelOf = [] (int n) { return 1 + (n / 100) % 16; };
    auto longRelease = instrument->regions[0];
    // A 10 second release keeps released voices active through the whole test, so the pool stays
    // full of releasing voices.
    longRelease.ampEnv.release = 10.0f;
    use (test::makeInstrument (instrument->samples, {longRelease}));

    // Every older voice is releasing: only the new ones can be stolen.
    for (int n = 0; n < 158; ++n)
    {
        manager.handleEvent (note (true, keyOf (n), channelOf (n)));
        manager.handleEvent (note (false, keyOf (n), channelOf (n)));
    }

    int stolen = 0;
    for (int n = 158; n < 400; ++n)
    {
        manager.handleEvent (note (true, keyOf (n), channelOf (n)));
        ASSERT_LE (manager.countActiveVoices(), limits::voicesPerLayer);

        stolen = 0;
        for (const auto& voice : manager.voices)
        {
            // Voices after the first 158 are only ever released by stealing.
            const bool wasStolen =
                voice.active && voice.serial > 158 && voice.ampEnvelope.stage == Envelope::Stage::release;
            // The difference between voiceCounter and a voice's serial tells how many voices
            // started after it; below 4 marks the four newest.
            if (wasStolen && manager.voiceCounter - voice.serial < 4)
                FAIL() << "one of the four newest voices was stolen at note " << n;
            stolen += wasStolen ? 1 : 0;
        }

        // Rendering every seventh note lets envelopes advance, so releasing voices reach different
        // levels.
        if (n % 7 == 0)
            render (64);
    }
    // The count is from the last note only, since it is reset before each scan.
    EXPECT_GT (stolen, 0) << "new voices were stolen, only never the newest";
}

TEST_F (VoiceManagerTest, StealingPrefersTheOldestPedalHeldVoice)
{
    for (int n = 0; n < 100; ++n)
        manager.handleEvent (note (true, n, 1));
    // The pedal goes down on channel 2 only, so the 100 channel 1 voices are held by their keys
    // and not by the pedal.
    manager.handleEvent (controller (64, 127, 2));
    for (int n = 0; n < 58; ++n)
        manager.handleEvent (note (true, n, 2));
    manager.handleEvent (note (false, 10, 2));
    // Key 10 gets its note-off before key 5, but key 5 started earlier; the test shows that start
    // order, not note-off order, decides which is older.
    manager.handleEvent (note (false, 5, 2));
    ASSERT_TRUE (voicesOf (5, 2).front()->sustainedByPedal);
    // 100 + 58 = 158 voices, and from here each new note-on is expected to release one voice.
    ASSERT_EQ (manager.countActiveVoices(), 158);

    manager.handleEvent (note (true, 120, 3));
    EXPECT_TRUE (releasing (5, 2)) << "the oldest pedal-held voice goes first";
    EXPECT_FALSE (releasing (10, 2));
    EXPECT_FALSE (releasing (0, 1));

    manager.handleEvent (note (true, 121, 3));
    EXPECT_TRUE (releasing (10, 2));
    // 48 samples is 1 ms at 48 kHz, enough for both stolen voices to drop below full level before
    // the next steal.
    render (48); // the stolen voices fall below full level

    manager.handleEvent (note (true, 122, 3));
    EXPECT_TRUE (releasing (0, 1)) << "then the oldest voice";
    // 158 + 3 new voices is 161, one above the 160 expected, so one releasing voice's slot was
    // reused.
    EXPECT_EQ (manager.countActiveVoices(), 160);
    EXPECT_TRUE (voicesOf (5, 2).empty() || voicesOf (10, 2).empty()) << "the quietest releasing voice gave its slot";
}

TEST_F (VoiceManagerTest, FullPoolWithoutReleasesTakesTheStolenSlotAtOnce)
{
    for (int n = 0; n < 160; ++n)
        manager.handleEvent (note (true, n % 100, 1 + n / 100));
    ASSERT_EQ (manager.countActiveVoices(), 160);

    // Bring every voice back to sounding, so that none is in release.
    for (auto& voice : manager.voices)
    {
        voice.ampEnvelope.stage = Envelope::Stage::sustain;
        voice.ampEnvelope.level = 1.0f;
    }

    const auto* oldest = voicesOf (0, 1).front();
    manager.handleEvent (note (true, 50, 9));
    EXPECT_EQ (manager.countActiveVoices(), 160);
    // The saved pointer now shows the new note, so the oldest voice's slot was reused in the same
    // call rather than first passing through release.
    EXPECT_EQ (oldest->note, 50) << "the stolen voice's slot is taken at once";
    EXPECT_EQ (oldest->channel, 9);
}

TEST_F (VoiceManagerTest, ExclusiveGroupsChoke)
{
    auto openHat = test::plainRegion();
    openHat.loKey = openHat.hiKey = 46;
    openHat.group = 1;
    // offBy equal to its own group makes any note in group 1 choke earlier group 1 voices; the
    // copies below inherit both fields.
    openHat.offBy = 1;
    auto closedHat = openHat;
    closedHat.loKey = closedHat.hiKey = 42;
    auto closedLayer = closedHat; // a second region of the same note and group
    // The tuning only tells the second key-42 region apart from the first.
    closedLayer.tuneCents = 3.0f;
    auto kick = test::plainRegion();
    kick.loKey = kick.hiKey = 36;
    use (test::makeInstrument (instrument->samples, {openHat, closedHat, closedLayer, kick}));

    manager.handleEvent (note (true, 36));
    manager.handleEvent (note (true, 46));
    manager.handleEvent (note (true, 42));

    EXPECT_TRUE (releasing (46)) << "the open hat is choked";
    EXPECT_EQ (voicesOf (42).size(), 2u);
    EXPECT_FALSE (releasing (42)) << "regions of the same note-on spare each other";
    EXPECT_FALSE (releasing (36)) << "other groups ring on";
}

TEST_F (VoiceManagerTest, SustainPedalHoldsAndReleases)
{
    // Controller 64 is the sustain pedal; 127 presses it on channel 1.
    manager.handleEvent (controller (64, 127));
    manager.handleEvent (note (true, 60));
    manager.handleEvent (note (true, 60, 2));
    manager.handleEvent (note (false, 60));
    manager.handleEvent (note (false, 60, 2));

    EXPECT_FALSE (releasing (60)) << "held by the pedal";
    EXPECT_TRUE (voicesOf (60).front()->sustainedByPedal);
    EXPECT_TRUE (releasing (60, 2)) << "the pedal of channel 1 does not hold channel 2";

    // The expectations that follow show 64 and above count as down and 63 and below as up.
    manager.handleEvent (controller (64, 64));
    EXPECT_FALSE (releasing (60)) << "64 is still down";
    manager.handleEvent (controller (64, 63));
    EXPECT_TRUE (releasing (60));
    EXPECT_FALSE (voicesOf (60).front()->sustainedByPedal);

    // A key played again while its old voice is pedal-held releases the old voice.
    manager.handleEvent (controller (64, 127));
    manager.handleEvent (note (true, 64));
    manager.handleEvent (note (false, 64));
    const auto* held = voicesOf (64).front();
    manager.handleEvent (note (true, 64));
    EXPECT_EQ (held->ampEnvelope.stage, Envelope::Stage::release);
}

TEST_F (VoiceManagerTest, AllNotesOffAndAllSoundOff)
{
    manager.handleEvent (controller (64, 127));
    manager.handleEvent (note (true, 60));
    manager.handleEvent (note (true, 62, 5));

    // Controller 123 releases voices on every channel, even though the event itself is on channel
    // 1.
    manager.handleEvent (controller (123, 0));
    EXPECT_TRUE (releasing (60));
    EXPECT_TRUE (releasing (62, 5)) << "every channel";
    // Index 0 holds channel 1's pedal.
    EXPECT_TRUE (manager.sustainPedal[0]) << "the pedal stays down";
    // 48000 samples is one second at 48 kHz, long enough for these releases to finish.
    render (48000);
    EXPECT_EQ (manager.countActiveVoices(), 0) << "releases end";

    manager.handleEvent (note (true, 60));
    MidiEvent allOff;
    allOff.type = MidiEvent::Type::allNotesOff;
    manager.handleEvent (allOff);
    EXPECT_TRUE (releasing (60));

    manager.handleEvent (note (true, 61));
    // The flag marks a voice as belonging to a replaced instrument; controller 120 must silence it
    // too.
    manager.voices[0].onPreviousInstrument = true;
    manager.handleEvent (controller (120, 0));
    EXPECT_EQ (manager.countActiveVoices(), 0) << "silence at once, previous instrument too";
}

TEST_F (VoiceManagerTest, PitchBendIsTwoSemitonesEitherWay)
{
    manager.handleEvent (note (true, 60));
    manager.handleEvent (note (true, 60, 2));
    const auto* voice = voicesOf (60).front();
    const auto* other = voicesOf (60, 2).front();

    manager.handleEvent (bend (0));
    EXPECT_NEAR (voice->increment, voice->baseRatio * std::pow (2.0, -2.0 / 12.0), 1e-12);
    EXPECT_DOUBLE_EQ (other->increment, other->baseRatio) << "the other channel is not bent";

    manager.handleEvent (bend (16383));
    EXPECT_NEAR (voice->increment, voice->baseRatio * std::pow (2.0, 2.0 * 8191.0 / 8192.0 / 12.0), 1e-12);

    // Voices of a replaced instrument keep their pitch.
    manager.voices[(size_t) (voice - manager.voices.data())].onPreviousInstrument = true;
    manager.handleEvent (bend (8192));
    EXPECT_NEAR (voice->increment, voice->baseRatio * std::pow (2.0, 2.0 * 8191.0 / 8192.0 / 12.0), 1e-12);
}

TEST_F (VoiceManagerTest, ModulationWheelVibrato)
{
    manager.handleEvent (note (true, 60));
    const auto* voice = voicesOf (60).front();
    // At a phase of pi/2 the vibrato sine is at its peak, so the full depth shows in the pitch.
    manager.vibratoPhase = 3.14159265358979323846 / 2.0;
    manager.handleEvent (controller (1, 127));
    // With the wheel at 127 and the sine at 1, the increment is baseRatio × 2^(0.5/12).
    EXPECT_NEAR (voice->increment, voice->baseRatio * std::pow (2.0, 0.5 / 12.0), 1e-12) << "half a semitone sharp";
}

TEST_F (VoiceManagerTest, CutoffFollowsTheFilterEnvelopeSpanBySpan)
{
    auto region = instrument->regions[0];
    region.cutoffHz = 500.0f;
    // 500 Hz × 2^(4800/1200) = 500 × 16 = 8000 Hz at note-on, when the filter envelope is at full
    // level.
    region.filterEnvDepthCents = 4800.0f; // four octaves up at full envelope level
    region.filterEnv.decay = 0.1f;
    region.filterEnv.sustain = 0.0f;
    region.filterEnv.decayToSustain = 1;
    use (test::makeInstrument (instrument->samples, {region}));

    manager.handleEvent (note (true, 60));
    const auto* voice = voicesOf (60).front();
    EXPECT_NEAR (voice->lastCutoff, 8000.0f, 1.0f);

    // 2400 samples is 50 ms, half of the 0.1 s decay, so the cutoff lies between 500 and 8000 Hz.
    render (2400);
    const float early = voice->lastCutoff;
    EXPECT_LT (early, 8000.0f);
    EXPECT_GT (early, 500.0f);

    // 24000 samples more bring the time to 0.55 s, well past the decay, so only the region's 500
    // Hz remains.
    render (24000);
    EXPECT_NEAR (voice->lastCutoff, 500.0f, 1.0f) << "the envelope has decayed to 0";
    EXPECT_TRUE (voice->active) << "the amplitude envelope is separate";

    // The layer's cutoff caps the region's.
    manager.controls.cutoffHz = 300.0f;
    render (512);
    EXPECT_NEAR (voice->lastCutoff, 300.0f, 1.0f);
}

TEST_F (VoiceManagerTest, HandlingAndRenderingAllocateNothing)
{
    // One scope covers event handling as well as rendering, so any allocation in either fails the
    // test.
    test::AllocationScope allocations;
    manager.handleEvent (controller (64, 127));
    for (int n = 0; n < 300; ++n)
    {
        manager.handleEvent (note (true, 20 + n % 90, 1 + n % 3));
        // Note-offs step through keys in another order than the note-ons, so some hit keys that
        // are already off or never struck.
        manager.handleEvent (note (false, 20 + (n * 7) % 90, 1 + n % 3));
        if (n % 10 == 0)
            manager.render (buffer, 0, 256);
    }
    manager.handleEvent (bend (12000));
    manager.handleEvent (controller (1, 64));
    manager.handleEvent (controller (64, 0));
    manager.render (buffer, 0, 512);
    manager.handleEvent (controller (123, 0));
    manager.render (buffer, 0, 512);
    EXPECT_EQ (allocations.count(), 0);
}
} // namespace kzr
