#pragma once

#include "session/LayerStatus.h"
#include "session/Preset.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kzr::randomtimbre
{
// Rewrites the ten layers of a captured set-up: two to four enabled layers with
// instruments drawn from the pool (each used once until the pool runs out),
// mix and effect values drawn around fixed centres. The name becomes "Random";
// the layer count and the master values stay. An empty pool keeps the
// instruments. Deterministic for a given generator state.
Preset make (Preset captured, const std::vector<InstrumentChoice>& pool, juce::Random& random);
} // namespace kzr::randomtimbre
