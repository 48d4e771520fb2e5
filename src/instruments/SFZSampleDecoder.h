#pragma once

#include "instruments/Instrument.h"
#include "instruments/WatchedInputStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kzr
{
// Decodes one sample file of an SFZ instrument into owned memory: at most two
// channels, 16-bit when the file holds at most 16-bit integers, float
// otherwise; and reads the unity note and first loop from its metadata.
// One per build, loader thread.
class SFZSampleDecoder
{
public:
    enum class Status
    {
        ok,
        invalid,    // no format reads it, fewer than 2 frames or no channels
        readFailed, // a read of its frames failed
        tooLarge,
        outOfMemory,
        cancelled
    };

    struct Result
    {
        Status status = Status::invalid;
        std::int64_t costBytes = 0;
        // What the decode asked of `bytesAvailable` (the growth's peak); 0
        // when it ended before asking.
        std::int64_t budgetBytes = 0;
        std::int32_t rootKey = -1;   // 0..127, -1 when the file names none
        std::int64_t loopStart = -1; // first frame of the first loop, -1 when none
        std::int64_t loopEnd = -1;   // one past its last frame, -1 when none
    };

    SFZSampleDecoder();

    // `bytesAvailable`: how much more sample memory the instrument may take.
    // `shouldStop` is asked between blocks; a yes gives `cancelled`.
    Result decode (std::unique_ptr<juce::InputStream> stream, const juce::String& name, std::int64_t bytesAvailable,
                   const std::function<bool()>& shouldStop, SampleData& sample);

private:
    std::unique_ptr<juce::AudioFormatReader> findReader (std::unique_ptr<WatchedInputStream> stream);
    static void readMetadata (const juce::StringPairArray& metadata, Result& result);

    juce::AudioFormatManager formats;
    std::vector<int> scratch;
};
} // namespace kzr
