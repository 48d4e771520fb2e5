#pragma once

#include "engine/AudioEngine.h"
#include "engine/ControlQueue.h"
#include "engine/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kzr
{
struct Preset;

// The program's audio processor: owns the engine, the 233 parameters and the
// queue that carries controllers and program changes to MIDI learn. Built and
// destroyed on the message thread; processBlock runs on the audio thread.
class PlayerProcessor : public juce::AudioProcessor
{
public:
    PlayerProcessor();
    ~PlayerProcessor() override;

    // Any thread: copies every parameter but "pads_on" into the engine.
    void syncParametersToEngine();

    const juce::String getName() const override { return "Korvala Player"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Message thread: the whole state as a "KZRState" value tree.
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Set by the session controller: a restored session that names a file.
    // Declared first so that it outlives the engine.
    std::function<void (const Preset&)> onSessionRestore;

    AudioEngine engine;
    ControlQueue controlQueue;
    ProcessorParameters parameters;

private:
    void postControlWords (const juce::MidiBuffer& midi) noexcept;
    void updateLatency();

    std::array<TimedMidiEvent, limits::maxBlockEvents> sliceEvents {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerProcessor)
};
} // namespace kzr
