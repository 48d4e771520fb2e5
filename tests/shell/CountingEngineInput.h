#pragma once

#include "shell/MidiManager.h"

namespace kzr::test
{
// Stands in for the engine: counts the stuck-note guards and keeps the curve.
struct CountingEngineInput : MidiManager::EngineInput
{
    void pushAllNotesOff() override { ++allNotesOff; }
    void setVelocityCurve (VelocityCurve c) override { curve = static_cast<int> (c); }

    int allNotesOff = 0;
    int curve = -1;
};
} // namespace kzr::test
