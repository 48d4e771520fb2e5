#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kzr
{
// Passes every call through to another stream and, once told to watch,
// notes reads that came back short because the stream had ended. The
// toolkit's sample readers fill a file that ends early with silence and
// report success; this is how a decoder still sees that it ended early.
class WatchedInputStream : public juce::InputStream
{
public:
    explicit WatchedInputStream (std::unique_ptr<juce::InputStream> source);

    // Forgets what was noted so far (reads of headers and metadata).
    void startWatching();

    // A read gave fewer bytes than asked, at the end of the stream.
    bool hadShortRead() const { return shortRead; }
    // A read gave nothing at all, or the reader asked whether the stream had
    // ended and it had: the reader wanted more than the stream holds.
    bool wantedMoreThanThere() const { return emptyRead || exhaustedSeen; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int bytes) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 position) override;

private:
    std::unique_ptr<juce::InputStream> source;
    bool watching = false;
    bool shortRead = false;
    bool emptyRead = false;
    bool exhaustedSeen = false;
};
} // namespace kzr
