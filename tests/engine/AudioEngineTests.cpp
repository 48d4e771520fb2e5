/*
 * Exercises AudioEngine slice by slice through EngineRig and checks its lifecycle. Most tests
 * build a fresh rig, load held-tone instruments into layers or the audition, feed on-screen, MIDI
 * or audition events, render one or more slices, and then inspect voices, output peaks, meters and
 * effect state. The table-driven tests loop over case arrays under SCOPED_TRACE, with a new rig
 * for each case so no voice or effect tail carries over. The rig tests finish by requiring zero
 * allocations on the rendering thread across all their renders. The lifecycle tests drive an
 * engine directly to check slice clamping, discarded events and stopping of voices.
 */
#include "EngineRig.h"

#include "support/AudioMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kzr
{
namespace
{
    using test::EngineRig;

    // True when every active voice is in its release stage, and also true when no voice is active
    // at all, so callers that need sounding tails check activeVoices separately.
    bool hasReleasingVoicesOnly (const LayerEngine& layer)
    {
        for (const auto& voice : layer.voiceManager.voices)
            if (voice.active && voice.ampEnvelope.stage != Envelope::Stage::release)
                return false;
        return true;
    }

    // Returns the note of the first active voice in voice order, or -1; the shift test asserts
    // exactly one voice before reading it.
    int activeVoiceNote (const LayerEngine& layer)
    {
        for (const auto& voice : layer.voiceManager.voices)
            if (voice.active)
                return voice.note;
        return -1;
    }

    // The two-argument getMagnitude is the all-channels overload, so this is the peak over every
    // output channel of the last rendered slice only, since each render overwrites the buffer.
    float peakOfOutput (const EngineRig& rig)
    {
        return rig.output.getMagnitude (0, EngineRig::slice);
    }

    //==========================================================================
    struct AudibleCase
    {
        const char* name;
        // Each array is indexed by layer 0..3; heard is the expectation derived from solo, mute
        // and enabled.
        std::array<bool, 4> solo, mute, enabled, heard;
    };

    constexpr std::array<bool, 4> none{false, false, false, false};
    constexpr std::array<bool, 4> all{true, true, true, true};

    // The last case shows a solo on disabled layer 1 silencing the enabled layers 0, 2 and 3, so
    // no layer is heard at all.
    const AudibleCase audibleCases[] = {
        {"every layer plays", none, none, all, all},
        {"solo 2 and mute 3: only 2",
         {false, false, true, false},
         {false, false, false, true},
         all,
         {false, false, true, false}},
        {"mutes without solo", none, {false, true, false, true}, all, {true, false, true, false}},
        {"solo wins over mute",
         {true, false, false, true},
         {false, false, false, true},
         all,
         {true, false, false, true}},
        {"solo on a disabled layer silences the rest",
         {false, true, false, false},
         none,
         {true, false, true, true},
         none},
    };

    TEST (AudioEngineSlice, SoloOverMuteDecidesWhichLayersAreHeard)
    {
        // Whole periods at 48 kHz, so the loops are seamless and the tones apart.
        const std::array<double, 4> frequencies{300.0, 500.0, 750.0, 1000.0};
        // Built once and shared by every case, since the instruments are immutable.
        std::array<std::shared_ptr<const Instrument>, 4> tones;
        for (size_t i = 0; i < 4; ++i)
            tones[i] = test::heldTone (frequencies[i]);

        for (const auto& c : audibleCases)
        {
            SCOPED_TRACE (c.name);
            EngineRig rig;
            rig.engine.masterParameters.volumeDb = -12.0f; // four tones stay below the limiter
            for (size_t i = 0; i < 4; ++i)
            {
                rig.engine.setLayerInstrument ((int) i, tones[i]);
                auto& p = rig.engine.layerParameters[i];
                p.solo = c.solo[i];
                p.mute = c.mute[i];
                p.enabled = c.enabled[i];
                p.reverb = 100.0f; // a layer that is not heard feeds no bus either
            }

            // keyDown is an any-channel event, so all four layers receive note 60 at once.
            rig.render ({test::keyDown (60)});
            std::vector<float> left;
            // 0.2 s is ceil(0.2 * 48000 / 512) = 19 slices, so 9728 samples are captured.
            rig.renderFor (0.2, &left);

            // At 48 kHz, 4800 samples hold 30, 50, 75 and 100 periods of the four tones.
            const int window = 4800; // whole periods of every tone
            // The last 4800 of the 9728 captured samples, which keeps the note onset out of the
            // measurement.
            const float* tail = left.data() + left.size() - window;
            for (size_t i = 0; i < 4; ++i)
            {
                const double amplitude = test::toneAmplitude (tail, window, frequencies[i], EngineRig::rate);
                if (c.heard[i])
                    EXPECT_GT (amplitude, 0.02) << "layer " << i;
                else
                    EXPECT_LT (amplitude, 0.003) << "layer " << i; // the reverb still rings with the onsets

                // Layers that are not heard still render: their meters move.
                const auto& layer = *rig.engine.layers[i];
                // A layer that is muted or left out by a solo still has a rising meter; only a
                // disabled layer stays at zero.
                EXPECT_EQ (layer.level[0] > 0.0f, c.enabled[i]) << "layer " << i;
            }

            const bool anyHeard = std::find (c.heard.begin(), c.heard.end(), true) != c.heard.end();
            // Every layer sends fully to the reverb, so the reverb runs only when at least one
            // layer is heard.
            EXPECT_EQ (rig.engine.master.isReverbRunning(), anyHeard);
            EXPECT_EQ (rig.allocations, 0);
        }
    }

    //==========================================================================
    struct ChannelCase
    {
        const char* name;
        int layerChannel, eventChannel;
        // anyChannel marks on-screen keyboard events, which bypass the channel filter;
        // auditionOnly events go to the audition layer alone.
        bool anyChannel, auditionOnly, plays;
    };

    // A layer channel of 0 accepts every channel, as the first case shows with an event on channel
    // 5.
    const ChannelCase channelCases[] = {
        {"layer on every channel", 0, 5, false, false, true},
        {"matching channel", 3, 3, false, false, true},
        {"other channel from a controller", 3, 1, false, false, false},
        {"other channel from the screen keyboard", 3, 1, true, false, true},
        {"audition-only never reaches a layer", 0, 1, true, true, false},
    };

    TEST (AudioEngineSlice, ChannelFilterPassesMatchingAndScreenEvents)
    {
        const auto tone = test::heldTone (440.0);

        for (const auto& c : channelCases)
        {
            SCOPED_TRACE (c.name);
            EngineRig rig;
            rig.engine.setLayerInstrument (0, tone);
            rig.engine.layerParameters[0].midiChannel = c.layerChannel;

            rig.render (
                {test::midiEvent (MidiEvent::Type::noteOn, 60, 100, c.eventChannel, c.anyChannel, c.auditionOnly)});

            EXPECT_EQ (rig.engine.layers[0]->activeVoices > 0, c.plays);
            // The peak is taken over the first slice only, so an accepted note must sound at once.
            EXPECT_EQ (peakOfOutput (rig) > 0.0f, c.plays);
            EXPECT_EQ (rig.allocations, 0);
        }
    }

    //==========================================================================
    TEST (AudioEngineSlice, DisabledLayerReleasesOnceFollowsControllersAndStartsNothing)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        auto& layer = *engine.layers[0];
        // The 0.3 s release keeps the tails audible across the next few renders.
        engine.setLayerInstrument (0, test::heldTone (440.0, 0.3f));

        rig.render ({test::keyDown (60), test::keyDown (64)});
        // That is five slices, long enough for both voices to be counted.
        rig.renderFor (0.05);
        ASSERT_EQ (layer.activeVoices, 2);

        // Disabling releases the held voices once; they stay counted while their tails play.
        engine.layerParameters[0].enabled = false;
        rig.render();
        EXPECT_TRUE (hasReleasingVoicesOnly (layer));
        EXPECT_EQ (layer.activeVoices, 2);
        EXPECT_GT (peakOfOutput (rig), 0.01f) << "the release tails are heard";

        // Notes are dropped, the pitch wheel still bends the tails.
        auto bendDown = test::midiEvent (MidiEvent::Type::pitchBend, 0, 0, 1, true);
        // Bend value 0 is the bottom of the wheel, so the bend ratio must fall below 1.
        bendDown.event.pitchBend = 0;
        // The new key is dropped while the layer is disabled, leaving two voices, but the bend is
        // still applied to the tails.
        rig.render ({test::keyDown (67), bendDown});
        EXPECT_EQ (layer.activeVoices, 2);
        EXPECT_LT (layer.voiceManager.pitchBendRatio[0], 1.0);

        // Once the tails end the layer is no longer rendered; its meter falls.
        rig.renderFor (1.0);
        EXPECT_EQ (layer.activeVoices, 0);
        const float before = layer.level[0];
        rig.render();
        EXPECT_LT (layer.level[0], before);
        EXPECT_EQ (peakOfOutput (rig), 0.0f);

        // Enabled again it plays; disabled again it releases again.
        engine.layerParameters[0].enabled = true;
        rig.render ({test::keyDown (62)});
        EXPECT_EQ (layer.activeVoices, 1);
        EXPECT_FALSE (hasReleasingVoicesOnly (layer));
        engine.layerParameters[0].enabled = false;
        // A second disable after re-enabling releases the new voice as well, showing the release
        // is not a one-time latch.
        rig.render();
        EXPECT_TRUE (hasReleasingVoicesOnly (layer));

        EXPECT_EQ (rig.allocations, 0);
    }

    //==========================================================================
    struct ShiftCase
    {
        const char* name;
        int transpose;
        float tune;
        int note;
        int playedKey;
        int transposeAtNoteOff;
        // The transpose and tune set before the note-off, which differ from those at note-on to
        // prove the release still finds the shifted voice.
        float tuneAtNoteOff;
    };

    // Worked examples: 100 + 12 + 12 = 124; 120 + 12 = 132 clamps to 127; 30 - 12 - 24 = -6 clamps
    // to 0; 2.5 rounds to 3, giving 63, and -0.5 rounds to -1, giving 59; a tune of 30 is limited
    // to 24, giving 84.
    const ShiftCase shiftCases[] = {
        {"transpose +5", 5, 0.0f, 60, 65, 0, 0.0f},
        {"tune +12 clamps at the top", 0, 12.0f, 120, 127, 0, -5.0f},
        {"transpose and tune add up", 12, 12.0f, 100, 124, -12, -12.0f},
        {"clamped at the bottom", -12, -24.0f, 30, 0, 0, 0.0f},
        {"tune rounds halves away from zero", 0, 2.5f, 60, 63, 0, 0.0f},
        {"negative half tune", 0, -0.5f, 60, 59, 0, 0.0f},
        {"tune beyond its range is limited", 0, 30.0f, 60, 84, 0, 0.0f},
    };

    // Places the message at sample 0, so it takes effect in the first slice rendered.
    juce::MidiBuffer oneMessage (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        return midi;
    }

    TEST (AudioEngineSlice, TransposeAndLayerTuneShiftNotesAndNoteOffsFollow)
    {
        const auto tone = test::heldTone (100.0);

        for (const auto& c : shiftCases)
        {
            SCOPED_TRACE (c.name);
            EngineRig rig;
            auto& engine = rig.engine;
            auto& layer = *engine.layers[0];
            engine.setLayerInstrument (0, tone);
            engine.events.transpose = c.transpose;
            engine.layerParameters[0].tune = c.tune;

            const auto on = oneMessage (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100));
            const auto off = oneMessage (juce::MidiMessage::noteOff (1, c.note));
            // Unlike render, renderBlock sends the JUCE message through collectEvents, which is
            // where the transpose is applied.
            rig.renderBlock (on);
            ASSERT_EQ (layer.activeVoices, 1);
            EXPECT_EQ (activeVoiceNote (layer), c.playedKey);

            engine.events.transpose = c.transposeAtNoteOff;
            engine.layerParameters[0].tune = c.tuneAtNoteOff;
            rig.renderBlock (off);
            EXPECT_TRUE (hasReleasingVoicesOnly (layer)) << "the note-off reached the shifted note";
            EXPECT_EQ (rig.allocations, 0);
        }
    }

    //==========================================================================
    double rmsOfTail (const std::vector<float>& samples, int count)
    {
        // Precondition: count must not exceed samples.size(); the tests use 4800 out of 9728.
        return test::measure::rms (samples.data() + samples.size() - (size_t) count, count);
    }

    // The layer and the audition run in separate rigs so neither one's sound reaches the other's
    // measurement.
    TEST (AudioEngineSlice, AuditionLayerPlaysTwelveDecibelsDown)
    {
        const auto tone = test::heldTone (400.0);

        EngineRig layerRig;
        layerRig.engine.setLayerInstrument (0, tone);
        layerRig.render ({test::keyDown (60)});
        std::vector<float> layerOut;
        layerRig.renderFor (0.2, &layerOut);

        EngineRig auditionRig;
        auditionRig.engine.setAuditionInstrument (tone);
        auditionRig.render ({test::auditionKey (60, true)});
        std::vector<float> auditionOut;
        auditionRig.renderFor (0.2, &auditionOut);

        const double ratio = rmsOfTail (auditionOut, 4800) / rmsOfTail (layerOut, 4800);
        // -12 dB is an amplitude ratio of 10^(-0.6), about 0.251.
        EXPECT_NEAR (ratio, std::pow (10.0, -12.0 / 20.0), 0.005);
        EXPECT_EQ (layerRig.allocations + auditionRig.allocations, 0);
    }

    TEST (AudioEngineSlice, AuditionStartStopAndAllNotesOff)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        auto& layer = *engine.layers[0];
        auto& audition = *engine.auditionLayer;
        const auto tone = test::heldTone (400.0, 0.2f);
        engine.setLayerInstrument (0, tone);

        rig.render ({test::keyDown (60)});
        ASSERT_EQ (layer.activeVoices, 1);

        // Starting the audition releases the layers once; its notes reach only
        // the audition layer.
        engine.setAuditionInstrument (tone);
        rig.render ({test::auditionKey (64, true)});
        EXPECT_TRUE (hasReleasingVoicesOnly (layer));
        EXPECT_EQ (audition.activeVoices, 1);
        // Once the audition has started, layer notes go to the layers again and not to the
        // audition.
        rig.render ({test::keyDown (67)});
        EXPECT_EQ (audition.activeVoices, 1) << "a layer note does not reach the audition";
        EXPECT_FALSE (hasReleasingVoicesOnly (layer)) << "the layers play again after the start";

        // All notes off reaches the layers and the active audition.
        rig.render ({test::allNotesOff()});
        EXPECT_TRUE (hasReleasingVoicesOnly (layer));
        EXPECT_TRUE (hasReleasingVoicesOnly (audition));

        // Stopping releases the audition voices; their tails still render.
        rig.render ({test::auditionKey (65, true)});
        // A null instrument stops the audition, which releases its voices rather than cutting them
        // off.
        engine.setAuditionInstrument (nullptr);
        rig.render();
        EXPECT_GT (audition.activeVoices, 0);
        EXPECT_TRUE (hasReleasingVoicesOnly (audition));
        // 0.5 s outlasts the 0.2 s release, so the audition voices end.
        rig.renderFor (0.5);
        EXPECT_EQ (audition.activeVoices, 0);
        EXPECT_EQ (rig.allocations, 0);
    }

    //==========================================================================
    struct ClipCase
    {
        const char* name;
        bool limiter;
        bool clips;
    };

    TEST (AudioEngineSlice, ClipGuardClampsAndEveryReaderSeesTheClip)
    {
        const ClipCase cases[] = {{"limiter off", false, true}, {"limiter on", true, false}};
        // Full-scale amplitude which, with the +6 dB layer volume below, drives the mix past the
        // clip guard.
        const auto loud = test::heldTone (400.0, 0.05f, 1.0f);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            EngineRig rig;
            auto& engine = rig.engine;
            engine.masterParameters.limiter = c.limiter;
            engine.layerParameters[0].volumeDb = 6.0f;
            engine.setLayerInstrument (0, loud);

            // Two separate readers, each keeping its own counter of the clips it has already seen.
            std::uint32_t meterSeen = 0, panelSeen = 0;
            rig.render ({test::keyDown (60)});
            rig.renderFor (0.1);

            // The output stays inside ±0.999 whether or not the limiter is on; only the clip flag
            // differs.
            EXPECT_LE (peakOfOutput (rig), 0.999f);
            EXPECT_GT (peakOfOutput (rig), 0.9f);
            EXPECT_EQ (engine.clipped.load(), c.clips);
            EXPECT_EQ (engine.clippedSince (meterSeen), c.clips);
            EXPECT_EQ (engine.clippedSince (panelSeen), c.clips) << "the first reader took nothing from the second";
            // The meter's counter was advanced by its first call, so a second read reports nothing
            // new.
            EXPECT_FALSE (engine.clippedSince (meterSeen));
            EXPECT_EQ (rig.allocations, 0);
        }
    }

    TEST (AudioEngineSlice, MeterFollowsTheOutputAndFalls)
    {
        EngineRig rig;
        rig.engine.setLayerInstrument (0, test::heldTone (400.0));
        rig.render ({test::keyDown (60)});
        rig.renderFor (0.05);
        // The master meter follows the output peak to within 0.02 while the note is held.
        EXPECT_NEAR (rig.engine.masterLevel[0].load(), peakOfOutput (rig), 0.02f);

        rig.render ({test::keyUp (60)});
        rig.renderFor (0.2);
        // Taken during the release, while the meter is still above zero, so the next slice must
        // read lower.
        const float falling = rig.engine.masterLevel[0];
        EXPECT_GT (falling, 0.0f);
        rig.render();
        EXPECT_LT (rig.engine.masterLevel[0].load(), falling);
    }

    TEST (AudioEngineSlice, MonoDeviceGetsTheAverageAndExtraChannelsAreCleared)
    {
        const auto tone = test::heldTone (400.0);
        // A 4-channel device exercises the clearing of extra channels; a 1-channel device
        // exercises the mono downmix.
        EngineRig stereo (4), mono (1);

        for (auto* rig : {&stereo, &mono})
        {
            rig->engine.setLayerInstrument (0, tone);
            // Panned left, so channel 0 must come out louder than channel 1.
            rig->engine.layerParameters[0].pan = -60.0f;
            rig->output.clear();
            // Pre-filled with 0.3, so any channel the engine did not write would keep that value
            // and fail the checks.
            for (int c = 0; c < rig->output.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (rig->output.getWritePointer (c), 0.3f, EngineRig::slice);
            rig->render ({test::keyDown (60)});
        }

        for (int i = 0; i < EngineRig::slice; ++i)
        {
            // Mono output is the mean of the stereo rig's first two channels, sample for sample.
            const float expected = 0.5f * stereo.output.getSample (0, i) + 0.5f * stereo.output.getSample (1, i);
            ASSERT_FLOAT_EQ (mono.output.getSample (0, i), expected) << i;
        }
        EXPECT_GT (stereo.output.getMagnitude (0, 0, EngineRig::slice),
                   stereo.output.getMagnitude (1, 0, EngineRig::slice));
        EXPECT_EQ (stereo.output.getMagnitude (2, 0, EngineRig::slice), 0.0f);
        EXPECT_EQ (stereo.output.getMagnitude (3, 0, EngineRig::slice), 0.0f);
        EXPECT_EQ (stereo.allocations + mono.allocations, 0);
    }

    //==========================================================================
    // Renders until every master effect sat out a slice; returns the seconds it took.
    double renderUntilEffectsIdle (EngineRig& rig, double limitSeconds)
    {
        // For the 60 s limit used here this gives 5625 slices.
        const int slices = (int) (limitSeconds * EngineRig::rate / EngineRig::slice);
        for (int i = 0; i < slices; ++i)
        {
            rig.render();
            // Converts slices to seconds, e.g. 300 slices * 512 / 48000 = 3.2 s; the function
            // returns -1 if the limit passes first.
            if (rig.engine.master.effectsIdle())
                return (i + 1) * EngineRig::slice / EngineRig::rate;
        }
        return -1.0;
    }

    TEST (AudioEngineSlice, EffectTailsStopWhenSilentAndRestartCleanly)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        auto& p = engine.layerParameters[0];
        p.reverb = 100.0f;
        p.delay = 100.0f;
        p.chorus = 100.0f;
        // A 0.02 s release keeps the note short, so the effect tails are what remain.
        engine.setLayerInstrument (0, test::heldTone (400.0, 0.02f, 0.3f));

        auto playShortNote = [&rig]
        {
            std::vector<float> onset;
            rig.render ({test::keyDown (60)});
            onset.insert (onset.end(), rig.output.getReadPointer (0), rig.output.getReadPointer (0) + EngineRig::slice);
            EXPECT_TRUE (rig.engine.master.isReverbRunning());
            EXPECT_TRUE (rig.engine.master.isDelayRunning());
            EXPECT_TRUE (rig.engine.master.isChorusRunning());
            rig.renderFor (0.1, &onset);
            rig.render ({test::keyUp (60)});
            return onset;
        };

        const auto first = playShortNote();
        const double idleAfter = renderUntilEffectsIdle (rig, 60.0);
        // Any value above 2.8 s also rules out the -1 returned when the effects never go idle.
        ASSERT_GT (idleAfter, 2.8) << "the delay plays its time and tail first";

        // Once idle, silence costs nothing and stays silent.
        for (int i = 0; i < 20; ++i)
        {
            rig.render();
            EXPECT_TRUE (engine.master.effectsIdle());
            EXPECT_EQ (peakOfOutput (rig), 0.0f);
        }

        // The next note starts every effect in its first slice, without a click.
        const auto second = playShortNote();
        // The largest second difference measures the sharpest step; the restart may be at most 1.5
        // times as abrupt as the first start, plus a small floor.
        const float firstJump = test::measure::largestSecondDifference (first.data(), (int) first.size());
        const float secondJump = test::measure::largestSecondDifference (second.data(), (int) second.size());
        EXPECT_LT (secondJump, firstJump * 1.5f + 1.0e-4f);
        EXPECT_GT (test::measure::rms (second.data(), (int) second.size()), 0.05);
        EXPECT_EQ (rig.allocations, 0);
    }

    //==========================================================================
    TEST (AudioEngineSlice, PadsSoundInTheMix)
    {
        EngineRig rig;
        auto pad = std::make_shared<PadFile>();
        pad->sample = test::sineSample (220.0, EngineRig::rate, 96000, SampleData::Format::int16, 2, 8000.0f);
        pad->sampleRate = EngineRig::rate;
        // Starting a pad with key 3 must show that key through currentKey and add sound to the
        // mix.
        rig.engine.padPlayer.play (pad, 3);

        rig.renderFor (0.5);
        EXPECT_EQ (rig.engine.padPlayer.currentKey.load(), 3);
        EXPECT_GT (peakOfOutput (rig), 0.01f);
        EXPECT_EQ (rig.allocations, 0);
    }

    //==========================================================================
    TEST (AudioEngineLifecycle, PrepareClampsTheSliceAndDiscardsWaitingEvents)
    {
        AudioEngine engine;
        EXPECT_FALSE (engine.isPrepared());

        // The slice size is clamped to the range 16..2048.
        engine.prepare (44100.0, 8);
        EXPECT_EQ (engine.getSliceSize(), 16);
        engine.prepare (44100.0, 4096);
        EXPECT_EQ (engine.getSliceSize(), 2048);
        EXPECT_TRUE (engine.isPrepared());

        engine.setLayerInstrument (0, test::heldTone (400.0));
        engine.releaseResources();
        EXPECT_FALSE (engine.isPrepared());
        // Pushed while stopped; the next prepare must discard it.
        engine.noteOn (60, 100, 1);
        engine.prepare (EngineRig::rate, EngineRig::slice);
        EXPECT_EQ (engine.collectEvents ({}), 0) << "events pushed while stopped are not played";
    }

    TEST (AudioEngineLifecycle, ReleaseResourcesStopsEveryVoiceAtOnce)
    {
        EngineRig rig;
        auto& engine = rig.engine;
        const auto tone = test::heldTone (400.0, 2.0f);
        engine.setLayerInstrument (0, tone);
        // Layer 9 also hears the any-channel key, so two layers hold voices.
        engine.setLayerInstrument (9, tone);
        engine.setAuditionInstrument (tone);
        rig.render ({test::keyDown (60), test::auditionKey (62, true)});
        // After the key-up, layer 9's voices are in their 2 s release, which releaseResources must
        // cut off rather than let fade.
        rig.render ({test::keyUp (60)});
        ASSERT_GT (engine.layers[9]->activeVoices, 0);

        // Every voice stops here, release tails included, in the layers and the audition alike.
        engine.releaseResources();
        for (auto* layer : {engine.layers[0].get(), engine.layers[9].get(), engine.auditionLayer.get()})
        {
            EXPECT_EQ (layer->activeVoices, 0);
            EXPECT_EQ (layer->voiceManager.countActiveVoices(), 0);
        }

        engine.prepare (EngineRig::rate, EngineRig::slice);
        rig.render();
        // Rendering after the new prepare shows that nothing from before the stop resumes.
        EXPECT_EQ (peakOfOutput (rig), 0.0f);
    }
} // namespace
} // namespace kzr
