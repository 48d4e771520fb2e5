/*
 * Declares the parameter ids, the struct of pointers to the processor's 233 parameters, and the
 * range and text helpers used when they are created. The key arrays, the struct fields and the
 * creation calls share one order. Code that addresses parameters by slot and code that uses the
 * named pointers agree only while all three stay in step.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace kzr
{
namespace ids
{
    inline constexpr int numLayers = 10;
    // layerKeys is sized by this count: an extra key would not compile, while a missing one would
    // leave a null entry at the end.
    inline constexpr int numLayerParams = 22;
    inline constexpr int numMasterParams = 13;
    inline constexpr int numParams = numLayers * numLayerParams + numMasterParams; // 233

    // Per-layer keys in slot order.
    inline constexpr std::array<const char*, numLayerParams> layerKeys{
        "volume",  "pan",          "tune",    "reverb",       "delay", "cutoff",    "release", "chorus",
        "autopan", "autopan_rate", "tremolo", "tremolo_rate", "vibe",  "vibe_rate", "comp",    "low",
        "mid",     "high",         "enabled", "solo",         "mute",  "midich"};

    // Master ids in slot order.
    inline constexpr std::array<const char*, numMasterParams> masterIds{
        "master_volume", "master_low",     "master_mid",        "master_high",
        "master_reverb", "master_delay",   "master_delay_time", "master_delay_tail",
        "master_chorus", "master_limiter", "transpose",         "pads_volume",
        "pads_on"};

    // "layer" + (layerIndex + 1) + "_" + key: layer1_volume .. layer10_midich.
    juce::String layerParam (int layerIndex, const char* key);
} // namespace ids

// Non-owning pointers to every parameter, in creation order. The processor owns them.
struct ProcessorParameters
{
    // The fields follow ids::layerKeys order; each stays null until createAndAddParameters fills
    // it.
    struct Layer
    {
        juce::AudioParameterFloat* volume = nullptr;
        juce::AudioParameterFloat* pan = nullptr;
        // Semitones, -24..24.
        juce::AudioParameterInt* tune = nullptr;
        juce::AudioParameterFloat* reverb = nullptr;
        juce::AudioParameterFloat* delay = nullptr;
        juce::AudioParameterFloat* cutoff = nullptr;
        // Seconds on a logarithmic 0.01..10 range; the lowest value is shown as AUTO.
        juce::AudioParameterFloat* release = nullptr;
        juce::AudioParameterFloat* chorus = nullptr;
        juce::AudioParameterFloat* autopan = nullptr;
        juce::AudioParameterFloat* autopan_rate = nullptr;
        juce::AudioParameterFloat* tremolo = nullptr;
        juce::AudioParameterFloat* tremolo_rate = nullptr;
        juce::AudioParameterFloat* vibe = nullptr;
        juce::AudioParameterFloat* vibe_rate = nullptr;
        juce::AudioParameterFloat* comp = nullptr;
        juce::AudioParameterFloat* low = nullptr;
        juce::AudioParameterFloat* mid = nullptr;
        juce::AudioParameterFloat* high = nullptr;
        juce::AudioParameterBool* enabled = nullptr;
        juce::AudioParameterBool* solo = nullptr;
        juce::AudioParameterBool* mute = nullptr;
        juce::AudioParameterInt* midich = nullptr;
    };

    std::array<Layer, ids::numLayers> layers;

    juce::AudioParameterFloat* master_volume = nullptr;
    juce::AudioParameterFloat* master_low = nullptr;
    juce::AudioParameterFloat* master_mid = nullptr;
    juce::AudioParameterFloat* master_high = nullptr;
    juce::AudioParameterFloat* master_reverb = nullptr;
    juce::AudioParameterFloat* master_delay = nullptr;
    // Milliseconds, 40..1200, skewed so that 380 sits at mid-travel.
    juce::AudioParameterFloat* master_delay_time = nullptr;
    // Milliseconds, 500..8000, with 2500 at mid-travel.
    juce::AudioParameterFloat* master_delay_tail = nullptr;
    juce::AudioParameterFloat* master_chorus = nullptr;
    juce::AudioParameterBool* master_limiter = nullptr;
    // Semitones, -12..12.
    juce::AudioParameterInt* transpose = nullptr;
    // -40..6 dB, default -6; it has no text function, so it uses the library's default value text.
    juce::AudioParameterFloat* pads_volume = nullptr;
    juce::AudioParameterBool* pads_on = nullptr;
};

// Creates the 233 parameters in order and adds them to the processor.
// Message thread, once, from the processor's constructor.
ProcessorParameters createAndAddParameters (juce::AudioProcessor& processor);

// A range with no step mapping p to min * (max / min)^p.
juce::NormalisableRange<float> logRange (float min, float max);

// Value texts; the maximum length is ignored.
juce::String dbText (float value, int maximumLength);
juce::String panText (float value, int maximumLength);
juce::String pctText (float value, int maximumLength);
juce::String hzText (float value, int maximumLength);
juce::String releaseText (float value, int maximumLength);
juce::String rateText (float value, int maximumLength);
juce::String channelText (int value, int maximumLength);
juce::String delayTimeText (float value, int maximumLength);
juce::String delayTailText (float value, int maximumLength);
} // namespace kzr
