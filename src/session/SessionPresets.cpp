// Presets of the session: capture, apply, load, step, save, the unsaved
// check and program change.
#include "session/SessionController.h"

#include "engine/PlayerProcessor.h"
#include "session/AppSettings.h"
#include "session/JsonFile.h"
#include "session/Limits.h"
#include "session/PresetBridge.h"
#include "session/PresetManager.h"

#include <cmath>

namespace kzr
{
namespace
{
    // Differences under 0.0001 count as equal, so rounding in a stored value does not mark the
    // session unsaved.
    bool near (float a, float b)
    {
        return std::abs (a - b) < 0.0001f;
    }

    // Files, preset choice and names must match exactly; the float fields match within near; then
    // the flags and the MIDI channel are compared.
    bool layersDiffer (const LayerPreset& a, const LayerPreset& b)
    {
        if (a.file.path != b.file.path || a.file.bookmark != b.file.bookmark || a.presetIndex != b.presetIndex ||
            a.bank != b.bank || a.program != b.program || a.instrumentName != b.instrumentName)
            return true;

        // One loop compares every float field through these member pointers. A float field missing
        // from this table never makes a layer differ.
        const float LayerPreset::*values[] = {
            &LayerPreset::volumeDb, &LayerPreset::pan,         &LayerPreset::tune,       &LayerPreset::reverb,
            &LayerPreset::delay,    &LayerPreset::cutoffHz,    &LayerPreset::releaseSec, &LayerPreset::chorus,
            &LayerPreset::autoPan,  &LayerPreset::autoPanRate, &LayerPreset::tremolo,    &LayerPreset::tremoloRate,
            &LayerPreset::vibe,     &LayerPreset::vibeRate,    &LayerPreset::comp,       &LayerPreset::lowDb,
            &LayerPreset::midDb,    &LayerPreset::highDb};

        for (auto member : values)
            if (!near (a.*member, b.*member))
                return true;

        return a.enabled != b.enabled || a.solo != b.solo || a.mute != b.mute || a.midiChannel != b.midiChannel;
    }

    // Name, description and layer count first, then every layer, then the master values and the
    // limiter.
    bool presetsDiffer (const Preset& a, const Preset& b)
    {
        if (a.name != b.name || a.description != b.description || a.layerCount != b.layerCount)
            return true;

        for (size_t i = 0; i < a.layers.size(); ++i)
            if (layersDiffer (a.layers[i], b.layers[i]))
                return true;

        const float Preset::*values[] = {&Preset::volumeDb,  &Preset::lowDb,     &Preset::midDb,
                                         &Preset::highDb,    &Preset::reverb,    &Preset::delay,
                                         &Preset::delayTime, &Preset::delayTail, &Preset::chorus};

        for (auto member : values)
            if (!near (a.*member, b.*member))
                return true;

        return a.limiter != b.limiter;
    }

