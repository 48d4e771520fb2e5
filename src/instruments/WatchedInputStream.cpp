/*
 * Owns a source stream and forwards every call to it. After startWatching, read and isExhausted
 * record end-of-stream signals in flags that the decoder queries after decoding.
 */
#include "instruments/WatchedInputStream.h"

namespace kzr
{
WatchedInputStream::WatchedInputStream (std::unique_ptr<juce::InputStream> sourceStream)
    : source (std::move (sourceStream))
{
}

void WatchedInputStream::startWatching()
{
    watching = true;
    shortRead = false;
    emptyRead = false;
    exhaustedSeen = false;
}

juce::int64 WatchedInputStream::getTotalLength()
{
    return source->getTotalLength();
}

bool WatchedInputStream::isExhausted()
{
    const auto exhausted = source->isExhausted();
    // The flag is sticky: once an exhausted answer is seen while watching, later answers do not
    // clear it. Only startWatching does.
    exhaustedSeen = exhaustedSeen || (watching && exhausted);
    return exhausted;
}

int WatchedInputStream::read (void* destination, int bytes)
{
    const auto got = source->read (destination, bytes);

    // A short read counts only when the source also reports that it has ended. A request for zero
    // bytes never counts.
    if (watching && bytes > 0 && got < bytes && source->isExhausted())
    {
        shortRead = true;
        emptyRead = emptyRead || got <= 0;
    }

    return got;
}

juce::int64 WatchedInputStream::getPosition()
{
    return source->getPosition();
}

bool WatchedInputStream::setPosition (juce::int64 position)
{
    return source->setPosition (position);
}
} // namespace kzr
