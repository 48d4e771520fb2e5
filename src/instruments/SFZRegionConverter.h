#pragma once

#include "instruments/Instrument.h"
#include "instruments/SFZEngine.h"
#include "instruments/SFZOpcodes.h"

#include <functional>
#include <map>
#include <optional>

// The opcodes an SFZ region can honour, turned into a Region with their
// defaults and clamps. Loader thread.
namespace kzr::sfzregions
{
// Gives a warning of a kind ("fil") at most once per build.
using WarnOnce = std::function<void (const char* kind, const juce::String& text)>;

// The region for `opcodes` playing `sample` of `frames` frames; none when
// the region must be dropped ("end=-1").
std::optional<Region> convert (const SFZOpcodes& opcodes, const SFZEngine::DecodedSample& sample, std::int64_t frames,
                               const WarnOnce& warnOnce);
} // namespace kzr::sfzregions