    // The real value is turned into the 0..1 range of the parameter and sent with host
    // notification. A null parameter is skipped.
    void setReal (juce::RangedAudioParameter* parameter, float value)
    {
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Full paths compared ignoring case.
    bool samePresetFile (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }
} // namespace

// The parameters come from PresetBridge; the layers' file, preset and title come from the
// statuses. A loading or failed layer thus still records its file, while an empty layer is written
// with zeros and no file.
Preset SessionController::capturePreset() const
{
    auto preset = PresetBridge::capture (processor.parameters, processor.engine.instruments);
    preset.name = currentPresetName;
    preset.description = description;
    preset.layerCount = layerCount;
    preset.keptTexts = appliedKeptTexts;

    for (size_t i = 0; i < statuses.size(); ++i)
    {
        const auto& status = statuses[i];
        auto& layer = preset.layers[i];

        if (status.state != LayerStatus::empty)
        {
            layer.file = status.file;
            layer.presetIndex = status.presetIndex;
            layer.bank = status.bank;
            layer.program = status.program;
            layer.instrumentName = status.title;
        }
        else
        {
            layer.file = {};
            layer.presetIndex = 0;
            layer.bank = 0;
            layer.program = 0;
            layer.instrumentName = {};
        }
    }

    return preset;
}

// The parameters are set and synced to the engine first. Then the layer count is clamped to the
// limits, every layer is loaded, shown as not found or cleared, and finally the name, file and
// unsaved baseline are set.
void SessionController::applyPreset (const Preset& preset, const juce::File& file)
{
    const auto& parameters = processor.parameters;

    for (int i = 0; i < static_cast<int> (preset.layers.size()); ++i)
        PresetBridge::applyLayerParameters (preset.layers[static_cast<size_t> (i)], i, parameters);

    setReal (parameters.master_volume, preset.volumeDb);
    setReal (parameters.master_low, preset.lowDb);
    setReal (parameters.master_mid, preset.midDb);
    setReal (parameters.master_high, preset.highDb);
    setReal (parameters.master_reverb, preset.reverb);
    setReal (parameters.master_delay, preset.delay);
    setReal (parameters.master_delay_time, preset.delayTime);
    setReal (parameters.master_delay_tail, preset.delayTail);
    setReal (parameters.master_chorus, preset.chorus);
    setReal (parameters.master_limiter, preset.limiter ? 1.0f : 0.0f);

    processor.syncParametersToEngine();

    layerCount = juce::jlimit (limits::minLayerCount, limits::maxLayerCount, preset.layerCount);

    for (int i = 0; i < static_cast<int> (preset.layers.size()); ++i)
    {
        const auto& layer = preset.layers[static_cast<size_t> (i)];

        // Every path supersedes a load still waiting for this layer.
        if (!layer.file.namesAFile())
            clearLayer (i);
        else if (preset.layerFileNotUtf8 (i))
            showFileNotUtf8 (i, layer);
        else
            requestLoad (i, layer.file, layer.presetIndex, layer.bank, layer.program, layer.instrumentName);
    }

    appliedKeptTexts = preset.keptTexts;

    // An empty name is shown as a fixed default name.
    currentPresetName = preset.name.isEmpty() ? juce::String ("Sem nome") : preset.name;
    description = preset.description;
    currentPresetFile = file;
    // loadPreset replaces this identity with one taken before its read.
    currentPresetIdentity = FileIdentity::of (file);
    // The baseline is a capture, not the preset given, so clamping and the loading statuses set
    // just above do not make the session look unsaved.
    savedPreset = capturePreset();
    sendChangeMessage();
}

// A file that does not load returns false and leaves the session as it was.
bool SessionController::loadPreset (const juce::File& file)
{
    // Taken before the read: a file changed while it is read is then no
    // longer the one read, never the other way round.
    const auto identity = FileIdentity::of (file);
    Preset preset;

    if (!presetManager.load (file, preset))
        return false;

    applyPreset (preset, file);
    currentPresetIdentity = identity;
    return true;
}

// When the current file is not in the list, start is -1 going forward and 0 going back: with 5
// presets, +1 gives the first and -1 gives ((-1 % 5) + 5) % 5 = 4, the last.
void SessionController::loadNeighbourPreset (int delta)
{
    const auto& list = presetManager.presets;

    if (list.empty())
        return;

    const auto n = static_cast<int> (list.size());
    int start = delta >= 1 ? -1 : 0;

    for (int i = 0; i < n; ++i)
    {
        if (samePresetFile (list[static_cast<size_t> (i)].file, currentPresetFile))
        {
            start = i;
            break;
        }
    }

    // A copy: loading rescans nothing, but the list is the manager's.
    const auto file = list[static_cast<size_t> ((((start + delta) % n) + n) % n)].file;

    // A list entry with no path is not loaded.
    if (file.getFullPathName().isNotEmpty())
        loadPreset (file);
}

juce::Result SessionController::savePresetAs (const juce::String& name, const juce::String& newDescription)
{
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        return juce::Result::fail ("nome vazio");

    // The session takes the new name only once its file is on the disk.
    auto preset = capturePreset();
    preset.name = trimmed;
    preset.description = newDescription;
    // The file name is made from the trimmed name through makeSafeFileName, in the presets folder,
    // with the .kzrpreset extension.
    const auto target = presetManager.folder.getChildFile (PresetManager::makeSafeFileName (trimmed) + ".kzrpreset");
    const auto written = jsonfile::write (target, preset.toVar());

    // When note returns false, the write's result goes back to the caller and no session field has
    // changed yet.
    if (!presetSaveFailures.note (target, written))
        return written;

    currentPresetName = trimmed;
    description = newDescription;
    // The rescan puts the new file in the list that loadNeighbourPreset and program change use.
    presetManager.scan();
    currentPresetFile = target;
    // Taken after the write, so getOwnPresetFile returns this file until it changes on disk.
    currentPresetIdentity = FileIdentity::of (target);
    savedPreset = preset;
    sendChangeMessage();
    return juce::Result::ok();
}

// Only the session's own file is followed. The baseline takes the new name too, so a rename alone
// does not mark the session unsaved.
void SessionController::presetFileRenamed (const juce::File& from, const juce::File& to, const juce::String& newName)
{
    if (from != currentPresetFile)
        return;

    // The file holds what it held under the new name: unsaved changes stay so.
    currentPresetFile = to;
    currentPresetIdentity = FileIdentity::of (to);
    currentPresetName = newName;
    savedPreset.name = newName;
    sendChangeMessage();
}

// Only the file and its identity are forgotten; the name and the baseline stay.
void SessionController::presetFileDeleted (const juce::File& file)
{
    if (file == currentPresetFile)
    {
        currentPresetFile = juce::File();
        currentPresetIdentity = {};
    }
}

// An unknown identity, or any difference from the current one, gives an empty file.
juce::File SessionController::getOwnPresetFile() const
{
    if (currentPresetIdentity.known && FileIdentity::of (currentPresetFile) == currentPresetIdentity)
        return currentPresetFile;

    return {};
}

// Captures the whole session on every call.
bool SessionController::isDirty() const
{
    return presetsDiffer (capturePreset(), savedPreset);
}

juce::String SessionController::getCurrentDescription() const
{
    return capturePreset().getDisplayDescription();
}

// A missing or unreadable setting counts as on.
bool SessionController::isProgramChangeEnabled() const
{
    return jsonfile::toBool (settings.getValue ("midi.programChange", true), true);
}

// The program number picks the preset at that position in the manager's list: program 3 loads the
// fourth. Negative or out-of-range programs, and the preset already current, load nothing. The
// channel is ignored.
void SessionController::handleProgramChange (int program, int /*channel*/)
{
    if (!isProgramChangeEnabled() || program < 0)
        return;

    const auto& list = presetManager.presets;

    if (program >= static_cast<int> (list.size()))
        return;

    const auto file = list[static_cast<size_t> (program)].file;

    if (samePresetFile (file, currentPresetFile))
        return;

    loadPreset (file);
}
} // namespace kzr
