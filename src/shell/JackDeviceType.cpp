/*
 * Builds the JACK device lists from the layer's last published graph and no live query. A scan
 * copies client names into two lists: clients with inputs become output devices, clients with
 * outputs become input devices. createDevice makes a JackDevice on the shared layer for a listed
 * name.
 */
#include "shell/JackDeviceType.h"

#include "shell/JackDevice.h"

namespace kzr
{
JackDeviceType::JackDeviceType (std::shared_ptr<JackLayer> layerToUse)
    : juce::AudioIODeviceType ("JACK")
    , layer (std::move (layerToUse))
{
}

void JackDeviceType::scanForDevices()
{
    outputNames.clear();
    inputNames.clear();

    // graph() hands back a copy, so the loop reads one fixed snapshot. A client with both kinds of
    // ports lands in both lists.
    for (const auto& client : layer->graph().clients)
    {
        if (!client.inputs.isEmpty())
            outputNames.add (client.name);

        if (!client.outputs.isEmpty())
            inputNames.add (client.name);
    }
}

juce::StringArray JackDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

// Index 0 is the first client in the server's order. It is still 0 when no client is listed.
int JackDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName,
                                                   const juce::String& inputDeviceName)
{
    // Either name being listed is enough; the other may be empty or unknown.
    if (!outputNames.contains (outputDeviceName) && !inputNames.contains (inputDeviceName))
        return nullptr;

    return new JackDevice (layer, outputDeviceName, inputDeviceName);
}
} // namespace kzr
