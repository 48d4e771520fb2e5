#pragma once

#include "shell/ClientGraph.h"
#include "shell/JackLayer.h"

#include <memory>

namespace kzr
{
class JackDevice;

// The server's graph as the program's one JACK client reads it, for the
// device recovery: links are made and taken away through the device that
// plays (its wanted links), never directly, and judged from the layer's
// reading. Gone once the layer's client is closed. Message thread.
class JackLayerGraph final : public ClientGraph, private juce::ChangeListener
{
public:
    JackLayerGraph (std::shared_ptr<JackLayer> layer, std::function<JackDevice*()> device);
    ~JackLayerGraph() override;

    bool serverGone() const override;
    void serverEnded() override { ended = true; }
    int changesOf (const juce::String& client) const override;
    int portChangesOf (const juce::String& client) const override;
    int reorders() const override;
    bool takesInput (const juce::String& client) const override;
    juce::StringArray inputsOf (const juce::String& client) const override;
    std::optional<std::vector<Link>> linksTo (const juce::String& client) const override;
    Connection connect (const std::vector<Link>& links, const juce::String& client) override;
    void disconnect (const Link& link, const juce::String& client) override;
    bool carriesSound() const override;

    // The graph of the layer's client as it is now; null while none is open.
    static std::unique_ptr<ClientGraph> openOn (std::shared_ptr<JackLayer> layer, std::function<JackDevice*()> device);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    std::shared_ptr<JackLayer> layer;
    std::function<JackDevice*()> device;
    int opens = 0; // the layer's client this graph reads
    bool ended = false;
};
} // namespace kzr
