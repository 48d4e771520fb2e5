#include "session/SessionController.h"

#include "engine/PlayerProcessor.h"
#include "session/AppSettings.h"
#include "session/JsonFile.h"
#include "session/Limits.h"
#include "session/PresetManager.h"

namespace kzr
{
// Owns the session side of the player: it starts the instrument loader, routes pad-library answers
// and restores the pads volume and last key from settings. It also listens to the pads-on switch,
// records the starting state as the saved preset and hooks session restore and MIDI program
// changes. The destructor undoes these hooks. Layer status, clearing and layer count are kept here
// together with the event queue into the engine.
SessionController::SessionController (PlayerProcessor& p, PresetManager& presets, AppSettings& s)
    : processor (p)
    , presetManager (presets)
    , settings (s)
    , midiLearn (p, s)
    , padLibrary (s)
    , alive (std::make_shared<bool> (true))
    , aliveWeak (alive)
{
    loader.setOutsideBytes ([this] { return keptInstrumentBytes(); });
    loader.start();

    padLibrary.onLoaded = [this] (int key, PadFilePtr pad) { handlePadLoaded (key, std::move (pad)); };
    padLibrary.onError = [this] (int key, const juce::String&) { handlePadError (key); };
    padLibrary.onFolderChanged = [this] { handlePadFolderChanged(); };

    if (auto* volume = processor.parameters.pads_volume)
    {
        // The stored volume is read as decibels and converted to the parameter's normalised value
        // before listeners are notified.
        const auto db = static_cast<float> (
            jsonfile::toDouble (settings.getValue ("pads.volume"), limits::defaultPadsVolumeDb, -1.0e9, 1.0e9));
        volume->setValueNotifyingHost (volume->convertTo0to1 (db));
    }

    // The stored key is limited to the valid pad keys, with 0 as its default.
    padKey = jsonfile::toInt (settings.getValue ("pads.lastKey"), 0, 0, padKeys::count - 1);

    if (auto* on = padsOnParameter())
        on->addListener (this);

    // Captured after the pads volume is applied, so that this first saved state includes it.
    savedPreset = capturePreset();

    processor.onSessionRestore = [this] (const Preset& preset) { applyPreset (preset, {}); };
    midiLearn.onProgramChange = [this] (int program, int channel) { handleProgramChange (program, channel); };
    midiLearn.setAction ("action_preset_next", [this] { loadNeighbourPreset (1); });
    midiLearn.setAction ("action_preset_prev", [this] { loadNeighbourPreset (-1); });

    startTimer (limits::instrumentFileCheckMs);
}

SessionController::~SessionController()
{
    stopTimer();
    // The shared flag is dropped first, so callbacks already queued with a weak token to it find
    // it expired and do nothing.
    alive.reset();

    processor.onSessionRestore = nullptr;
    midiLearn.onProgramChange = nullptr;
    midiLearn.setAction ("action_preset_next", {});
    midiLearn.setAction ("action_preset_prev", {});

    if (auto* on = padsOnParameter())
        on->removeListener (this);

    padLibrary.onLoaded = nullptr;
    padLibrary.onError = nullptr;
    padLibrary.onFolderChanged = nullptr;

    // Pending loads are cancelled last, after every callback into this object has been unhooked.
    loader.cancelAll();
}

juce::AudioParameterBool* SessionController::padsOnParameter() const
{
    return processor.parameters.pads_on;
}

void SessionController::setStatus (int layer, const LayerStatus& status)
{
    // A layer outside the status array is ignored. For an accepted layer, the status is stored
    // before `onLayerStatus` and the change message are sent.
    if (!juce::isPositiveAndBelow (layer, static_cast<int> (statuses.size())))
        return;

    statuses[static_cast<size_t> (layer)] = status;

    if (onLayerStatus)
        onLayerStatus (layer, status);

    sendChangeMessage();
}

void SessionController::clearLayer (int layer)
{
    if (!juce::isPositiveAndBelow (layer, static_cast<int> (statuses.size())))
        return;

    // A load still on its way must not fill the layer again afterwards.
    loader.cancelLayer (layer);
    // The engine's instrument is removed before the empty status is announced, so listeners see
    // the layer already silent.
    processor.engine.setLayerInstrument (layer, nullptr);
    setStatus (layer, LayerStatus{});
}

void SessionController::setLayerCount (int count)
{
    count = juce::jlimit (limits::minLayerCount, limits::maxLayerCount, count);

    if (count == layerCount)
        return;

    auto setEnabled = [this] (int layer, float value)
    {
        if (auto* enabled = processor.parameters.layers[static_cast<size_t> (layer)].enabled)
            enabled->setValueNotifyingHost (value);
    };

    // When shrinking, the dropped layers are cleared and disabled. For example, going from 5 to 3
    // clears and disables layers 3 and 4.
    for (int layer = count; layer < layerCount; ++layer)
    {
        clearLayer (layer);
        setEnabled (layer, 0.0f);
    }

    // When growing, the new layers are only enabled and no instrument is loaded. For example,
    // going from 3 to 5 enables layers 3 and 4.
    for (int layer = layerCount; layer < count; ++layer)
        setEnabled (layer, 1.0f);

    // Updated only after both loops, because their ranges depend on the old count.
    layerCount = count;
    sendChangeMessage();
}

void SessionController::pushEvent (const MidiEvent& event)
{
    processor.engine.events.push (event);
}

void SessionController::pushStopEvent()
{
    MidiEvent stop;
    stop.type = MidiEvent::Type::allNotesOff;
    stop.channel = 1;
    // The stop applies on every channel, so the channel number does not limit it.
    stop.anyChannel = true;
    pushEvent (stop);
}
} // namespace kzr
