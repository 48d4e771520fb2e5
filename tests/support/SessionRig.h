#pragma once

#include "engine/PlayerProcessor.h"
#include "session/AppSettings.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "support/TempFolder.h"

#include <memory>

namespace kzr::test
{
// A session controller over a fresh data folder and an empty, scanned preset
// folder, built as start-up builds it.
struct SessionRig
{
    explicit SessionRig (const juce::String& folderPrefix = "kzr-test")
        : folder (folderPrefix)
        , settings (folder.child ("settings.json"))
        , presets (folder.child ("Presets"))
    {
        presets.folder.createDirectory();
        presets.scan();
        controller = std::make_unique<SessionController> (processor, presets, settings);
    }
    ~SessionRig() { controller.reset(); }

    TempFolder folder;
    PlayerProcessor processor;
    AppSettings settings;
    PresetManager presets;
    std::unique_ptr<SessionController> controller;
};
} // namespace kzr::test
