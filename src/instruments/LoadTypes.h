#pragma once

#include "instruments/FileReference.h"
#include "instruments/Instrument.h"

#include <cstdint>

namespace kzr
{
enum class LoadError : std::int32_t
{
    ok = 0,
    fileNotFound = 1,
    cannotOpen = 2,
    invalidFormat = 3,
    corrupted = 4,
    readFailed = 5,
    unsupported = 6,
    presetNotFound = 7,
    noSamples = 8,
    sampleMissing = 9,
    tooLarge = 10,
    cancelled = 11,
    outOfMemory = 12
};

// What caused a failure, where the error's own message would name the wrong
// reason.
enum class FailureCause : std::int32_t
{
    none = 0,
    notRegularFile = 1, // cannotOpen: a FIFO, a device or a socket, no file to read; sampleMissing: the
                        // samples named are there, but folders, FIFOs or devices
    damagedSample = 2   // sampleMissing: every sample was found, and is damaged
};

// The Portuguese user message of an error; empty for ok.
juce::String describe (LoadError error);

// The message naming the cause instead, when it has one of its own.
juce::String describe (LoadError error, FailureCause cause);

// The cause of an error the file at `reference` gave, as far as the file
// itself shows it (a FIFO or a device at a local path).
FailureCause causeOf (LoadError error, const FileReference& reference);

// The error's code name ("corrupted", "tooLarge"...), "?" outside the range.
juce::String errorName (LoadError error);

struct LoadRequest
{
    std::int32_t layer = 0; // 0..9 layers, 10 the audition
    juce::File file;        // used only when reference names neither path nor bookmark
    std::int32_t presetIndex = 0;
    juce::String name;
    FileReference reference;

    // The reference every step of a load works on.
    FileReference getReference() const;
};

struct LoadResult
{
    std::int32_t layer = 0;
    juce::File file;
    std::int32_t presetIndex = 0;
    juce::String name;
    FileReference reference;

    LoadError error = LoadError::ok;
    FailureCause cause = FailureCause::none;
    InstrumentPtr instrument;
    juce::StringArray warnings;
    juce::String detail;

    static LoadResult forRequest (const LoadRequest& request);

    // The error's message (naming the cause when there is one), and the
    // detail after one blank when there is one.
    juce::String getMessage() const;
};

namespace loadnotes
{
    // "Este timbre está sendo lido do <label>, não da memória do aparelho."
    // for the cloud storage labels, else empty.
    juce::String cloudNote (const FileReference& reference);

    // "[tooLarge · copiado · arquivo 812 MB · teto 8192 MB · em este computador · v1.1.0+40]"
    juce::String technicalNote (LoadError error, const FileReference& reference, bool mapped,
                                std::int64_t ceilingBytes);

    // "Cabem 8192 MB por timbre agora."
    juce::String ceilingNote (std::int64_t ceilingBytes);

    // Joins two detail parts with one blank, skipping empty ones.
    juce::String join (const juce::String& a, const juce::String& b);
} // namespace loadnotes
} // namespace kzr
