#pragma once

#include "instruments/FileReference.h"
#include "instruments/Instrument.h"
#include "instruments/LoadTypes.h"
#include "instruments/SF2Info.h"

#include <cstdint>
#include <functional>

namespace kzr::limits
{
struct SfzLoadBounds;
}

namespace kzr
{
// The front door of instrument loading: tells SoundFont 2 from SFZ, lists a
// file's presets and performs one complete load. Keeps no state; every call
// opens its own reader, so calls may run on several threads at once.
class SoundFontLoader
{
public:
    using StopCheck = std::function<bool()>;

    // By the name's extension, else by a RIFF "sfbk" header. Message thread.
    static InstrumentFormat detectFormat (const FileReference& reference);

    // Fills `info` on ok and leaves it untouched otherwise. Message thread.
    static LoadError listPresets (const juce::File& file, SF2Info& info);
    static LoadError listPresets (const FileReference& reference, SF2Info& info);

    // One whole load; failures are values in the result (an allocation
    // that fails anywhere in it gives `outOfMemory`). `shouldStop` is
    // asked in the long loops of the builders: a yes ends the load with
    // `cancelled`. Loader thread.
    static LoadResult load (const LoadRequest& request, const StopCheck& shouldStop = {});

    // The sample-memory ceiling, asked afresh for every load: half the
    // physical memory, rounded down to 512 KiB, at least 1 GiB.
    static std::int64_t sampleCeilingBytes();

    // Tests only: a function that gives the ceiling in its place; null
    // restores the real one.
    using CeilingSource = std::int64_t (*)();
    static void setCeilingSourceForTesting (CeilingSource source);

    // Tests only: bounds for every SFZ load in place of the shipped ones
    // (lower, so that a case reaches one cheaply); null restores them. The
    // bounds must outlive the loads.
    static void setSfzBoundsForTesting (const limits::SfzLoadBounds* bounds);

private:
    static LoadResult loadUnguarded (const LoadRequest& request, const StopCheck& shouldStop);
};
} // namespace kzr
