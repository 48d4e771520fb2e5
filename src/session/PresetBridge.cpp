/*
 * Converts the processor's live parameters into a Preset and back again. `capture` reads every
 * layer's parameters in real units, the instrument each layer plays and the master values;
 * `applyLayerParameters` writes one layer's values back. Only real values cross between the two
 * sides: the helpers convert to and from each parameter's normalised 0-to-1 value.
 */
#include "session/PresetBridge.h"

namespace kzr
{
namespace
{
    bool isOn (const juce::AudioParameterBool* p) { return p->get(); }

    // The parameter's real value; halves round to the even neighbour.
    int rounded (const juce::RangedAudioParameter* p)
    {
        return juce::roundToInt (p->convertFrom0to1 (p->getValue()));
    }

    // The value is not rounded, so continuous parameters keep their fractions.
    float real (const juce::RangedAudioParameter* p) { return p->convertFrom0to1 (p->getValue()); }

    void set (juce::RangedAudioParameter* p, float value)
    {
        // A parameter that does not exist is skipped, so a preset can be applied even when some
        // parameters are absent.
        if (p != nullptr)
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    FileReference referenceOf (const Instrument& instrument)
    {
        // When the stored reference names no file, a `source` starting with "/" or "~" is tried as
        // a path instead. Any other source leaves the reference as it was.
        auto ref = instrument.reference;

        if (! ref.namesAFile() && (instrument.source.startsWith ("/") || instrument.source.startsWith ("~")))
            ref = FileReference::forFile (juce::File (instrument.source));

        return ref;
    }
} // namespace

Preset PresetBridge::capture (const ProcessorParameters& parameters, const LayerInstruments& instruments)
{
    Preset preset;

    // Only as many layers as the processor has are filled. Any further preset layers keep their
    // defaults.
    for (size_t i = 0; i < parameters.layers.size(); ++i)
    {
        const auto& p = parameters.layers[i];
        auto& l = preset.layers[i];

        l.volumeDb = real (p.volume);
        l.pan = real (p.pan);
        // Tune is stored in whole semitones. For example, a live value of 2.6 becomes 3.0.
        l.tune = static_cast<float> (rounded (p.tune));
        l.reverb = real (p.reverb);
        l.delay = real (p.delay);
        l.cutoffHz = real (p.cutoff);
        l.releaseSec = real (p.release);
        l.chorus = real (p.chorus);
        l.autoPan = real (p.autopan);
        l.autoPanRate = real (p.autopan_rate);
        l.tremolo = real (p.tremolo);
        l.tremoloRate = real (p.tremolo_rate);
        l.vibe = real (p.vibe);
        l.vibeRate = real (p.vibe_rate);
        l.comp = real (p.comp);
        l.lowDb = real (p.low);
        l.midDb = real (p.mid);
        l.highDb = real (p.high);
        l.enabled = isOn (p.enabled);
        l.solo = isOn (p.solo);
        l.mute = isOn (p.mute);
        l.midiChannel = rounded (p.midich);

        // A layer with no instrument keeps an empty file reference, preset index 0, bank 0,
        // program 0 and no instrument name.
        if (const auto instrument = instruments[i])
        {
            l.file = referenceOf (*instrument);
            l.presetIndex = instrument->presetIndex;
            l.bank = instrument->bank;
            l.program = instrument->program;
            l.instrumentName = instrument->name;
        }
    }

    preset.volumeDb = real (parameters.master_volume);
    preset.lowDb = real (parameters.master_low);
    preset.midDb = real (parameters.master_mid);
    preset.highDb = real (parameters.master_high);
    preset.reverb = real (parameters.master_reverb);
    preset.delay = real (parameters.master_delay);
    preset.delayTime = real (parameters.master_delay_time);
    preset.delayTail = real (parameters.master_delay_tail);
    preset.chorus = real (parameters.master_chorus);
    preset.limiter = isOn (parameters.master_limiter);
    return preset;
}

void PresetBridge::applyLayerParameters (const LayerPreset& l, int layer, const ProcessorParameters& parameters)
{
    // A layer outside the processor's range is ignored without changing anything.
    if (layer < 0 || layer >= ids::numLayers)
        return;

    const auto& p = parameters.layers[static_cast<size_t> (layer)];
    // Switches are written as 0 or 1 through the same real-to-normalised path as every other
    // value.
    const auto flag = [] (bool on) { return on ? 1.0f : 0.0f; };

    set (p.volume, l.volumeDb);
    set (p.pan, l.pan);
    set (p.tune, l.tune);
    set (p.reverb, l.reverb);
    set (p.delay, l.delay);
    set (p.cutoff, l.cutoffHz);
    set (p.release, l.releaseSec);
    set (p.chorus, l.chorus);
    set (p.autopan, l.autoPan);
    set (p.autopan_rate, l.autoPanRate);
    set (p.tremolo, l.tremolo);
    set (p.tremolo_rate, l.tremoloRate);
    set (p.vibe, l.vibe);
    set (p.vibe_rate, l.vibeRate);
    set (p.comp, l.comp);
    set (p.low, l.lowDb);
    set (p.mid, l.midDb);
    set (p.high, l.highDb);
    set (p.enabled, flag (l.enabled));
    set (p.solo, flag (l.solo));
    set (p.mute, flag (l.mute));
    // The channel is limited before it is set. For example, 20 becomes 16 and -3 becomes 0, where
    // 0 means all channels.
    set (p.midich, static_cast<float> (juce::jlimit (0, 16, l.midiChannel)));
}
} // namespace kzr
