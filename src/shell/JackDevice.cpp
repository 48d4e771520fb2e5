/*
 * Presents a JACK client's input ports as the output channels of a toolkit audio device, with a
 * shared JackLayer that holds the real ports and the graph. open reads the layer's graph, picks
 * the channels and their links to the named client's inputs, and passes them on through wantPorts.
 * start makes this device the layer's renderer, and render hands each block to the callback. When
 * the layer reports the server gone or opened anew, the device is marked lost: it stops and asks
 * the layer for nothing until it is opened again.
 */
#include "shell/JackDevice.h"

#include <algorithm>

namespace kzr
{
JackDevice::JackDevice (std::shared_ptr<JackLayer> layerToUse, const juce::String& outputName,
                        const juce::String& inputName)
    : juce::AudioIODevice (outputName.isNotEmpty() ? outputName : inputName, "JACK")
    , layer (std::move (layerToUse))
{
    layer->addChangeListener (this);
}

JackDevice::~JackDevice()
{
    // The ports go with the device, unless another device asks for its own
    // at once (a reopen on the same client): those that stay keep the links
    // made by hand.
    if (opened && !lost)
        layer->wantNothingUnlessAsked();

    close();
    layer->removeChangeListener (this);
}

juce::StringArray JackDevice::clientInputs() const
{
    // Takes the graph as a copy, then looks up the client named like this device; no such client
    // gives no channels.
    const auto graph = layer->graph();
    const auto* client = graph.find (getName());
    return client != nullptr ? client->inputs : juce::StringArray();
}

juce::StringArray JackDevice::getOutputChannelNames()
{
    return clientInputs();
}

juce::StringArray JackDevice::getInputChannelNames()
{
    return {};
}

juce::Array<double> JackDevice::getAvailableSampleRates()
{
    const auto graph = layer->graph();
    return graph.connected ? juce::Array<double>{graph.sampleRate} : juce::Array<double>{};
}

juce::Array<int> JackDevice::getAvailableBufferSizes()
{
    const auto graph = layer->graph();
    return graph.connected ? juce::Array<int>{graph.bufferSize} : juce::Array<int>{};
}

int JackDevice::getDefaultBufferSize()
{
    return layer->graph().bufferSize;
}

juce::String JackDevice::open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double, int)
{
    close();
    const auto graph = layer->graph();
    const auto* client = graph.find (getName());

    if (!graph.connected)
        lastError = "servidor JACK indisponivel";
    else if (client == nullptr || client->inputs.isEmpty())
        lastError = "cliente JACK sem entradas: " + getName();
    else
        lastError = {};

    if (lastError.isNotEmpty())
        return lastError;

    // Channels at or above portCount are cleared. Example: a client with 4 inputs asked for
    // channels 0, 2 and 5 has highest bit 5, so bits 4 and 5 are cleared, leaving 0 and 2.
    portCount = std::min (client->inputs.size(), JackLayer::maxPorts);
    active = outputChannels;

    if (const int highest = active.getHighestBit(); highest >= portCount)
        active.setRange (portCount, highest + 1 - portCount, false);

    links.clear();

    // Each remaining channel is linked to the client's input with the same index.
    for (int bit = active.findNextSetBit (0); bit >= 0; bit = active.findNextSetBit (bit + 1))
        links.emplace_back (bit, client->inputs[bit]);

    sampleRate = graph.sampleRate;
    bufferSize = graph.bufferSize;
    // Records which open of the server this device belongs to; changeListenerCallback compares it
    // later.
    opensAtOpen = graph.opens;
    lost = false;
    opened = true;
    wantPorts();
    return {};
}

void JackDevice::linkTo (const std::vector<std::pair<int, juce::String>>& outputsAndInputs)
{
    links = outputsAndInputs;

    if (opened && !lost)
        wantPorts();
}

void JackDevice::wantPorts()
{
    JackLayer::Wanted wanted;
    wanted.ports = portCount;

    // Links from linkTo may name any output, so those outside the opened ports are skipped. Inputs
    // become full port names, such as the client name, a colon, then the input.
    for (const auto& [output, input] : links)
        if (output >= 0 && output < portCount)
            wanted.links.emplace_back (output, getName() + ":" + input);

    // Each active channel below maxPorts sets its bit in the fed mask.
    for (int bit = active.findNextSetBit (0); bit >= 0 && bit < JackLayer::maxPorts;
         bit = active.findNextSetBit (bit + 1))
        wanted.fed |= std::uint64_t{1} << bit;

    layer->want (wanted);
}

void JackDevice::close()
{
    // The ports stay until the device goes: opened again on other outputs
    // (a choice in the settings sheet), the links made by hand stay.
    stop();
    opened = false;
}

void JackDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    // A second start with the same callback does nothing, so audioDeviceAboutToStart is not called
    // twice.
    if (!opened || lost || newCallback == nullptr || started == newCallback)
        return;

    stop();
    newCallback->audioDeviceAboutToStart (this);
    started = newCallback;
    callback = newCallback;
    layer->setRenderer (this);
}

void JackDevice::stop()
{
    if (started == nullptr)
        return;

    // The callback is cleared and the renderer removed before audioDeviceStopped runs, so render
    // writes silence instead of calling it.
    callback = nullptr;
    layer->setRenderer (nullptr);
    std::exchange (started, nullptr)->audioDeviceStopped();
}

bool JackDevice::isPlaying()
{
    return started != nullptr && !lost;
}

int JackDevice::getXRunCount() const noexcept
{
    return layer->xruns();
}

void JackDevice::render (float* const* channels, int numChannels, int frames) noexcept
{
    if (auto* cb = callback.load())
    {
        cb->audioDeviceIOCallbackWithContext (nullptr, 0, channels, numChannels, frames, {});
        return;
    }

    // With no callback, every channel is zeroed so the layer's buffers carry silence.
    for (int i = 0; i < numChannels; ++i)
        juce::FloatVectorOperations::clear (channels[i], frames);
}

void JackDevice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (!opened || lost)
        return;

    const auto graph = layer->graph();

    // A different opens count means the server was opened again after this device was, so its
    // ports belong to an earlier open.
    if (!graph.connected || graph.opens != opensAtOpen)
        lose();
}

void JackDevice::lose()
{
    lost = true;
    stop();
    // An empty Wanted asks for no ports and no links.
    layer->want ({});
}
} // namespace kzr
