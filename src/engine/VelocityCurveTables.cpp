/*
 * Builds, once, a lookup table that maps note-on velocity through each of four curves, and apply
 * reads it with both indices clamped into the table.
 */
#include "engine/VelocityCurveTables.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
namespace
{
    std::uint8_t curved (int velocity, double exponent)
    {
        // For example, velocity 64 on the soft curve is 127 × (64/127)^0.65, about 81.3, which
        // rounds to 81.
        const auto value = std::round (127.0 * std::pow (velocity / 127.0, exponent));
        // The floor of 1 keeps any velocity of 1 or more from becoming 0.
        return (std::uint8_t) std::clamp ((int) value, 1, 127);
    }
} // namespace

VelocityCurveTables::VelocityCurveTables()
{
    // Column 0 is never written, so velocity 0 stays 0 on every curve, the fixed one included.
    for (int v = 1; v < limits::midiNotes; ++v)
    {
        rows[0][(size_t) v] = (std::uint8_t) v; // normal
        rows[1][(size_t) v] = curved (v, 0.65); // soft
        rows[2][(size_t) v] = curved (v, 1.45); // hard
        rows[3][(size_t) v] = 127;              // fixed
    }
}

const VelocityCurveTables& VelocityCurveTables::get()
{
    static const VelocityCurveTables tables;
    return tables;
}

std::uint8_t VelocityCurveTables::apply (int curve, int velocity) const noexcept
{
    // Out-of-range curves fall back to the first or last row.
    const auto row = (size_t) std::clamp (curve, 0, limits::velocityCurveCount - 1);
    const auto column = (size_t) std::clamp (velocity, 0, 127);
    return rows[row][column];
}
} // namespace kzr
