#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace kzr
{
// The clients of a running sound server, followed as they come and go: on a
// JACK server every interface bridged in (alsa_out, zita-j2a, a card of a
// JACK-compatible sound server) is a client of its own, which can leave and
// come back while the server runs. What the device recovery asks about the
// client its device plays into. Message thread.
class ClientGraph
{
public:
    enum class Connection
    {
        made,       // connected now; the device hears of it from the server
        there,      // every one was connected already
        refused,    // the client does not take connections (listed, not yet active, or failing)
        impossible, // no output given has a port on both sides, or the program's own are not known
        serverGone  // the graph's own client is dead: the graph tells nothing more
    };

    // A connection from one of the program's outputs (0: its first) to an
    // input port of a client, the port named as its client names it.
    struct Link
    {
        int output = 0;
        juce::String port;

        bool operator== (const Link& other) const { return output == other.output && port == other.port; }
    };

    virtual ~ClientGraph() = default;

    // The server went away, however it was told (or a call found the
    // graph's own client dead): the graph tells nothing more and is dropped.
    virtual bool serverGone() const = 0;
    // The server ended as another client of the program heard (its device
    // stopped by itself): the graph is gone too, whether or not it heard.
    virtual void serverEnded() = 0;
    // How many times a client of that name joined or left the server since
    // the graph opened: a client that left and came back between two looks
    // is a new count, though its ports look the same.
    virtual int changesOf (const juce::String& client) const = 0;
    // How many times a port of that client was registered or unregistered
    // since the graph opened: ports that come after the client, or one
    // registered again while the client stays, are a new count.
    virtual int portChangesOf (const juce::String& client) const = 0;
    // How many times the server reordered its graph since the graph opened:
    // a client became active, left, or a connection changed. A client that
    // refused connections while inactive may take them after one.
    virtual int reorders() const = 0;
    // A client of that name is there with input ports (something to play into).
    virtual bool takesInput (const juce::String& client) const = 0;
    // The client's input ports, by their own names, in the server's order
    // (the order a device opened on it pairs them with its outputs in).
    virtual juce::StringArray inputsOf (const juce::String& client) const = 0;
    // The links there are now from the program's outputs to the client's
    // input ports, as the server's graph holds them (whoever made them);
    // none known while the program's own ports cannot be told from another's.
    virtual std::optional<std::vector<Link>> linksTo (const juce::String& client) const = 0;
    // Makes the links given to the client's ports, those that have a port on
    // both sides, leaving every other connection as it is.
    virtual Connection connect (const std::vector<Link>& links, const juce::String& client) = 0;
    // Takes the link away, when it is there.
    virtual void disconnect (const Link& link, const juce::String& client) = 0;
    // The server's cycle ran since the links to play were all there: they carry sound.
    virtual bool carriesSound() const { return true; }

    // Called on the message thread after a client or a port came or went,
    // the graph was reordered or the server went away; never while the
    // graph is being destroyed.
    std::function<void()> onChange;
};
} // namespace kzr
