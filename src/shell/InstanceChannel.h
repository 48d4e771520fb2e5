#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace kzr
{
// Hands a second launch's command line to the running instance through a UNIX
// socket that only the same user can use. The toolkit's single-instance check
// stops the second process but cannot deliver its text on Linux.
class InstanceChannel
{
public:
    // Texts travel as bytes: a path that is not UTF-8 must reach the
    // receiver as it is, to be refused by its name.
    using Handler = std::function<void (const std::string& bytes)>;

    explicit InstanceChannel (const juce::File& socketFile);
    // Message thread. Stops listening and removes the socket file it created;
    // texts still on their way are not delivered.
    ~InstanceChannel();

    // Running instance, message thread: listens on the socket file; onMessage
    // runs on the message thread with each text another launch sends, its
    // bytes as they were sent. False when
    // the path is too long, another instance listens there, or something that
    // is not a socket is in the way. A socket left by a dead instance is replaced.
    bool listen (Handler onMessage);

    // Second launch, any thread: hands the text over. True once the running
    // instance confirmed it; false when none listens or it did not answer in time.
    bool send (const std::string& bytes) const;

    // Any thread: whether an instance listens on the socket file now (after
    // listen failed, this tells a running instance from a path that is unusable).
    bool anotherInstanceListens() const;

    bool isListening() const { return listener != nullptr; }
    juce::File getSocketFile() const { return socketFile; }

    // The session's runtime folder when it has one (private to the user),
    // else the data folder.
    static juce::File defaultSocketFile (const juce::File& dataFolder);

private:
    class Listener;

    const juce::File socketFile;
    std::shared_ptr<std::atomic<bool>> alive;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};
} // namespace kzr
