#pragma once

namespace kzr
{
// Velocity curves applied to incoming note-ons; the engine keeps one table per value.
enum class VelocityCurve : int
{
    normal = 0,
    soft = 1,
    hard = 2,
    fixed = 3
};
} // namespace kzr
