#pragma once

#include "instruments/Instrument.h"
#include "instruments/LoadTypes.h"
#include "instruments/SFZDocument.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kzr
{
class SFZSampleLookup;

// Builds an Instrument from a parsed SFZ document: keeps the regions the
// player can honour, decodes each sample file once and converts the opcodes
// it knows. Loader thread.
class SFZEngine
{
public:
    struct Options
    {
        // Most bytes the decoded samples of one instrument may take (the
        // loader passes systemmemory::sampleCeilingBytes()).
        std::int64_t maxSampleBytes = 0;
        // Asked between regions and between decoded blocks; a yes ends the
        // build with `cancelled`.
        std::function<bool()> shouldStop;
        // The load's file lookup, which its parse used for the included
        // texts: its folders are not listed again, and its work counts
        // against limits::sfzMaxBuildSteps with the build's. A build
        // without one makes its own.
        SFZSampleLookup* lookup = nullptr;
    };

    // One distinct sample file of a build.
    struct DecodedSample
    {
        std::int32_t sampleIndex = -1;
        std::int32_t rootKey = -1;
        std::int64_t loopStart = -1;
        std::int64_t loopEnd = -1; // one past the loop's last frame
    };

    // What a build says besides its answer.
    struct Report
    {
        // With sampleMissing: damagedSample when every sample was found and
        // none could be read, notRegularFile when every sample named is there
        // but no regular file (a folder, a FIFO, a device).
        FailureCause cause = FailureCause::none;
        // With corrupted: the limit it passed, as the log states it.
        juce::String refusal;
        // Work counted against limits::sfzMaxBuildSteps, the folders the
        // file lookup listed (with the parse's, when given the load's
        // lookup) and the sample files handed to the decoder.
        std::int64_t steps = 0;
        int folderListings = 0;
        int decodes = 0;
    };

    // Empties `out`, appends warnings, and sets `out` to a sanitised
    // instrument on `ok`. Other answers: tooLarge, outOfMemory, cancelled,
    // corrupted (the build's work passed limits::sfzMaxBuildSteps: the file
    // is damaged), sampleMissing (every region that reached the lookup had
    // a sample problem) or noSamples.
    static LoadError build (const SFZDocument& document, const Options& options, std::shared_ptr<Instrument>& out,
                            juce::StringArray& warnings, Report* report = nullptr);
};
} // namespace kzr
