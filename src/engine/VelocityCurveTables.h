#pragma once

#include "engine/Limits.h"

#include <array>
#include <cstdint>

namespace kzr
{
// Note-on velocity after each curve, one row per curve in the order of the MIDI
// settings' VelocityCurve: normal, soft, hard, fixed. Built once; read-only
// afterwards. Call get() on the message thread before audio starts so that the
// audio thread never builds it.
class VelocityCurveTables
{
public:
    static const VelocityCurveTables& get();

    // Curve clamped to 0..3, velocity limited to 0..127.
    std::uint8_t apply (int curve, int velocity) const noexcept;

    std::array<std::array<std::uint8_t, limits::midiNotes>, limits::velocityCurveCount> rows{};

private:
    VelocityCurveTables();
};
} // namespace kzr
