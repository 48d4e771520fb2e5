/*
 * Builds the layer sheet's knob groups for tests, each Knob created and attached to one parameter
 * of a chosen layer in a BareProcessor. The `knobs` vector owns every knob, while `groups` holds
 * raw pointers to those knobs and to `octave`, so the groups stay valid only as long as this
 * struct lives and `knobs` is left untouched. The groups are ready as soon as construction ends.
 */
#pragma once

#include "controls/FaderBank.h"
#include "controls/Knob.h"
#include "support/BareProcessor.h"

#include <memory>
#include <vector>

namespace kzr::test
{
// The layer sheet's seventeen knobs in its nine groups, bound to one layer;
// the last group holds only a further control (the octave buttons there).
struct LayerSheetGroups
{
    explicit LayerSheetGroups (BareProcessor& processor, int layer = 0)
    {
        // The layer index is used as given, with no range check here.
        auto& p = processor.params.layers[(size_t) layer];
        // Each knob sits in its own heap allocation, so the pointer returned here stays valid when
        // later push_back calls reallocate the vector.
        const auto knob = [this] (const char* caption, juce::RangedAudioParameter* param)
        {
            // fromUTF8 keeps captions with accented letters, such as MÉDIO, intact.
            knobs.push_back (std::make_unique<Knob> (juce::String::fromUTF8 (caption)));
            knobs.back()->attachTo (*param);
            return knobs.back().get();
        };
        // Elements of a braced list are evaluated left to right, so `knobs` fills in display
        // order. Each group's third field is nullptr except the last, which points at `octave`.
        groups = {
            {"EQ", {knob ("GRAVE", p.low), knob ("MÉDIO", p.mid), knob ("AGUDO", p.high)}, nullptr},
            {juce::String::fromUTF8 ("POSIÇÃO"), {knob ("PAN", p.pan), knob ("TUNE", p.tune)}, nullptr},
            {"EFEITOS", {knob ("REVERB", p.reverb), knob ("DELAY", p.delay), knob ("CHORUS", p.chorus)}, nullptr},
            {juce::String::fromUTF8 ("MODULAÇÃO"),
             {knob ("AUTOPAN", p.autopan), knob ("RAPIDEZ", p.autopan_rate)},
             nullptr},
            {"FILTRO E ENVELOPE", {knob ("CUTOFF", p.cutoff), knob ("RELEASE", p.release)}, nullptr},
            {"COMPRESSOR", {knob ("COMPRESSOR", p.comp)}, nullptr},
            {"VIBE", {knob ("VIBE", p.vibe), knob ("RAPIDEZ", p.vibe_rate)}, nullptr},
            {"TREMOLO", {knob ("TREMOLO", p.tremolo), knob ("RAPIDEZ", p.tremolo_rate)}, nullptr},
            {"OITAVA", {}, &octave},
        };
    }

    std::vector<std::unique_ptr<Knob>> knobs;
    juce::Component octave;
    std::vector<FaderBank::Group> groups;
};
} // namespace kzr::test
