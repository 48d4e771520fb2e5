#pragma once

#include "shell/JackLayer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace kzr
{
// The device type "JACK", in place of the toolkit's: its lists are the
// clients of the server as the program's one client last read them (output
// devices: the clients with audio inputs; input devices: those with audio
// outputs), in the server's order. A scan asks libjack nothing.
class JackDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit JackDeviceType (std::shared_ptr<JackLayer> layer);

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    JackLayer& getLayer() { return *layer; }

private:
    std::shared_ptr<JackLayer> layer;
    juce::StringArray outputNames, inputNames;

    JUCE_DECLARE_NON_COPYABLE (JackDeviceType)
};
} // namespace kzr
