#pragma once

namespace kzr
{
struct LayerParameters;
struct MasterParameters;

// Whether a layer's or the master's sound differs from its defaults, judged
// from the values the audio thread uses. Volume, rates, channel, switches,
// the master chorus and the limiter never count.
namespace settingsLight
{
    bool layerDiffers (const LayerParameters& p);
    bool masterDiffers (const MasterParameters& p);
} // namespace settingsLight
} // namespace kzr
