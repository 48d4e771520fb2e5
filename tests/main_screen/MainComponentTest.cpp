#include "main_screen/MainComponent.h"
#include "engine/PlayerProcessor.h"
#include "session/AppSettings.h"
#include "session/LibraryManager.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "shell/DesktopFileAccess.h"
#include "support/AudioFileWriter.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kzr;

namespace
{
// The objects the main component works with, built as start-up builds them.
struct Session
{
    explicit Session (const test::TempFolder& folder)
        : settings (folder.child ("settings.json"))
        , presets (folder.child ("Presets"))
        , library (folder.child ("library.json"))
    {
        presets.folder.createDirectory();
        presets.scan();
        controller = std::make_unique<SessionController> (processor, presets, settings);
        controller->setLibrary (&library);
    }

    PlayerProcessor processor;
    AppSettings settings;
    PresetManager presets;
    std::unique_ptr<SessionController> controller;
    LibraryManager library;
    DesktopFileAccess fileAccess;
};
} // namespace

TEST (MainComponent, OpenFileImportsSavesAndLoadsTheFirstPresetIntoLayerOne)
{
    test::TempFolder folder;
    const auto sounds = folder.child ("sounds");
    ASSERT_TRUE (sounds.createDirectory());
    ASSERT_TRUE (test::writeAudioFile (sounds.getChildFile ("tone.wav"), 44100.0, 1, 4410, 16,
                                       [] (int, int frame) { return 0.25f * std::sin ((float) frame * 0.06f); }));
    const auto sfz = sounds.getChildFile ("Soft Tone.sfz");
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=tone.wav pitch_keycenter=60\n"));
    const auto notInstrument = sounds.getChildFile ("notes.txt");
    ASSERT_TRUE (notInstrument.replaceWithText ("nothing to play"));

    test::LogCapture log;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    EXPECT_EQ (main.getWidth(), 1536);
    EXPECT_EQ (main.getHeight(), 1024);
    EXPECT_EQ (main.outputBox.getText(), "DAW");
    EXPECT_FALSE (main.outputBox.isEnabled());

    // Neither an unknown file nor a missing one reaches the library or a layer.
    main.openFile (notInstrument);
    main.openFile (sounds.getChildFile ("gone.sfz"));
    EXPECT_TRUE (s.library.entries.empty());
    EXPECT_FALSE (s.library.getFile().exists());
    EXPECT_EQ (s.controller->getLayerStatus (0).state, LayerStatus::empty);

    main.openFile (sfz);
    ASSERT_EQ (s.library.entries.size(), 1u);
    EXPECT_EQ (s.library.entries[0].ref.path, sfz.getFullPathName());
    EXPECT_TRUE (s.library.getFile().existsAsFile()); // saved at once

    ASSERT_TRUE (test::waitUntil ([&] { return s.controller->getLayerStatus (0).state == LayerStatus::ready; }));
    ASSERT_TRUE (test::waitUntil ([&] { return log.contains ("KZR layer: layer=1 pronto \"Soft Tone\""); }));
    EXPECT_TRUE (log.contains ("KZR layer: layer=1 pronto \"Soft Tone\""));
    EXPECT_EQ (s.controller->getLayerStatus (1).state, LayerStatus::empty);
}
