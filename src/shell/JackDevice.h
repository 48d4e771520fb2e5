#pragma once

#include "shell/JackLayer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

namespace kzr
{
// An output device on the program's JACK client: the client's ports out_1 to
// out_N for the N inputs of the client it plays into, the chosen outputs
// fed with the player's channels and linked to that client's inputs in the
// same places. Other links of the ports (made by hand) are left alone and
// change nothing of what plays. Opening asks the layer and never waits for
// libjack. Once the layer's client is closed (its server went) the device
// stops for good: it is closed and opened again for the next server.
// Message thread, but for the process cycle.
class JackDevice final : public juce::AudioIODevice, private JackLayer::Renderer, private juce::ChangeListener
{
public:
    JackDevice (std::shared_ptr<JackLayer> layer, const juce::String& outputName, const juce::String& inputName);
    ~JackDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return bufferSize; }
    int getInputLatencyInSamples() override { return 0; }
    int getXRunCount() const noexcept override;

    // The links to the client, each chosen output (0: out_1) to an input by
    // its own name; by default each to the input in its own place.
    void linkTo (const std::vector<std::pair<int, juce::String>>& outputsAndInputs);

    const std::vector<std::pair<int, juce::String>>& getLinks() const { return links; }
    // The ports of the program's client this device asked for (one per input of its client at the open).
    int getOutputPortCount() const { return portCount; }

    // The client's input ports now, by their own names.
    juce::StringArray clientInputs() const;

private:
    void render (float* const* channels, int numChannels, int frames) noexcept override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void wantPorts();
    // The layer's client went (its server ended): the player told, nothing fed.
    void lose();

    std::shared_ptr<JackLayer> layer;
    bool opened = false;
    bool lost = false;
    int opensAtOpen = -1; // the layer's client this device plays on
    double sampleRate = 0.0;
    int bufferSize = 0;
    juce::BigInteger active;
    int portCount = 0;
    std::vector<std::pair<int, juce::String>> links; // by the inputs' own names
    juce::String lastError;

    std::atomic<juce::AudioIODeviceCallback*> callback{nullptr};
    juce::AudioIODeviceCallback* started = nullptr;

    JUCE_DECLARE_NON_COPYABLE (JackDevice)
};
} // namespace kzr
