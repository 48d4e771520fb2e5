/*
 * Builds the settings sheet's texts: the audio device status line, the memory line with its
 * per-instrument ceiling, the MIDI-learn mapping list and the about text. Every function is
 * stateless. learnList calls learnLine once per mapping, learnLine takes its name from learnLabel
 * and its mode suffix from the MidiLearn kind of the id, and memoryStatus takes its ceiling from
 * ceilingMegabytes.
 */
#include "panels/SettingsText.h"

#include "instruments/ProgramVersion.h"
#include "panels/SettingsLimits.h"

#include <algorithm>

namespace kzr::settingstext
{
namespace
{
    constexpr std::int64_t mebibyte = 1048576;
} // namespace

juce::String audioStatus (const AudioDeviceHost::Status& status)
{
    if (!status.running)
        return juce::String::fromUTF8 ("Áudio parado");

    // Buffer latency in milliseconds, e.g. 512 samples at 48000 Hz gives 10.67 ms, shown as 10.7.
    // A zero rate gives 0 instead of a division by zero.
    const auto ms = status.sampleRate > 0.0 ? status.bufferSize * 1000.0 / status.sampleRate : 0.0;

    juce::String text;
    // The cast truncates the rate to whole Hz. cpuUsage is a fraction, so 0.234 is shown as 23 %.
    text << status.deviceName << "   " << juce::String (static_cast<juce::int64> (status.sampleRate)) << " Hz   "
         << status.bufferSize << " amostras (" << juce::String (ms, 1) << " ms)   CPU "
         << juce::roundToInt (status.cpuUsage * 100.0) << " %   falhas " << status.xruns;
    return text;
}

int ceilingMegabytes (std::int64_t physicalBytes)
{
    // A negative count is clamped to 0, and the division floors. For 16 GiB, 17179869184 bytes
    // gives 16384 MiB and a ceiling of 8192. For 1 GiB, half is 512, which is raised to the 1024
    // floor.
    const auto physicalMiB = static_cast<int> (std::max<std::int64_t> (physicalBytes, 0) / mebibyte);
    return std::max (physicalMiB / 2, limits::settingsMinCeilingMiB);
}

juce::String memoryStatus (std::int64_t usedBytes, std::int64_t physicalBytes)
{
    juce::String text = juce::String::fromUTF8 ("Timbres na memória: ");
    // The used bytes are floored to whole MiB and labelled MB, the same unit as the ceiling.
    text << juce::String (usedBytes / mebibyte) << " MB" << juce::String::fromUTF8 ("   ·   cabem ")
         << ceilingMegabytes (physicalBytes) << " MB por timbre";
    return text;
}

juce::String learnLabel (const juce::String& id)
{
    // The order of the checks matters: "pads_on" must be tested before the "pads_" prefix, or it
    // would be labelled as volume.
    if (id == "action_preset_next")
        return juce::String::fromUTF8 ("Preset - PRÓXIMO (seta >)");
    if (id == "action_preset_prev")
        return "Preset - ANTERIOR (seta <)";
    if (id == "pads_on")
        return "PADS - TOCAR/PARAR";
    if (id.startsWith ("pads_"))
        return "PADS - VOLUME";
    // "master_volume" becomes "Master - VOLUME".
    if (id.startsWith ("master_"))
        return "Master - " + id.fromFirstOccurrenceOf ("_", false, false).toUpperCase();

    // Any id not matched above is read as a layer control: "layer2_cutoff" gives layer "2" and key
    // "cutoff", so "Layer 2 - CUTOFF".
    const auto layer = id.fromFirstOccurrenceOf ("layer", false, false).upToFirstOccurrenceOf ("_", false, false);
    const auto key = id.fromFirstOccurrenceOf ("_", false, false);

    if (key == "enabled")
        return "Layer " + layer + " - ON/OFF";

    return "Layer " + layer + " - " + key.toUpperCase();
}

juce::String learnLine (const juce::String& id, const MidiLearn::Mapping& mapping)
{
    const bool follow = mapping.mode == MidiLearn::Mode::follow;
    juce::String suffix;

    // Only switches and actions get a mode suffix; continuous controls show the bare mapping.
    if (MidiLearn::isSwitch (id))
        suffix = follow ? "  (segue o botao)" : "  (alterna)";
    else if (MidiLearn::isAction (id))
        suffix = follow ? "  (botao que alterna)" : "  (a cada toque)";

    return learnLabel (id) + "  -  " + mapping.describe() + suffix;
}

juce::String learnList (const std::vector<std::pair<juce::String, MidiLearn::Mapping>>& mappings)
{
    if (mappings.empty())
        return "Nenhum controle mapeado. Clique com o botao direito (ou segure o dedo) num knob de volume, reverb, "
               "delay, cutoff, release, no botao ON/OFF do layer ou numa das setas < > de preset, e escolha "
               "\"Aprender MIDI\".";

    juce::StringArray lines;
    // The lines keep the vector's order.
    for (const auto& [id, mapping] : mappings)
        lines.add (learnLine (id, mapping));

    return lines.joinIntoString ("\n");
}

juce::String about (bool withHost)
{
    juce::String first = "Korvala Player";
    if (!withHost)
        first << "  (plugin)";
    // The plugin marker, when present, comes before the version.
    first << "  v" << version::text;

    return first + "\nKorvala\n" +
           juce::String::fromUTF8 ("Motor de áudio em código nativo; os arquivos SF2/SFZ ficam onde estão e nenhum "
                                   "dado é enviado a servidor algum.") +
           "\nFonte Poppins sob SIL Open Font License 1.1.";
}
} // namespace kzr::settingstext
