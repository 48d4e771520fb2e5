#pragma once

// A dense, pedalled piano part of about two minutes for the render benchmark:
// bass octaves, left-hand arpeggios, right-hand chords and sixteenth-note runs
// over a chord cycle that changes key every sixteen bars, the sustain pedal
// changed at every bar and velocities spread by phrase and at random. The same
// seed always gives the same file.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>

namespace kzr::bench
{
namespace piano
{
    constexpr int ticksPerQuarter = 480;
    constexpr int bars = 62;
    constexpr double beatsPerMinute = 124.0;

    struct Writer
    {
        juce::MidiMessageSequence track;
        juce::Random random{20261213};

        int velocity (int base, int spread)
        {
            return std::clamp (base + random.nextInt ({-spread, spread + 1}), 12, 127);
        }

        void note (int tick, int length, int key, int velocity)
        {
            if (key < 21 || key > 108)
                return;
            track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), tick);
            track.addEvent (juce::MidiMessage::noteOff (1, key), tick + length);
        }

        void pedal (int tick, bool down)
        {
            track.addEvent (juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0), tick);
        }
    };

    // Chord roots and qualities of an eight-bar cycle (semitones above the key).
    struct Chord
    {
        int root;
        std::array<int, 4> tones; // from the root: a seventh chord
    };

    constexpr std::array<Chord, 8> cycle{{{0, {0, 4, 7, 11}},
                                          {9, {0, 3, 7, 10}},
                                          {5, {0, 4, 7, 11}},
                                          {7, {0, 4, 7, 10}},
                                          {4, {0, 3, 7, 10}},
                                          {9, {0, 3, 7, 10}},
                                          {2, {0, 3, 7, 10}},
                                          {7, {0, 4, 7, 10}}}};

    constexpr std::array<int, 4> keys{0, 5, -2, 3}; // one per sixteen bars
    constexpr std::array<int, 7> majorScale{0, 2, 4, 5, 7, 9, 11};

    inline int scaleKey (int keyRoot, int degree)
    {
        const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
        const int step = degree - octave * 7;
        return keyRoot + octave * 12 + majorScale[(size_t) step];
    }
} // namespace piano

// Returns the part as a one-track MIDI file (tempo, program 0, notes, pedal).
inline juce::MidiFile makePianoPart()
{
    using namespace piano;
    constexpr int q = ticksPerQuarter;
    constexpr int bar = 4 * q;

    Writer w;
    w.track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60'000'000.0 / beatsPerMinute)), 0);
    w.track.addEvent (juce::MidiMessage::programChange (1, 0), 0);

    for (int b = 0; b < bars; ++b)
    {
        const int t = b * bar;
        const int key = 60 + keys[(size_t) ((b / 16) % (int) keys.size())];
        const auto& chord = cycle[(size_t) (b % (int) cycle.size())];
        const int root = key + chord.root;
        // A four-bar swell, louder in the second half of every sixteen bars.
        const int phrase = 58 + 12 * (b % 4) + ((b / 8) % 2 == 1 ? 14 : 0);

        // Pedal: up just before the chord changes, down just after it sounds.
        if (b > 0)
            w.pedal (t - 12, false);
        w.pedal (t + 40, true);

        // Bass octave on one and a lighter one on three.
        const int bass = root - 24 - (root - 24 > 45 ? 12 : 0);
        w.note (t, 3 * q, bass, w.velocity (phrase + 10, 12));
        w.note (t, 3 * q, bass + 12, w.velocity (phrase, 12));
        w.note (t + 2 * q, q, bass + 12, w.velocity (phrase - 12, 10));

        // Left-hand arpeggio in eighths.
        for (int e = 0; e < 8; ++e)
        {
            static constexpr int pattern[8] = {0, 2, 1, 3, 2, 1, 3, 2};
            const int k = root - 12 + chord.tones[(size_t) pattern[e]] + (e >= 4 ? 12 : 0);
            w.note (t + e * q / 2, q / 2 + 30, k, w.velocity (phrase - 8, 16));
        }

        // Right-hand chords on one and three: four notes, the top one louder.
        for (int beat : {0, 2})
        {
            const int at = t + beat * q + w.random.nextInt (12);
            for (size_t n = 0; n < chord.tones.size(); ++n)
                w.note (at, q + q / 2, root + 12 + chord.tones[n], w.velocity (phrase + (n == 3 ? 16 : 4), 10));
        }

        if (b % 2 == 0)
        {
            // A run of sixteenths over two octaves, up then down.
            const int startDegree = (chord.root * 7) / 12;
            for (int s = 0; s < 16; ++s)
            {
                const int degree = startDegree + (s < 8 ? s * 2 : (16 - s) * 2) + 7;
                const int k = scaleKey (key, degree);
                w.note (t + s * q / 4, q / 4 + 20, k, w.velocity (phrase + s * 3 - 10, 18));
            }
        }
        else
        {
            // Repeated chord stabs in eighths with a moving top line.
            for (int e = 1; e < 8; e += 2)
            {
                const int at = t + e * q / 2;
                const int velocity = w.velocity (phrase - 4, 20);
                for (size_t n = 1; n < chord.tones.size(); ++n)
                    w.note (at, q / 3, root + chord.tones[n], velocity);
                w.note (at, q / 2, scaleKey (key, 14 + (e + b) % 5), w.velocity (phrase + 14, 10));
            }
        }
    }

    // A final chord held under the pedal, then everything let go.
    const int end = bars * bar;
    w.pedal (end - 12, false);
    w.pedal (end + 40, true);
    for (int k : {36, 48, 55, 60, 64, 67, 72, 76, 79, 84})
        w.note (end, 4 * q, k, w.velocity (90, 10));
    w.pedal (end + 6 * q, false);
    w.track.addEvent (juce::MidiMessage::endOfTrack(), end + 6 * q + 1);
    w.track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (w.track);
    return file;
}
} // namespace kzr::bench
