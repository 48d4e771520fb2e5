/*
 * Shared setup for the strip tests: a session rig on a data folder of its own, helpers that build
 * the layer statuses and mouse releases the strips are handed, and a table of engine layer values
 * for the settings-light checks. The table is read against the defaults that resetLayerValues
 * writes back, one field at a time.
 */
#pragma once

#include "support/SessionRig.h"

namespace kzr::test
{
// A session controller on a fresh data folder, as the strips are given one.
struct StripSession : SessionRig
{
    StripSession()
        : SessionRig ("kzr-strips")
    {
    }

    // The status is always ready and its file lies in the rig's folder. Callers that need an error
    // strip change state and detail afterwards, so that strip still names a file.
    LayerStatus readyStatus (const juce::String& title, const juce::String& fileName) const
    {
        LayerStatus s;
        s.state = LayerStatus::ready;
        s.title = title;
        s.file = FileReference::forFile (folder.child (fileName));
        return s;
    }
};

// A mouse release on `c` at `p`, as the toolkit hands it to mouseUp.
inline juce::MouseEvent mouseUpAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {},
                                   bool dragged = false)
{
    // The point serves as both the release and the press position, with one timestamp for both and
    // a click count of 1. The component is both the event and the originating component, so
    // mouseUp sees the release in its own coordinates.
    const auto pos = p.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pos, now, 1, dragged);
}

// The engine's layer values back at their defaults.
inline void resetLayerValues (LayerParameters& p)
{
    // The light cases below are judged against these values: cutoff 20000 is fully open, and 19000
    // (1000 below it) is expected lit while 19600 is not.
    p.volumeDb = 0.0f;
    p.pan = 0.0f;
    p.tune = 0.0f;
    p.reverb = 0.0f;
    p.delay = 0.0f;
    p.cutoff = 20000.0f;
    p.release = 0.01f;
    p.chorus = 0.0f;
    p.autopan = 0.0f;
    p.autopanRate = 1.0f;
    p.tremolo = 0.0f;
    p.tremoloRate = 5.0f;
    p.vibe = 0.0f;
    p.vibeRate = 3.0f;
    p.comp = 0.0f;
    p.low = 0.0f;
    p.mid = 0.0f;
    p.high = 0.0f;
}

// The settings-light cases shared by the layer and mixer strips.
struct LightCase
{
    const char* what;
    // A pointer to member, so one table can set any of the engine's layer values.
    RelaxedAtomic<float> LayerParameters::*field;
    float value;
    bool lit;
};

// Close pairs mark where the light turns on: release 0.02 against the default 0.01 lights it,
// 0.014 does not. Some changes, such as volume -20 or any of the rates, never light it.
inline const LightCase lightCases[] = {
    {"cutoff 19000", &LayerParameters::cutoff, 19000.0f, true},
    {"cutoff 19600", &LayerParameters::cutoff, 19600.0f, false},
    {"release 0.02", &LayerParameters::release, 0.02f, true},
    {"release 0.014", &LayerParameters::release, 0.014f, false},
    {"tune +1", &LayerParameters::tune, 1.0f, true},
    {"pan 1", &LayerParameters::pan, 1.0f, true},
    {"pan 0.5", &LayerParameters::pan, 0.5f, false},
    {"reverb 1", &LayerParameters::reverb, 1.0f, true},
    {"comp 0.25", &LayerParameters::comp, 0.25f, false},
    {"low 0.1", &LayerParameters::low, 0.1f, true},
    {"high -0.1", &LayerParameters::high, -0.1f, true},
    {"vibe 5", &LayerParameters::vibe, 5.0f, true},
    {"tremolo 5", &LayerParameters::tremolo, 5.0f, true},
    {"volume -20", &LayerParameters::volumeDb, -20.0f, false},
    {"autopan rate 2", &LayerParameters::autopanRate, 2.0f, false},
    {"tremolo rate 9", &LayerParameters::tremoloRate, 9.0f, false},
    {"vibe rate 6", &LayerParameters::vibeRate, 6.0f, false},
};
} // namespace kzr::test
