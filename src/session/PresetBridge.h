#pragma once

#include "engine/Parameters.h"
#include "instruments/Instrument.h"
#include "session/Preset.h"

#include <array>

namespace kzr
{
// Converts between a Preset in real units and the processor's parameters.
// Message thread.
class PresetBridge
{
public:
    using LayerInstruments = std::array<InstrumentPtr, ids::numLayers>;

    // The live state: every layer's parameters and the instrument it plays,
    // and the master values. Name, description and layer count stay default.
    static Preset capture (const ProcessorParameters& parameters, const LayerInstruments& instruments);

    // Sets the 22 parameters of one layer (0 to 9), each snapped to its step
    // and range, and announced to listeners.
    static void applyLayerParameters (const LayerPreset& layerPreset, int layer, const ProcessorParameters& parameters);
};
} // namespace kzr
