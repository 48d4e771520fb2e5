/*
 * Gives tests a juce::AudioProcessor that only holds the program's parameter set, so parameter
 * code can run without the engine. Every override is an empty stub or a constant, and saving or
 * restoring state does nothing.
 */
#pragma once

#include "engine/Parameters.h"

namespace kzr::test
{
// The smallest processor that owns the program's parameter set.
class BareProcessor : public juce::AudioProcessor
{
public:
    // params is built in the initialiser list from *this. createAndAddParameters therefore
    // registers the parameters on this processor during construction, after the AudioProcessor
    // base is complete.
    BareProcessor() : params (createAndAddParameters (*this)) {}

    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    ProcessorParameters params;
};
} // namespace kzr::test
