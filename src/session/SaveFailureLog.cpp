/*
 * Logs a failed save only when its reason differs from the last failure, and forgets that reason
 * after a success so the next failure is logged again.
 */
#include "session/SaveFailureLog.h"

namespace kzr
{
bool SaveFailureLog::note (const juce::File& file, const juce::Result& result)
{
    if (result.wasOk())
    {
        lastReason = {};
        return true;
    }

    const auto reason = result.getErrorMessage();

    if (reason != lastReason)
    {
        lastReason = reason;
        juce::Logger::writeToLog ("KZR erro: nao foi possivel gravar " + file.getFullPathName() + ": " + reason);
    }

    return false;
}
} // namespace kzr
