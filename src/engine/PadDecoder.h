#pragma once

#include "engine/PadFile.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace juce
{
class AudioFormatManager;
}

// Decodes one audio file into a PadFile. Pad loader thread (or any thread
// that owns the format manager for the call).
namespace kzr::padDecoder
{
struct Result
{
    enum class Status
    {
        ok,
        unreadable,  // no format reads it, too short, or a block failed
        outOfMemory, // the samples did not fit in memory
        cancelled,   // shouldStop answered true between blocks
    };

    Status status = Status::unreadable;
    PadFilePtr pad;      // set only when ok
    juce::String reason; // why it failed, in words for the log; empty when ok
};

// The first registered format that claims the file by its extension and
// gives a reader is used. Files of fewer than limits::padMinFrames frames are
// unreadable; longer than limits::padMaxFrames are cut; channels beyond the
// second are dropped. Integer data keeps its upper 16 bits, float data is
// scaled by 32767 and rounded. Only regular files are opened.
Result decode (juce::AudioFormatManager& formats, const juce::File& file, const std::function<bool()>& shouldStop);
} // namespace kzr::padDecoder
