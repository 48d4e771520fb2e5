#pragma once

#include <juce_core/juce_core.h>

namespace kzr
{
// Writes a failed save to the log as one "KZR erro:" line naming the file and
// the reason. A save that fails again for the same reason (a retry on a disk
// that is still full) adds no line until a save has worked. Message thread.
class SaveFailureLog
{
public:
    // Logs when `result` failed; returns whether it worked.
    bool note (const juce::File& file, const juce::Result& result);

    // The last save noted failed.
    bool failing() const { return lastReason.isNotEmpty(); }

private:
    juce::String lastReason;
};
} // namespace kzr
