#pragma once

#include "engine/Limits.h"
#include "engine/MidiEvent.h"
#include "engine/Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace kzr
{
// The voice pool of one layer and its per-channel controller state: turns
// notes into voices (region matching, retrigger, exclusive groups, stealing)
// and controllers into voice changes, and renders the voices. Audio thread
// only, except reset, which runs while audio is stopped.
class VoiceManager
{
public:
    VoiceManager();

    // Applies one event at once.
    void handleEvent (const MidiEvent& event);

    // Adds numSamples samples of every voice into channels 0 and 1 of buffer
    // from startSample on.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Moves the vibrato on by numSamples, as a render without voices does.
    void advanceVibrato (int numSamples) noexcept;

    // Releases every voice (pedal style) and forgets which were pedal-held.
    void releaseAll();

    // Silences every voice and resets the controllers for a new rate.
    void reset (double newSampleRate);

    int countActiveVoices() const noexcept;

    const Instrument* instrument = nullptr; // set by the layer engine; null for none
    double sampleRate = 44100.0;
    LayerVoiceControls controls;
    std::array<Voice, limits::voicesPerLayer> voices;
    std::array<bool, limits::midiChannels> sustainPedal{};
    std::array<double, limits::midiChannels> pitchBendRatio{};
    std::array<double, limits::midiChannels> modulationDepth{};
    double vibratoPhase = 0.0;
    double vibratoIncrement = 0.0;
    std::uint32_t voiceCounter = 0;
    std::array<const Region*, limits::maxRegionsPerNote> matchedRegions{};
    // False only while no voice is active: voices start only in noteOn, which
    // sets it, and a render pass that finds none clears it. Lets the many idle
    // layers skip their pool.
    bool mayHaveActiveVoices = false;
    // One past the last voice that may be active, kept the same way: render
    // passes look no further.
    int voiceEnd = 0;

private:
    void noteOn (int key, int velocity, int channel);
    void noteOff (int key, int channel);
    void controller (int number, int value, int channel);
    void refreshVoices();
    std::array<double, limits::midiChannels> channelFactors() const;
    // The voice's pitch from its channel's factor; false (and nothing taken)
    // for a voice still on the previous instrument, which keeps its pitch and filter.
    bool takePitch (Voice& voice, const std::array<double, limits::midiChannels>& factor) const;
    void refreshVoice (Voice& voice, const std::array<double, limits::midiChannels>& factor);
    void stealVoice();
    Voice& freeSlot();

    static double vibratoIncrementFor (double rate);
};
} // namespace kzr
