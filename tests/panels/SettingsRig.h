/*
 * A test fixture that puts a PlayerProcessor, a settings file and a preset folder in a temporary
 * folder, all wired into a SessionController. startHost adds an AudioDeviceHost with one fake
 * device type. That type shares `world`, which the constructor fills with two outputs. setInputs
 * then replaces the host's MIDI input listing, so it needs startHost first. stored re-reads the
 * settings file, so it shows only what has been saved.
 */
#pragma once

#include "engine/PlayerProcessor.h"
#include "session/AppSettings.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "shell/AudioDeviceHost.h"
#include "shell/CountingEngineInput.h"
#include "shell/FakeAudioDeviceType.h"
#include "support/TempFolder.h"

#include <memory>

namespace kzr::test
{
// A session on a temporary data folder and, when asked, a device host on
// the fake device type whose engine input counts the stuck-note guards.
struct SettingsRig
{
    // An empty ccMap leaves the midi.ccMap key unset, so the settings start without it.
    explicit SettingsRig (const juce::String& ccMap = {})
        : settings (folder.child ("settings.json"))
        , presets (folder.child ("Presets"))
    {
        if (ccMap.isNotEmpty())
            settings.setValue ("midi.ccMap", ccMap);
        // The Presets directory is created before the controller is built on top of `presets`.
        presets.folder.createDirectory();
        controller = std::make_unique<SessionController> (processor, presets, settings);
        // `world` is built by its member initializer before this body runs, and each
        // FakeAudioDeviceType made in startHost shares it.
        world->outputs = {"Built-in", "USB Box"};
    }

    AudioDeviceHost& startHost (const juce::String& typeName = "Fake",
                                AudioDeviceHost::RecoveryChecks checks = AudioDeviceHost::RecoveryChecks::timed)
    {
        std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
        types.push_back (std::make_unique<FakeAudioDeviceType> (world, typeName));
        auto counting = std::make_unique<CountingEngineInput>();
        // A plain pointer is kept before ownership moves into `host`, so it stays valid only while
        // `host` lives.
        engine = counting.get();
        host = std::make_unique<AudioDeviceHost> (processor, std::move (counting), settings, std::move (types), checks);
        // Every name given to systemExternalTest gets false.
        host->systemExternalTest = [] (const juce::String&) { return false; };
        host->onDevicesChanged = [this] { ++devicesChanged; };
        return *host;
    }

    // The MIDI manager lists these inputs (identifier, name) from now on.
    void setInputs (const std::vector<std::pair<juce::String, juce::String>>& inputs)
    {
        // This dereferences `host`, so startHost must have been called first.
        auto& midi = *host->getMidiManager();
        // `inputs` is captured by copy, so the listing outlives the caller's vector.
        midi.listInputs = [inputs]
        {
            juce::Array<juce::MidiDeviceInfo> list;
            for (const auto& [identifier, name] : inputs)
                list.add (juce::MidiDeviceInfo (name, identifier));
            return list;
        };
        midi.refreshDevices();
    }

    // The settings as a fresh read of the file finds them.
    juce::var stored (const juce::String& key) const
    {
        // A separate AppSettings on the same file, so values set but not yet saved in `settings`
        // do not show up here.
        AppSettings copy (settings.getFile());
        copy.load();
        return copy.getValue (key);
    }

    // `folder` is declared first because members are built in declaration order, and `settings`
    // and `presets` take their paths from it.
    TempFolder folder;
    PlayerProcessor processor;
    AppSettings settings;
    PresetManager presets;
    std::unique_ptr<SessionController> controller;
    std::shared_ptr<FakeAudioDeviceType::World> world = std::make_shared<FakeAudioDeviceType::World>();
    CountingEngineInput* engine = nullptr;
    std::unique_ptr<AudioDeviceHost> host;
    int devicesChanged = 0;
};
} // namespace kzr::test
