/*
 * Forwards the MIDI manager's requests to the processor's engine events: an all-notes-off push,
 * and the velocity curve stored as its integer value.
 */
#include "shell/ProcessorEngineInput.h"

#include "engine/PlayerProcessor.h"

namespace kzr
{
ProcessorEngineInput::ProcessorEngineInput (PlayerProcessor& processorToUse)
    : processor (processorToUse)
{
}

void ProcessorEngineInput::pushAllNotesOff()
{
    processor.engine.events.allNotesOff();
}

void ProcessorEngineInput::setVelocityCurve (VelocityCurve curve)
{
    processor.engine.events.velocityCurve = static_cast<std::int32_t> (curve);
}
} // namespace kzr
