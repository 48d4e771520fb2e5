/*
 * Compares each value the audio thread uses against its default within a small tolerance, and
 * reports true as soon as any one value falls outside it.
 */
#include "main_screen/SettingsLight.h"

#include "engine/LayerParameters.h"
#include "engine/MasterParameters.h"

#include <cmath>

namespace kzr::settingsLight
{
namespace
{
    // Tolerances: a knob left near its default reads as default.
    constexpr float panTolerance = 0.5f;
    constexpr float tuneTolerance = 0.01f;
    constexpr float percentTolerance = 0.25f;
    constexpr float releaseDefault = 0.01f;
    constexpr float releaseTolerance = 0.005f;
    constexpr float dbTolerance = 0.05f;
    // Cutoff counts only when it drops below this: 19500 Hz reads as changed, while a fully open
    // filter does not.
    constexpr float cutoffOpen = 19600.0f;

    // The master reverb and delay returns rest at 50, so they are measured from 50: 50.3 differs,
    // 50.2 does not.
    constexpr float returnDefault = 50.0f;
    constexpr float delayTimeDefault = 380.0f;
    constexpr float delayTimeTolerance = 1.0f;
    constexpr float delayTailDefault = 2500.0f;
    constexpr float delayTailTolerance = 10.0f;

    bool beyond (float value, float tolerance)
    {
        return std::abs (value) > tolerance;
    }
} // namespace

bool layerDiffers (const LayerParameters& p)
{
    // Most layer values rest at 0 and are judged by size alone, while release is measured from its
    // own default of 0.01 with a tolerance of ±0.005.
    return beyond (p.pan, panTolerance) || beyond (p.tune, tuneTolerance) || beyond (p.reverb, percentTolerance) ||
           beyond (p.delay, percentTolerance) || beyond (p.chorus, percentTolerance) ||
           beyond (p.comp, percentTolerance) || beyond (p.release - releaseDefault, releaseTolerance) ||
           beyond (p.low, dbTolerance) || beyond (p.mid, dbTolerance) || beyond (p.high, dbTolerance) ||
           p.cutoff < cutoffOpen || beyond (p.autopan, percentTolerance) || beyond (p.tremolo, percentTolerance) ||
           beyond (p.vibe, percentTolerance);
}

bool masterDiffers (const MasterParameters& p)
{
    return beyond (p.lowDb, dbTolerance) || beyond (p.midDb, dbTolerance) || beyond (p.highDb, dbTolerance) ||
           beyond (p.reverb - returnDefault, percentTolerance) || beyond (p.delay - returnDefault, percentTolerance) ||
           beyond (p.delayTime - delayTimeDefault, delayTimeTolerance) ||
           beyond (p.delayTail - delayTailDefault, delayTailTolerance);
}
} // namespace kzr::settingsLight
