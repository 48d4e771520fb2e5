/*
 * Answers the device recovery's questions about the JACK graph from copies of the layer's
 * published graph. Its link requests become the playing device's wanted links rather than libjack
 * calls. Each graph is bound, through the opens count, to the client open when it was made. Once
 * that client is closed, the server counts as gone and queries come back empty. Layer broadcasts
 * are forwarded to onChange.
 */
#include "shell/JackLayerGraph.h"

#include "shell/JackDevice.h"

#include <algorithm>

namespace kzr
{
namespace
{

    // Zero for a client never counted.
    int countOf (const std::map<juce::String, int>& counts, const juce::String& name)
    {
        const auto found = counts.find (name);
        return found != counts.end() ? found->second : 0;
    }
} // namespace

JackLayerGraph::JackLayerGraph (std::shared_ptr<JackLayer> layerToRead, std::function<JackDevice*()> deviceNow)
    : layer (std::move (layerToRead))
    , device (std::move (deviceNow))
    , opens (layer->graph().opens)
{
    layer->addChangeListener (this);
}

JackLayerGraph::~JackLayerGraph()
{
    layer->removeChangeListener (this);
}

std::unique_ptr<ClientGraph> JackLayerGraph::openOn (std::shared_ptr<JackLayer> layer,
                                                     std::function<JackDevice*()> device)
{
    // A layer that is not connected gives no graph at all, rather than one that is already gone.
    if (layer == nullptr || !layer->graph().connected)
        return nullptr;

    return std::make_unique<JackLayerGraph> (std::move (layer), std::move (device));
}

bool JackLayerGraph::serverGone() const
{
    const auto graph = layer->graph();
    // Gone when the recovery said so, when the layer is not connected now, or when the client was
    // opened again since this graph was made.
    return ended || !graph.connected || graph.opens != opens;
}

int JackLayerGraph::changesOf (const juce::String& client) const
{
    return countOf (layer->graph().clientChanges, client);
}

int JackLayerGraph::portChangesOf (const juce::String& client) const
{
    return countOf (layer->graph().portChanges, client);
}

int JackLayerGraph::reorders() const
{
    return layer->graph().reorders;
}

bool JackLayerGraph::takesInput (const juce::String& client) const
{
    return !inputsOf (client).isEmpty();
}

juce::StringArray JackLayerGraph::inputsOf (const juce::String& client) const
{
    if (serverGone())
        return {};

    const auto graph = layer->graph();
    const auto* found = graph.find (client);
    return found != nullptr ? found->inputs : juce::StringArray();
}

std::optional<std::vector<ClientGraph::Link>> JackLayerGraph::linksTo (const juce::String& client) const
{
    std::vector<Link> links;

    // An empty list, not nullopt, when gone. linksTo never returns nullopt here, which connect
    // relies on when it dereferences the result.
    if (serverGone())
        return links;

    const auto graph = layer->graph();
    const auto prefix = client + ":";

    // links is indexed by own port (0: out_1). Each full name starting with "client:" becomes a
    // Link with the port's own name: "mixer:in_2" on out_1 for client "mixer" gives {0, "in_2"}.
    for (size_t output = 0; output < graph.links.size(); ++output)
        for (const auto& port : graph.links[output])
            if (port.startsWith (prefix))
                links.push_back ({static_cast<int> (output), port.substring (prefix.length())});

    return links;
}

ClientGraph::Connection JackLayerGraph::connect (const std::vector<Link>& links, const juce::String& client)
{
    if (serverGone())
        return Connection::serverGone;

    // device() gives the device playing now; without the function or a device there is nothing to
    // link through.
    auto* playing = device != nullptr ? device() : nullptr;

    // Links can be made only to the client the playing device plays into.
    if (playing == nullptr || playing->getName() != client)
        return Connection::impossible;

    const auto inputs = inputsOf (client);
    const int ports = playing->getOutputPortCount();
    // A link from an output the device does not feed would carry silence
    // (a client back with fewer inputs than the chosen outputs): the
    // recovery opens the device on outputs it has instead.
    const auto fed = playing->getActiveOutputChannels();
    // A link asked before stays while its port is away: the layer makes it
    // when the port comes, and this copy of the graph may be older than the
    // port. One whose output is now asked to another port of the client,
    // its own port gone (back with an input renamed), was replaced: it goes.
    const auto replaced = [&] (const std::pair<int, juce::String>& link)
    {
        // Drops a kept link whose port is not listed now while an asked link takes the same output
        // to another port. For example, kept {0, "in_1"} with in_1 absent and asked {0, "in_A"}
        // means {0, "in_1"} goes.
        return !inputs.contains (link.second) &&
               std::any_of (links.begin(), links.end(),
                            [&] (const Link& asked)
                            { return asked.output == link.first && asked.port != link.second; });
    };
    std::vector<std::pair<int, juce::String>> wanted;

    // Starts from the device's current wanted links, less the replaced ones, so links of other
    // outputs stay.
    for (const auto& link : playing->getLinks())
        if (!replaced (link))
            wanted.push_back (link);

    bool any = false;

    for (const auto& link : links)
    {
        // Skipped: outputs outside the device's ports, outputs it does not feed, and ports the
        // client does not list now.
        if (link.output < 0 || link.output >= ports || !fed[link.output] || !inputs.contains (link.port))
            continue;

        any = true;
        const std::pair<int, juce::String> pair{link.output, link.port};

        // A link already wanted is not added twice.
        if (std::find (wanted.begin(), wanted.end(), pair) == wanted.end())
            wanted.push_back (pair);
    }

    // No asked link is usable, so the device is left unchanged.
    if (!any)
        return Connection::impossible;

    // Asked before and tried since: the server's answer to that try.
    if (wanted == playing->getLinks() && layer->followsRequests())
        for (const auto& [output, port] : layer->graph().refused)
            if (port.startsWith (client + ":") &&
                std::find (links.begin(), links.end(), Link{output, port.substring (client.length() + 1)}) !=
                    links.end())
                return Connection::refused;

    // Reached when no asked link was refused at the last try. all covers every asked link, skipped
    // ones too, so one skipped link gives made.
    const auto there = linksTo (client);
    const bool all =
        std::all_of (links.begin(), links.end(),
                     [&] (const Link& link) { return std::find (there->begin(), there->end(), link) != there->end(); });

    // Set in both outcomes. there says only that every asked link already shows in this reading.
    playing->linkTo (wanted);
    return all ? Connection::there : Connection::made;
}

void JackLayerGraph::disconnect (const Link& link, const juce::String& client)
{
    auto* playing = device != nullptr ? device() : nullptr;

    if (playing == nullptr || playing->getName() != client)
        return;

    // Removes just that pair from the device's wanted links, with no serverGone check. The layer's
    // thread takes away only links it made itself and no longer wanted.
    auto wanted = playing->getLinks();
    const std::pair<int, juce::String> pair{link.output, link.port};
    wanted.erase (std::remove (wanted.begin(), wanted.end(), pair), wanted.end());
    playing->linkTo (wanted);
}

bool JackLayerGraph::carriesSound() const
{
    // Sound is reported only when the reading follows the last request and a cycle ran after all
    // wanted links were in place.
    return !serverGone() && layer->followsRequests() && layer->graph().sounding;
}

void JackLayerGraph::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // With onChange unset, broadcasts do nothing here.
    if (onChange)
        onChange();
}
} // namespace kzr
