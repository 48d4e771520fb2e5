#pragma once

#include "instruments/FileReference.h"
#include "session/JsonFile.h"
#include "session/Limits.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace kzr
{
// One layer of a preset, in real units. A plain value.
struct LayerPreset
{
    FileReference file;
    int presetIndex = 0; // in the file's preset list sorted by bank and program
    int bank = 0;
    int program = 0;
    juce::String instrumentName;

    float volumeDb = 0.0f;
    float pan = 0.0f;  // -100 left to 100 right
    float tune = 0.0f; // semitones
    float reverb = 0.0f;
    float delay = 0.0f;
    float cutoffHz = 20000.0f;
    float releaseSec = 0.01f;
    float chorus = 0.0f;
    float autoPan = 0.0f;
    float autoPanRate = 1.0f;
    float tremolo = 0.0f;
    float tremoloRate = 5.0f;
    float vibe = 0.0f;
    float vibeRate = 3.0f;
    float comp = 0.0f;
    float lowDb = 0.0f;
    float midDb = 0.0f;
    float highDb = 0.0f;

    bool enabled = true;
    bool solo = false;
    bool mute = false;
    int midiChannel = 0; // 0 all channels, 1 to 16 one channel

    bool operator== (const LayerPreset& other) const;
    bool operator!= (const LayerPreset& other) const { return !(*this == other); }
};

// The whole set-up of the player: all ten layers (also those beyond
// `layerCount`), the master values, a name and a description. A plain value;
// message thread.
struct Preset
{
    juce::String name;
    juce::String description;
    std::array<LayerPreset, limits::presetLayers> layers;
    int layerCount = 5;

    float volumeDb = 0.0f;
    float lowDb = 0.0f;
    float midDb = 0.0f;
    float highDb = 0.0f;
    float reverb = 50.0f;
    float delay = 50.0f;
    float delayTime = 380.0f;  // ms
    float delayTail = 2500.0f; // ms
    float chorus = 100.0f;
    bool limiter = true;

    // The strings of the file it was read from that were not UTF-8 there
    // (read with U+FFFD), as they stood: written back where unchanged. Not
    // part of the preset's value (==).
    std::shared_ptr<const jsonfile::KeptTexts> keptTexts;

    // The file form: a JSON object tagged "format" "kzr-preset", "version" 1,
    // with exactly ten layer objects and a "master" object; the kept texts
    // put back (jsonfile::putBack).
    juce::var toVar() const;

    // Reads a preset from JSON text (or from an already parsed root). Refuses
    // only what is not JSON, a root that is not an object, another format tag
    // or version, and a missing "layers" list: then `preset` is untouched and
    // the result is false. Everything else is repaired: values of the wrong
    // type take their defaults, numbers are limited to their ranges.
    static bool fromJson (const juce::String& text, Preset& preset);
    static bool fromVar (const juce::var& root, Preset& preset);

    // Why fromVar refuses a root, in words for the log; empty when it takes it.
    static juce::String refusalOf (const juce::var& root);

    // The layer's file was named by a path or bookmark that was not UTF-8 in
    // the file: read with U+FFFD it names no file of the user's.
    bool layerFileNotUtf8 (int layer) const;

    // The description, or else the names of the enabled shown layers that
    // have a file, joined by " + ".
    juce::String getDisplayDescription() const;

    bool operator== (const Preset& other) const;
    bool operator!= (const Preset& other) const { return !(*this == other); }
};
} // namespace kzr
