#pragma once

// The library sheet's content over the application's real session objects.
#include "engine/PlayerProcessor.h"
#include "panels/BrowserComponent.h"
#include "panels/PanelHelpers.h"
#include "session/AppSettings.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "support/Sf2FixtureWriter.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace kzr::test
{
// The application's objects on a fresh data folder, with a library that
// holds the fixture SoundFont (Pad 0:0, Lead 0:1, Kit 128:0) and the
// browser over them.
struct Sheet
{
    Sheet()
        : settings (data.child ("settings.json"))
        , presets (data.child ("Presets"))
    {
        EXPECT_TRUE (fixture.getParentDirectory().createDirectory());
        EXPECT_TRUE (test::Sf2Fixture::standard().writeTo (fixture));
        settings.load();
        presets.folder.createDirectory();
        presets.scan();
        controller = std::make_unique<SessionController> (processor, presets, settings);
        controller->setLibrary (&library);
        library.importReference (FileReference::forFile (fixture), "Demo");
        browser = std::make_unique<BrowserComponent> (*controller, library, access);
        browser->setSize (1000, 700);
        browser->setVisible (true);
        browser->getLibraryPanel().refresh();

        // Every label the browser writes, in order.
        auto update = controller->onAuditionChanged;
        controller->onAuditionChanged = [this, update]
        {
            update();
            labels.add (panel().auditionLabel.getText());
            if (state() == SessionController::AuditionState::playing)
                lastPhraseMs = juce::Time::getMillisecondCounter();
        };
    }

    ~Sheet()
    {
        // The phrase's delayed notes are timers that free themselves when they
        // fire: let the last phrase run out.
        if (lastPhraseMs != 0)
        {
            const auto end = lastPhraseMs + 1600;
            while (juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
        browser.reset();
        controller.reset();
    }

    LibraryPanel& panel() { return browser->getLibraryPanel(); }
    SessionController::AuditionState state() const { return controller->getAuditionState().state; }

    // Selects the fixture's file and one of its presets (0 Pad, 1 Lead, 2 Kit).
    void choose (int preset)
    {
        panel().filesList.selectRow (0);
        panel().instrumentsList.selectRow (preset);
    }

    // A layer load queued behind whatever the loader still has: once it
    // answered, every earlier answer has been delivered too.
    void letTheLoaderFinish()
    {
        controller->loadIntoLayer (9, FileReference::forFile (fixture), 0, "Pad");
        ASSERT_TRUE (test::waitUntil ([&] { return controller->getLayerStatus (9).state == LayerStatus::ready; }));
        ASSERT_TRUE (test::drainMessages());
    }

    test::TempFolder data{"kzr-browser"};
    juce::File fixture = data.child ("sounds/Demo.sf2");
    PlayerProcessor processor;
    AppSettings settings;
    PresetManager presets;
    LibraryManager library{juce::File()};
    test::FakeFileAccess access;
    std::unique_ptr<SessionController> controller;
    std::unique_ptr<BrowserComponent> browser;
    juce::StringArray labels;
    juce::uint32 lastPhraseMs = 0;
};

} // namespace kzr::test
