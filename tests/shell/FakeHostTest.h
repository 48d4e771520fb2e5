#pragma once

#include "CountingEngineInput.h"
#include "FakeAudioDeviceType.h"
#include "session/AppSettings.h"
#include "shell/AudioDeviceHost.h"
#include "support/BareProcessor.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace kzr::test
{
// Hosts on the fake device type only, with two outputs "Studio" (the default)
// and "Desk", and their settings in a temporary folder. The hosts' recovery
// timer is stopped unless asked for: its checks are made by hand.
class FakeHostTest : public ::testing::Test
{
protected:
    inline static const juce::String stateKey{"audioDeviceState"};

    FakeHostTest()
        : settings (folder.child ("settings.json"))
    {
        world->outputs = {"Studio", "Desk"};
    }

    // With withGraph, the recovery follows the fake server's graph.
    std::unique_ptr<AudioDeviceHost> startHost (const juce::String& typeName = "Fake", bool recoveryTimer = false,
                                                bool withGraph = false)
    {
        std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
        types.push_back (std::make_unique<FakeAudioDeviceType> (world, typeName));
        auto host = std::make_unique<AudioDeviceHost> (
            processor, std::make_unique<CountingEngineInput>(), settings, std::move (types),
            recoveryTimer ? AudioDeviceHost::RecoveryChecks::timed : AudioDeviceHost::RecoveryChecks::byHand,
            withGraph ? FakeClientGraph::opener (world, typeName) : DeviceRecovery::GraphOpener());
        host->onDevicesChanged = [this] { ++changes; };
        return host;
    }

    // The user picks an output in the settings sheet; an empty name is "<< nenhum >>".
    static void choose (AudioDeviceHost& host, const juce::String& output)
    {
        host.setSelectorShowing (true);
        auto setup = host.getDeviceManager().getAudioDeviceSetup();
        setup.outputDeviceName = output;
        ASSERT_TRUE (host.getDeviceManager().setAudioDeviceSetup (setup, true).isEmpty());
    }

    // Waits for the host to have handled one more device change.
    bool changeHandled()
    {
        const auto before = changes;
        return waitUntil ([&] { return changes > before; }, 5000);
    }

    juce::String storedOnDisk() const
    {
        AppSettings copy (settings.getFile());
        copy.load();
        return copy.getValue (stateKey, juce::String()).toString();
    }

    static juce::String playing (AudioDeviceHost& host)
    {
        auto* device = host.getDeviceManager().getCurrentAudioDevice();
        return device != nullptr && device->isPlaying() ? device->getName() : juce::String();
    }

    int linesWith (const juce::String& text) const
    {
        int count = 0;

        for (const auto& line : log.lines())
            if (line.contains (text))
                ++count;

        return count;
    }

    TempFolder folder;
    AppSettings settings;
    BareProcessor processor;
    std::shared_ptr<FakeAudioDeviceType::World> world = std::make_shared<FakeAudioDeviceType::World>();
    LogCapture log;
    int changes = 0;
};
} // namespace kzr::test
