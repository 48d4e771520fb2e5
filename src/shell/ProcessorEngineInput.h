#pragma once

#include "shell/MidiManager.h"

namespace kzr
{
class PlayerProcessor;

// The MIDI manager's and the application's way into the processor's engine:
// the stuck-note guard goes into the engine's event ring, the curve into the
// value the audio thread copies each block. Message thread only.
class ProcessorEngineInput : public MidiManager::EngineInput
{
public:
    explicit ProcessorEngineInput (PlayerProcessor& processor);

    // One all-notes-off event: channel 1, every layer, not audition-only.
    void pushAllNotesOff() override;
    void setVelocityCurve (VelocityCurve curve) override;

private:
    PlayerProcessor& processor;
};
} // namespace kzr
