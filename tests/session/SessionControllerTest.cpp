#include "session/SessionController.h"
#include "engine/PlayerProcessor.h"
#include "session/AppSettings.h"
#include "session/JsonFile.h"
#include "session/LibraryManager.h"
#include "session/PresetManager.h"
#include "support/AudioFileWriter.h"
#include "support/HeldAnswers.h"
#include "support/LogCapture.h"
#include "support/OddNames.h"
#include "support/ResourceLimits.h"
#include "support/Sf2FixtureWriter.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace kzr
{
namespace
{
    const juce::File realSoundFont ("/usr/share/sounds/sf2/TimGM6mb.sf2");

    juce::String notFound()
    {
        return juce::String::fromUTF8 ("Arquivo n\xc3\xa3o encontrado. Ele pode ter sido movido ou removido.");
    }

    // The objects the application makes, in its order, on one data folder.
    // A second Session on the same folder is a restart.
    struct Session
    {
        explicit Session (const juce::File& dataFolder)
            : settings (dataFolder.getChildFile ("settings.json"))
            , presets (dataFolder.getChildFile ("Presets"))
        {
            settings.load();
            presets.folder.createDirectory();
            presets.scan();
            controller = std::make_unique<SessionController> (processor, presets, settings);
            controller->setLibrary (&library);
        }

        ~Session() { controller.reset(); }

        PlayerProcessor processor;
        AppSettings settings;
        PresetManager presets;
        LibraryManager library{juce::File()};
        std::unique_ptr<SessionController> controller;
    };

    // Counts change broadcasts once the message loop has delivered them.
    struct ChangeCounter : juce::ChangeListener
    {
        explicit ChangeCounter (juce::ChangeBroadcaster& b)
            : broadcaster (b)
        {
            broadcaster.addChangeListener (this);
        }
        ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };

    // The events the session pushed for the audio thread, oldest first.
    std::vector<MidiEvent> takeEvents (PlayerProcessor& processor)
    {
        auto& engine = processor.engine.events;
        std::vector<MidiEvent> events;
        const auto ready = engine.eventQueue.getNumReady();
        const auto scope = engine.eventQueue.read (ready);

        for (int i = 0; i < scope.blockSize1; ++i)
            events.push_back (engine.queuedEvents[static_cast<size_t> (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            events.push_back (engine.queuedEvents[static_cast<size_t> (scope.startIndex2 + i)]);

        return events;
    }

    bool isReady (const SessionController& c, int layer)
    {
        return c.getLayerStatus (layer).state == LayerStatus::ready;
    }

    bool settled (const SessionController& c, int layer)
    {
        const auto state = c.getLayerStatus (layer).state;
        return state == LayerStatus::ready || state == LayerStatus::error;
    }

    // A SoundFont of the three fixture presets Pad (0:0), Lead (0:1), Kit (128:0).
    void writeFixture (const juce::File& file)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (test::Sf2Fixture::standard().writeTo (file));
    }

    // One-preset SoundFont named after its only preset.
    void writeSinglePreset (const juce::File& file, const std::string& presetName)
    {
        auto fixture = test::Sf2Fixture::standard();
        fixture.presets.resize (1);
        fixture.presets[0].name = presetName;
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (fixture.writeTo (file));
    }

    LibraryEntry entryFor (const juce::File& file, const juce::String& folder, int instruments)
    {
        LibraryEntry entry;
        entry.ref = FileReference::forFile (file);
        entry.format = static_cast<int> (InstrumentFormat::sf2);
        entry.name = file.getFileNameWithoutExtension();
        entry.folder = folder;

        for (int i = 0; i < instruments; ++i)
            entry.instruments.push_back ({i, 0, i, "P" + juce::String (i)});

        return entry;
    }

    void setReal (juce::RangedAudioParameter* p, float value)
    {
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Runs the message loop past the last delayed note of a phrase started
    // before, so that no note is still waiting when the test ends.
    void outlastPhrase()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1600);
    }

    constexpr int blockSize = 512;

    // Renders blocks as the audio device would, the MIDI in the first one;
    // returns the output's peak.
    float render (PlayerProcessor& processor, int blocks, const juce::MidiBuffer& firstMidi = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        float peak = 0.0f;

        for (int i = 0; i < blocks; ++i)
        {
            auto midi = i == 0 ? firstMidi : juce::MidiBuffer();
            buffer.clear();
            processor.processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
        }

        return peak;
    }

    juce::MidiBuffer noteOn (int channel, int note, int velocity)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity)), 0);
        return midi;
    }
} // namespace

class SessionControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { writeFixture (fixture); }

    test::TempFolder data{"kzr-session"};
    test::TempFolder sounds{"kzr-sounds"};
    // The three-preset SoundFont any test may load.
    const juce::File fixture = sounds.child ("fixture.sf2");
};

TEST_F (SessionControllerTest, LoadsGoFromEmptyThroughLoadingToReadyAndPlayOnTheirChannels)
{
    ASSERT_TRUE (realSoundFont.existsAsFile());
    Session s (data.get());
    auto& c = *s.controller;
    auto& p = s.processor;
    const auto sfz = test::writeSfzFixture (sounds.child ("Kit")).main;

    for (int layer = 0; layer < 10; ++layer)
        EXPECT_EQ (c.getLayerStatus (layer).state, LayerStatus::empty);

    std::vector<std::pair<int, LayerStatus>> seen;
    c.onLayerStatus = [&seen] (int layer, const LayerStatus& status) { seen.emplace_back (layer, status); };

    c.loadIntoLayer (0, FileReference::forFile (realSoundFont), 0, "Piano pedido");
    c.loadIntoLayer (1, FileReference::forFile (sfz), 0, "Kit pedido");
    c.loadIntoLayer (2, FileReference::forFile (fixture), 1, "Lead pedido");

    EXPECT_EQ (c.getLayerStatus (0).state, LayerStatus::loading);
    EXPECT_EQ (c.getLayerStatus (0).title, "Piano pedido");
    EXPECT_EQ (c.getLayerStatus (1).title, "Kit pedido");

    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0) && isReady (c, 1) && isReady (c, 2); }));

    const auto& piano = c.getLayerStatus (0);
    ASSERT_NE (p.engine.instruments[0], nullptr);
    EXPECT_EQ (piano.title, p.engine.instruments[0]->name);
    EXPECT_EQ (piano.detail, "");
    EXPECT_EQ (piano.file.path, realSoundFont.getFullPathName());

    const auto& kit = c.getLayerStatus (1);
    ASSERT_NE (p.engine.instruments[1], nullptr);
    EXPECT_EQ (kit.title, p.engine.instruments[1]->name);
    EXPECT_EQ (kit.detail,
               kit.warnings.isEmpty() ? juce::String() : juce::String (kit.warnings.size()) + " aviso(s) ao carregar");

    const auto& lead = c.getLayerStatus (2);
    EXPECT_EQ (lead.title, "Lead");
    EXPECT_EQ (lead.presetIndex, 1);
    EXPECT_EQ (lead.program, 1);
    EXPECT_EQ (p.engine.instruments[2]->name, "Lead");

    // Every step went through setStatus: loading first, then ready.
    ASSERT_GE (seen.size(), 6u);
    EXPECT_EQ (seen.front().second.state, LayerStatus::loading);
    EXPECT_EQ (seen.back().second.state, LayerStatus::ready);

    // The loaded files lead the recent files, their folders the search
    // folders; loading one again keeps it once.
    c.loadIntoLayer (3, FileReference::forFile (fixture), 0, "Pad");
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 3); }));
    EXPECT_EQ (s.settings.recentFiles[0], fixture.getFullPathName());
    EXPECT_EQ (s.settings.recentFiles.size(), 3);
    EXPECT_EQ (s.settings.searchDirectories[0], sounds.get().getFullPathName());

    // MIDI notes reach the layers of their channel only.
    for (int layer = 0; layer < 4; ++layer)
        setReal (p.parameters.layers[static_cast<size_t> (layer)].midich, static_cast<float> (layer + 1));
    p.prepareToPlay (44100.0, blockSize);

    EXPECT_GT (render (p, 8, noteOn (2, 64, 100)), 0.001f);
    EXPECT_GT (p.engine.layers[1]->level[0].load(), 0.0f);
    EXPECT_EQ (p.engine.layers[0]->level[0].load(), 0.0f);

    EXPECT_GT (render (p, 8, noteOn (1, 60, 100)), 0.001f);
    EXPECT_GT (p.engine.layers[0]->level[0].load(), 0.0f);
    EXPECT_EQ (p.engine.layers[2]->level[0].load(), 0.0f);
}

TEST_F (SessionControllerTest, LoadWarningsAreCountedInTheDetail)
{
    Session s (data.get());
    auto& c = *s.controller;
    const auto kit = test::writeSfzFixture (sounds.child ("Kit"));
    const auto warned = kit.folder.getChildFile ("warned.sfz");
    ASSERT_TRUE (warned.replaceWithText ("<region> sample=samples/soft.wav key=60\n"
                                         "<region> sample=samples/gone.wav key=61\n"
                                         "<region> sample=samples/loud.wav key=62 made_up_opcode=1\n"));

    c.loadIntoLayer (0, FileReference::forFile (warned), 0, {});
    ASSERT_TRUE (test::waitUntil ([&] { return settled (c, 0); }));

    const auto& status = c.getLayerStatus (0);
    ASSERT_EQ (status.state, LayerStatus::ready) << status.detail;
    ASSERT_GE (status.warnings.size(), 1);
    EXPECT_EQ (status.detail, juce::String (status.warnings.size()) + " aviso(s) ao carregar");
}

TEST_F (SessionControllerTest, NotesSoundOnTheLayersOfTheirChannels)
{
    Session s (data.get());
    auto& c = *s.controller;
    auto& p = s.processor;
    p.prepareToPlay (44100.0, blockSize);

    setReal (p.parameters.layers[0].midich, 1.0f);
    setReal (p.parameters.layers[1].midich, 2.0f);
    c.loadIntoLayer (0, FileReference::forFile (fixture), 1, {});
    c.loadIntoLayer (1, FileReference::forFile (fixture), 1, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0) && isReady (c, 1); }));

    EXPECT_EQ (render (p, 4), 0.0f);

    EXPECT_GT (render (p, 8, noteOn (2, 60, 100)), 0.01f);
    EXPECT_EQ (p.engine.layers[0]->level[0].load(), 0.0f);
    EXPECT_GT (p.engine.layers[1]->level[0].load(), 0.01f);

    // An emptied layer plays nothing new.
    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (2, 60), 0);
    render (p, 1, release);
    c.clearLayer (1);
    render (p, 200);
    EXPECT_EQ (render (p, 8, noteOn (2, 64, 100)), 0.0f);
    EXPECT_GT (render (p, 8, noteOn (1, 64, 100)), 0.01f);
    EXPECT_GT (p.engine.layers[0]->level[0].load(), 0.01f);
}

TEST_F (SessionControllerTest, RecentFilesStayUniqueAndAtMostForty)
{
    Session s (data.get());
    auto& c = *s.controller;

    for (int i = 0; i < 45; ++i)
        s.settings.recentFiles.add ("/old/" + juce::String (i) + ".sf2");
    s.settings.recentFiles.insert (7, fixture.getFullPathName());

    c.loadIntoLayer (0, FileReference::forFile (fixture), 0, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));

    EXPECT_EQ (s.settings.recentFiles.size(), 40);
    EXPECT_EQ (s.settings.recentFiles[0], fixture.getFullPathName());
    EXPECT_EQ (s.settings.recentFiles.indexOf (fixture.getFullPathName(), false, 1), -1);
}

TEST_F (SessionControllerTest, MovedFilesAreFoundOneLevelDownOnly)
{
    Session s (data.get());
    auto& c = *s.controller;
    const auto home = sounds.get();
    s.settings.addSearchDirectory (home);
    const auto original = home.getChildFile ("Strings.sf2");
    const auto ref = FileReference::forFile (original);

    // Moved one folder down: found, shown under its new path, its folder now
    // the first search folder.
    const auto oneDown = home.getChildFile ("Orquestra").getChildFile ("Strings.sf2");
    writeFixture (oneDown);
    c.loadIntoLayer (0, ref, 0, "Strings");
    EXPECT_EQ (c.getLayerStatus (0).file.path, oneDown.getFullPathName());
    EXPECT_EQ (c.getLayerStatus (0).file.fileName, "Strings.sf2");
    EXPECT_EQ (s.settings.searchDirectories[0], oneDown.getParentDirectory().getFullPathName());
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));

    // A direct file of a candidate folder matches ignoring case.
    ASSERT_TRUE (oneDown.moveFileTo (home.getChildFile ("STRINGS.SF2")));
    EXPECT_EQ (c.resolveFile (ref), home.getChildFile ("STRINGS.SF2"));

    // Two levels down: not found, and the layer is emptied in the engine.
    const auto twoDown = home.getChildFile ("a").getChildFile ("b").getChildFile ("Strings.sf2");
    ASSERT_TRUE (twoDown.getParentDirectory().createDirectory());
    ASSERT_TRUE (home.getChildFile ("STRINGS.SF2").moveFileTo (twoDown));
    ASSERT_TRUE (home.getChildFile ("Orquestra").deleteRecursively());
    s.settings.searchDirectories.clear();
    s.settings.addSearchDirectory (home);

    c.clearLayer (0);
    c.loadIntoLayer (1, ref, 0, "Strings");
    const auto& status = c.getLayerStatus (1);
    EXPECT_EQ (status.state, LayerStatus::error);
    EXPECT_EQ (status.detail, notFound() + " (Strings.sf2)");
    EXPECT_EQ (status.title, "Strings");
    EXPECT_EQ (s.processor.engine.instruments[1], nullptr);
}

// A preset whose file is missing is looked for in the search folders, which
// may hold names from old archives: those are passed over, the moved file is
// still found (one level down, and in another letter case).
TEST_F (SessionControllerTest, TheMovedFileSearchPassesOverNamesThatAreNotUtf8)
{
    Session s (data.get());
    auto& c = *s.controller;
    const auto home = sounds.get();
    s.settings.addSearchDirectory (home);
    const auto ref = FileReference::forFile (home.getChildFile ("Strings.sf2"));

    for (const auto& odd : test::oddNames())
    {
        SCOPED_TRACE (odd.what);
        ASSERT_TRUE (test::writeFileNamed (home, odd.bytes + ".sf2"));
        ASSERT_TRUE (test::makeFolderNamed (home, odd.bytes));

        // Never reached under a name that names nothing.
        if (!odd.utf8)
        {
            ASSERT_TRUE (test::writeFileNamed (home, odd.bytes + "/Strings.sf2"));
        }
    }

    const auto oneDown = home.getChildFile ("Orquestra").getChildFile ("Strings.sf2");
    writeFixture (oneDown);
    EXPECT_EQ (c.resolveFile (ref), oneDown);

    ASSERT_TRUE (oneDown.moveFileTo (home.getChildFile ("STRINGS.SF2")));
    EXPECT_EQ (c.resolveFile (ref), home.getChildFile ("STRINGS.SF2"));
}

TEST_F (SessionControllerTest, AStaleLoadNeverFillsALayerLater)
{
    Session s (data.get());
    auto& c = *s.controller;
    const auto other = sounds.child ("other.sf2");
    writeFixture (other);
    const auto missing = FileReference::forFile (sounds.child ("missing.sf2"));

    // Cleared while loading; emptied by a not-found answer while loading.
    c.loadIntoLayer (0, FileReference::forFile (fixture), 0, {});
    c.clearLayer (0);
    c.loadIntoLayer (1, FileReference::forFile (fixture), 1, {});
    c.loadIntoLayer (1, missing, 0, "Sumido");

    // The loader works in arrival order: once this one is in, the others
    // have answered (or been dropped).
    c.loadIntoLayer (2, FileReference::forFile (other), 2, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 2); }));
    test::dispatchPending();

    EXPECT_EQ (c.getLayerStatus (0).state, LayerStatus::empty);
    EXPECT_EQ (s.processor.engine.instruments[0], nullptr);
    EXPECT_EQ (c.getLayerStatus (1).state, LayerStatus::error);
    EXPECT_EQ (s.processor.engine.instruments[1], nullptr);
}

TEST_F (SessionControllerTest, FailedLoadsShowTheLoadersMessage)
{
    Session s (data.get());
    auto& c = *s.controller;
    const auto junk = sounds.child ("junk.sf2");
    ASSERT_TRUE (junk.replaceWithText ("this is no soundfont"));

    c.loadIntoLayer (3, FileReference::forFile (junk), 0, "Lixo");
    ASSERT_TRUE (test::waitUntil ([&] { return settled (c, 3); }));

    const auto& status = c.getLayerStatus (3);
    EXPECT_EQ (status.state, LayerStatus::error);
    EXPECT_EQ (status.title, "Lixo");
    EXPECT_TRUE (status.detail.isNotEmpty());
    EXPECT_TRUE (status.detail.startsWith (describe (LoadError::invalidFormat).substring (0, 10)));
    EXPECT_EQ (s.processor.engine.instruments[3], nullptr);
}

TEST_F (SessionControllerTest, LibraryEntriesSettleThePresetByBankAndProgram)
{
    Session s (data.get());
    auto& c = *s.controller;

    // The library lists the fixture's presets: Pad 0:0, Lead 0:1, Kit 128:0.
    auto entry = entryFor (fixture, {}, 0);
    entry.instruments = {{0, 0, 0, "Pad"}, {1, 0, 1, "Lead"}, {2, 128, 0, "Kit"}};
    s.library.entries.push_back (entry);

    struct Case
    {
        int presetIndex, bank, program;
        int expectedIndex;
        const char* expectedTitle;
    };

    const Case cases[] = {
        {0, 128, 0, 2, "Kit"}, // bank and program win over a stale index
        {1, 9, 9, 1, "Lead"},  // unknown bank and program: the index
        {7, 9, 9, 0, "Pad"},   // neither: position 0
    };

    for (const auto& k : cases)
    {
        c.requestLoad (4, FileReference::forFile (fixture), k.presetIndex, k.bank, k.program, {});
        EXPECT_EQ (c.getLayerStatus (4).presetIndex, k.expectedIndex);
        EXPECT_EQ (c.getLayerStatus (4).title, k.expectedTitle);
        ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 4); }));
        EXPECT_EQ (s.processor.engine.instruments[4]->name, k.expectedTitle);
    }
}

TEST_F (SessionControllerTest, LayerCountClampsEmptiesAndSwitchesLayers)
{
    Session s (data.get());
    auto& c = *s.controller;
    ChangeCounter changes (c);
    auto enabled = [&] (int layer)
    { return s.processor.parameters.layers[static_cast<size_t> (layer)].enabled->get(); };

    c.loadIntoLayer (3, FileReference::forFile (fixture), 0, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 3); }));
    test::dispatchPending();
    changes.count = 0;

    c.setLayerCount (5);
    test::dispatchPending();
    EXPECT_EQ (changes.count, 0);

    c.setLayerCount (3);
    EXPECT_EQ (c.getLayerCount(), 3);
    EXPECT_EQ (c.getLayerStatus (3).state, LayerStatus::empty);
    EXPECT_EQ (s.processor.engine.instruments[3], nullptr);
    EXPECT_FALSE (enabled (3));
    EXPECT_FALSE (enabled (4));
    EXPECT_TRUE (enabled (2));

    c.setLayerCount (5);
    EXPECT_TRUE (enabled (3));
    EXPECT_TRUE (enabled (4));
    EXPECT_EQ (c.getLayerStatus (3).state, LayerStatus::empty);

    c.setLayerCount (0);
    EXPECT_EQ (c.getLayerCount(), 1);
    c.setLayerCount (12);
    EXPECT_EQ (c.getLayerCount(), 10);
}

TEST_F (SessionControllerTest, StepInstrumentWrapsThroughPresetsAndLibraryFiles)
{
    Session s (data.get());
    auto& c = *s.controller;

    bool emptyCalled = false;
    c.stepInstrument (0, 1, [&] { emptyCalled = true; });
    EXPECT_TRUE (emptyCalled);

    // Three presets, read from the file itself (not in the library).
    const auto ref = FileReference::forFile (fixture);
    c.loadIntoLayer (0, ref, 2, "Kit");
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));

    c.stepInstrument (0, 1, {});
    EXPECT_EQ (c.getLayerStatus (0).presetIndex, 0);
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));
    EXPECT_EQ (c.getLayerStatus (0).title, "Pad");

    c.stepInstrument (0, -1, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));
    EXPECT_EQ (c.getLayerStatus (0).title, "Kit");

    // Single-preset files step to the next library file of the same folder
    // label, skipping missing ones, ones without presets and other folders.
    const auto a = sounds.child ("a.sf2");
    const auto b = sounds.child ("b.sf2");
    const auto d = sounds.child ("d.sf2");
    writeSinglePreset (a, "Alfa");
    writeSinglePreset (b, "Bravo");
    writeSinglePreset (d, "Delta");

    auto missing = entryFor (sounds.child ("gone.sf2"), "Banda", 1);
    missing.missing = true;
    auto empty = entryFor (d, "Banda", 0);
    s.library.entries = {entryFor (a, "Banda", 1), missing, empty, entryFor (d, "Outra", 1), entryFor (b, "Banda", 1)};
    s.library.entries[0].instruments[0].name = "Alfa";
    s.library.entries[4].instruments[0].name = "Bravo";

    c.loadIntoLayer (1, FileReference::forFile (a), 0, "Alfa");
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 1); }));

    c.stepInstrument (1, 1, {});
    EXPECT_EQ (c.getLayerStatus (1).file.path, b.getFullPathName());
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 1); }));

    c.stepInstrument (1, 1, {});
    EXPECT_EQ (c.getLayerStatus (1).file.path, a.getFullPathName());
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 1); }));

    c.stepInstrument (1, -1, {});
    EXPECT_EQ (c.getLayerStatus (1).file.path, b.getFullPathName());
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 1); }));
}

TEST_F (SessionControllerTest, MemoryCountsEachOwnedInstrumentOnce)
{
    ASSERT_TRUE (realSoundFont.existsAsFile());
    Session s (data.get());
    auto& c = *s.controller;
    EXPECT_EQ (c.getInstrumentMemoryBytes(), 0);

    c.loadIntoLayer (0, FileReference::forFile (fixture), 1, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));
    c.loadIntoLayer (1, FileReference::forFile (fixture), 1, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 1); }));

    const auto& instruments = s.processor.engine.instruments;
    ASSERT_EQ (instruments[0], instruments[1]); // the second came from the cache
    const auto owned = instruments[0]->ownedSampleBytes();
    EXPECT_GT (owned, 0);
    EXPECT_EQ (c.getInstrumentMemoryBytes(), owned);

    // The real file is mapped: it owns no sample memory.
    c.loadIntoLayer (2, FileReference::forFile (realSoundFont), 0, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 2); }));
    EXPECT_EQ (instruments[2]->ownedSampleBytes(), 0);
    EXPECT_EQ (c.getInstrumentMemoryBytes(), owned);
}

TEST_F (SessionControllerTest, InstrumentPoolTakesAtMostEightPerFileOnce)
{
    Session s (data.get());
    auto& c = *s.controller;
    const auto recent = sounds.child ("recent.sf2");
    writeFixture (recent);

    s.library.entries = {entryFor (sounds.child ("big.sf2"), {}, 20), entryFor (fixture, {}, 3)};
    s.settings.recentFiles = {recent.getFullPathName(), "/nowhere/gone.sf2"};

    c.loadIntoLayer (0, FileReference::forFile (fixture), 0, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));
    s.settings.recentFiles = {recent.getFullPathName(), fixture.getFullPathName(), "/nowhere/gone.sf2"};

    const auto pool = c.buildInstrumentPool (limits::instrumentPoolPerFile);
    ASSERT_EQ (pool.size(), 8u + 3u + 3u);
    EXPECT_EQ (pool[7].name, "P7");
    EXPECT_EQ (pool[8].file.path, fixture.getFullPathName());
    EXPECT_EQ (pool[11].file.path, recent.getFullPathName());
    EXPECT_EQ (pool[11].name, "Pad");
    EXPECT_EQ (pool[13].bank, 128);
    EXPECT_TRUE (pool[11].file.bookmark.isEmpty());
}

TEST_F (SessionControllerTest, PresetsSaveApplyStepAndSurviveARestart)
{
    {
        Session s (data.get());
        auto& c = *s.controller;
        EXPECT_EQ (c.getCurrentPresetName(), "Init");
        EXPECT_FALSE (c.isDirty());

        c.loadIntoLayer (0, FileReference::forFile (fixture), 1, {});
        ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));
        EXPECT_TRUE (c.isDirty());

        auto* volume = s.processor.parameters.layers[0].volume;
        setReal (volume, -6.0f);
        ASSERT_TRUE (c.savePresetAs ("  Piano  ", {}));
        EXPECT_EQ (c.getCurrentPresetName(), "Piano");
        EXPECT_EQ (c.getCurrentPresetFile(), s.presets.folder.getChildFile ("Piano.kzrpreset"));
        EXPECT_FALSE (c.isDirty());

        // Tiny moves are not changes; a thousandth of a decibel is.
        setReal (volume, -6.00005f);
        EXPECT_FALSE (c.isDirty());
        setReal (volume, -3.0f);
        EXPECT_TRUE (c.isDirty());

        ASSERT_TRUE (c.loadPreset (c.getCurrentPresetFile()));
        EXPECT_FALSE (c.isDirty());
        EXPECT_NEAR (volume->get(), -6.0f, 0.01f);

        ASSERT_TRUE (c.savePresetAs ("Baixo", "grave"));
        ASSERT_TRUE (c.savePresetAs ("Cordas", {}));
        ASSERT_EQ (s.presets.presets.size(), 3u);

        // Blank names are ignored; a save that cannot be written says why and
        // keeps the name, the description, the file and the baseline.
        EXPECT_FALSE (c.savePresetAs ("   ", {}));
        const auto saved = c.getCurrentPresetFile();
        const auto folder = s.presets.folder;
        s.presets.folder = fixture.getChildFile ("inside-a-file");
        const auto lost = c.savePresetAs ("Perdido", "sem disco");
        EXPECT_EQ (lost.getErrorMessage(), juce::String::fromUTF8 ("pasta n\xc3\xa3o encontrada"));
        s.presets.folder = folder;
        EXPECT_EQ (c.getCurrentPresetFile(), saved);
        EXPECT_EQ (c.getCurrentPresetName(), "Cordas");
        EXPECT_EQ (c.capturePreset().description, "");
        EXPECT_FALSE (c.isDirty());

        s.controller->getMidiLearn().startLearning ("master_volume");
        s.processor.controlQueue.push (ControlQueue::Word{ControlQueue::Word::controller, 7, 2, 64}.pack());
        s.controller->getMidiLearn().drainControlQueue();
        ASSERT_TRUE (s.controller->getMidiLearn().getMapping ("master_volume").has_value());
    }

    Session s (data.get());
    auto& c = *s.controller;
    EXPECT_EQ (s.settings.recentFiles[0], fixture.getFullPathName());
    EXPECT_EQ (s.settings.searchDirectories[0], sounds.get().getFullPathName());
    ASSERT_EQ (s.presets.presets.size(), 3u);
    const auto mapping = c.getMidiLearn().getMapping ("master_volume");
    ASSERT_TRUE (mapping.has_value());
    EXPECT_EQ (mapping->cc, 7);
    EXPECT_EQ (mapping->channel, 2);

    // Name order: Baixo, Cordas, Piano. Stepping wraps; with no current
    // preset, previous goes to the last.
    const auto& list = s.presets.presets;
    c.loadNeighbourPreset (-1);
    EXPECT_EQ (c.getCurrentPresetFile(), list[2].file);
    c.loadNeighbourPreset (1);
    EXPECT_EQ (c.getCurrentPresetFile(), list[0].file);
    EXPECT_EQ (c.getCurrentPresetName(), "Baixo");
    EXPECT_EQ (c.getCurrentDescription(), "grave");
    c.loadNeighbourPreset (-1);
    EXPECT_EQ (c.getCurrentPresetName(), "Piano");
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));
    EXPECT_EQ (c.getLayerStatus (0).title, "Lead");
    EXPECT_FALSE (c.isDirty());

    // Program change by list position; out of range or the current one does nothing.
    s.processor.controlQueue.push (ControlQueue::Word{ControlQueue::Word::programChange, 1, 1, 0}.pack());
    c.getMidiLearn().drainControlQueue();
    EXPECT_EQ (c.getCurrentPresetName(), "Cordas");

    ChangeCounter changes (c);
    test::dispatchPending();
    changes.count = 0;
    for (int program : {1, 3, 127})
    {
        s.processor.controlQueue.push (
            ControlQueue::Word{ControlQueue::Word::programChange, static_cast<std::uint8_t> (program), 5, 0}.pack());
        c.getMidiLearn().drainControlQueue();
    }
    test::dispatchPending();
    EXPECT_EQ (c.getCurrentPresetName(), "Cordas");
    EXPECT_EQ (changes.count, 0);

    s.settings.setValue ("midi.programChange", false);
    s.processor.controlQueue.push (ControlQueue::Word{ControlQueue::Word::programChange, 0, 1, 0}.pack());
    c.getMidiLearn().drainControlQueue();
    EXPECT_EQ (c.getCurrentPresetName(), "Cordas");
}

TEST_F (SessionControllerTest, ThePresetFileIsTheSessionsOwnOnlyWhileItIsTheFileItReadOrWrote)
{
    // What happens to the file after the session read or wrote it, and
    // whether the session still takes it for its own.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> change;
        bool stillOwn;
    };
    const auto rewriteInPlace = [] (const juce::File& file, const char* text)
    {
        std::FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "r+");
        ASSERT_NE (f, nullptr);
        std::fputs (text, f);
        std::fclose (f);
    };
    const Case cases[] = {
        {"nothing", [] (const juce::File&) {}, true},
        {"read again by another program", [] (const juce::File& f) { f.loadFileAsString(); }, true},
        {"deleted", [] (const juce::File& f) { f.deleteFile(); }, false},
        // Another preset, which may get the freed inode back.
        {"deleted and another written in its place",
         [] (const juce::File& f)
         {
             const auto text = f.loadFileAsString();
             f.deleteFile();
             f.replaceWithText (text + " ");
         },
         false},
        {"another file renamed over it",
         [] (const juce::File& f)
         {
             const auto other = f.getSiblingFile ("outro");
             other.replaceWithText (f.loadFileAsString());
             other.moveFileTo (f);
         },
         false},
        {"rewritten in place, longer", [&] (const juce::File& f) { f.appendText (" "); }, false},
        {"rewritten in place, same size, another time",
         [&] (const juce::File& f)
         {
             rewriteInPlace (f, "{");
             f.setLastModificationTime (juce::Time (2020, 0, 1, 12, 0));
         },
         false},
        {"only its time changed",
         [] (const juce::File& f) { f.setLastModificationTime (juce::Time (2020, 0, 1, 12, 0)); }, false},
    };

    for (const bool saved : {true, false})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (saved ? "saved, then " : "loaded, then ") + c.what);
            test::TempFolder folder;
            Session s (folder.get());
            auto& session = *s.controller;
            const auto file = s.presets.folder.getChildFile ("Piano.kzrpreset");
            ASSERT_TRUE (session.savePresetAs ("Piano", {}));

            if (!saved)
            {
                ASSERT_TRUE (session.loadPreset (file));
            }

            EXPECT_EQ (session.getOwnPresetFile(), file);
            c.change (file);
            EXPECT_EQ (session.getCurrentPresetFile(), file);
            EXPECT_EQ (session.getOwnPresetFile(), c.stillOwn ? file : juce::File());

            // Saving again makes whatever is there the session's own.
            ASSERT_TRUE (session.savePresetAs ("Piano", {}));
            EXPECT_EQ (session.getOwnPresetFile(), file);
        }
    }
}

TEST_F (SessionControllerTest, AppliedPresetsClampAndEmptyTheirLayers)
{
    Session s (data.get());
    auto& c = *s.controller;

    c.loadIntoLayer (7, FileReference::forFile (fixture), 0, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 7); }));

    Preset preset;
    preset.layerCount = 15;
    c.applyPreset (preset, {});
    EXPECT_EQ (c.getLayerCount(), 10);
    EXPECT_EQ (c.getCurrentPresetName(), "Sem nome");
    EXPECT_EQ (c.capturePreset().name, "Sem nome");
    EXPECT_EQ (c.getLayerStatus (7).state, LayerStatus::empty);
    EXPECT_EQ (s.processor.engine.instruments[7], nullptr);
    EXPECT_FALSE (c.isDirty());

    preset.layerCount = 0;
    c.applyPreset (preset, {});
    EXPECT_EQ (c.getLayerCount(), 1);
}

// A preset an older build wrote with a layer's path that is not UTF-8 (a
// surrogate form): that layer shows the file not found and is never looked
// up, not even where a file whose name reads the same with U+FFFD exists; the
// other layers load; saving the preset again writes that path back as it
// stood.
TEST_F (SessionControllerTest, APresetLayerWhosePathWasNotUtf8IsNotFoundAndSavedBackAsItStood)
{
    const std::string odd = "Teclas \xed\xa0\xbd\xed\xb8\x80.sf2";
    const std::string r = "\xef\xbf\xbd";
    const auto lookalike = sounds.child (juce::String::fromUTF8 (("Teclas " + r + r + r + r + r + r + ".sf2").c_str()));
    writeFixture (lookalike);
    const auto oddPath = test::pathIn (sounds.get(), odd);

    auto root = Preset().toVar();
    root["layers"][0].getDynamicObject()->setProperty (
        "file", juce::JSON::parse (R"({"path": "@path@", "fileName": "@name@"})"));
    root["layers"][1].getDynamicObject()->setProperty (
        "file", juce::JSON::parse ("{\"path\": \"" + fixture.getFullPathName() + "\", \"fileName\": \"fixture.sf2\"}"));
    root.getDynamicObject()->setProperty ("name", "Velho");
    auto text = jsonfile::toText (root).toStdString();
    text.replace (text.find ("@path@"), 6, oddPath);
    text.replace (text.find ("@name@"), 6, odd);

    const auto file = data.child ("Presets/Velho.kzrpreset");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    Session s (data.get());
    auto& c = *s.controller;
    ASSERT_TRUE (c.loadPreset (file));

    const auto& first = c.getLayerStatus (0);
    EXPECT_EQ (first.state, LayerStatus::error);
    EXPECT_TRUE (first.fileNotUtf8);
    EXPECT_EQ (first.detail,
               notFound() + " (" + juce::String::fromUTF8 (("Teclas " + r + r + r + r + r + r + ".sf2").c_str()) + ")");
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 1); }));
    EXPECT_EQ (c.getLayerStatus (0).state, LayerStatus::error) << "the lookalike is never loaded";
    EXPECT_EQ (s.processor.engine.instruments[0], nullptr);

    bool toldEmpty = false;
    c.stepInstrument (0, 1, [&] { toldEmpty = true; });
    EXPECT_TRUE (toldEmpty);

    ASSERT_TRUE (c.savePresetAs ("Velho", {}));
    juce::MemoryBlock saved;
    ASSERT_TRUE (file.loadFileAsData (saved));
    const std::string bytes (static_cast<const char*> (saved.getData()), saved.getSize());
    EXPECT_NE (bytes.find ("\"" + oddPath + "\""), std::string::npos) << bytes;
    EXPECT_NE (bytes.find ("\"" + odd + "\""), std::string::npos) << bytes;
    EXPECT_EQ (bytes.find (r), std::string::npos) << bytes;
}

TEST_F (SessionControllerTest, ARestoredProcessorStateIsAppliedWithoutAPresetFile)
{
    juce::MemoryBlock state;
    {
        Session s (data.get());
        s.controller->loadIntoLayer (2, FileReference::forFile (fixture), 1, {});
        ASSERT_TRUE (test::waitUntil ([&] { return isReady (*s.controller, 2); }));
        ASSERT_TRUE (s.controller->savePresetAs ("Salvo", {}));
        s.processor.getStateInformation (state);
    }

    Session s (data.get());
    auto& c = *s.controller;
    s.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (c.getLayerStatus (2).state, LayerStatus::loading);
    EXPECT_EQ (c.getCurrentPresetFile(), juce::File());
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 2); }));
    EXPECT_EQ (c.getLayerStatus (2).title, "Lead");

    // A gone controller no longer hears restores.
    s.controller.reset();
    EXPECT_FALSE (static_cast<bool> (s.processor.onSessionRestore));
}

TEST_F (SessionControllerTest, QuickPresetChangesEndWithTheLastPresetsInstruments)
{
    Session s (data.get());
    auto& c = *s.controller;
    const auto ref = FileReference::forFile (fixture);

    auto presetWith = [&] (std::initializer_list<std::pair<int, int>> layers)
    {
        Preset preset;
        for (auto [layer, index] : layers)
        {
            preset.layers[static_cast<size_t> (layer)].file = ref;
            preset.layers[static_cast<size_t> (layer)].presetIndex = index;
        }
        return preset;
    };

    const auto first = presetWith ({{0, 0}, {1, 1}, {2, 2}});
    const auto second = presetWith ({{0, 2}, {3, 1}});
    const auto third = presetWith ({{0, 1}});

    // The first preset's loads finish (and are cached) ...
    c.applyPreset (first, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0) && isReady (c, 1) && isReady (c, 2); }));

    // ... then three changes in a row while loads wait, cache hits among them.
    c.applyPreset (second, {});
    c.applyPreset (first, {});
    c.applyPreset (third, {});

    const auto probe = sounds.child ("probe.sf2");
    writeSinglePreset (probe, "Probe");
    c.loadIntoLayer (9, FileReference::forFile (probe), 0, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0) && isReady (c, 9); }));
    test::dispatchPending();

    const auto& engine = s.processor.engine;
    EXPECT_EQ (engine.instruments[0]->name, "Lead");
    for (int layer : {1, 2, 3})
    {
        EXPECT_EQ (c.getLayerStatus (layer).state, LayerStatus::empty) << layer;
        EXPECT_EQ (engine.instruments[static_cast<size_t> (layer)], nullptr) << layer;
    }
}

TEST_F (SessionControllerTest, InstrumentsThatComeBackFromTheCacheKeepOneEntryInTheReleasePool)
{
    Session s (data.get());
    auto& c = *s.controller;
    auto& engine = s.processor.engine;
    s.processor.prepareToPlay (44100.0, blockSize);

    // Two presets that swap two instruments of one file in layer 1; from the
    // third change on, every load is answered by the cache.
    Preset presets[2];
    for (int i : {0, 1})
    {
        presets[i].layers[0].file = FileReference::forFile (fixture);
        presets[i].layers[0].presetIndex = i;
    }

    for (int change = 0; change < 12; ++change)
    {
        c.applyPreset (presets[change % 2], {});
        ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));
        render (s.processor, 2);
        engine.fadeCollector.collect (juce::Time::getMillisecondCounter());
    }

    // Both are still cached, so the pool keeps them, each once.
    EXPECT_EQ (engine.releasePool.size(), 2);
    s.processor.releaseResources();
}

TEST_F (SessionControllerTest, AuditionPlaysItsPhraseOnlyWhileCurrent)
{
    Session s (data.get());
    auto& c = *s.controller;
    const auto ref = FileReference::forFile (fixture);
    int changes = 0;
    c.onAuditionChanged = [&changes] { ++changes; };

    // Not found: error without a file name.
    c.audition (FileReference::forFile (sounds.child ("none.sf2")), 0, "Nada", true);
    EXPECT_EQ (c.getAuditionState().state, SessionController::AuditionState::error);
    EXPECT_EQ (c.getAuditionState().text, notFound());
    takeEvents (s.processor);

    c.audition (ref, 1, "Lead", true);
    EXPECT_EQ (c.getAuditionState().state, SessionController::AuditionState::loading);
    EXPECT_EQ (c.getAuditionState().text, "Carregando Lead...");
    ASSERT_TRUE (
        test::waitUntil ([&] { return c.getAuditionState().state == SessionController::AuditionState::playing; }));
    EXPECT_EQ (c.getAuditionState().text, "Lead");
    ASSERT_NE (s.processor.engine.auditionInstrument, nullptr);

    // Stop, stop, then the arpeggio: all audition-only, note-offs after 1.5 s.
    std::vector<MidiEvent> events;
    ASSERT_TRUE (test::waitUntil (
        [&]
        {
            for (auto e : takeEvents (s.processor))
                events.push_back (e);
            return events.size() >= 10;
        }));

    ASSERT_EQ (events.size(), 10u);
    EXPECT_EQ (events[0].type, MidiEvent::Type::allNotesOff);
    EXPECT_TRUE (events[0].anyChannel);
    EXPECT_FALSE (events[0].auditionOnly);
    const int notes[] = {60, 64, 67, 72, 60, 64, 67, 72};
    for (size_t i = 0; i < 8; ++i)
    {
        const auto& e = events[i + 2];
        EXPECT_EQ (e.type, i < 4 ? MidiEvent::Type::noteOn : MidiEvent::Type::noteOff) << i;
        EXPECT_EQ (e.data1, notes[i]) << i;
        EXPECT_EQ (e.data2, i < 4 ? 96 : 0) << i;
        EXPECT_TRUE (e.auditionOnly && e.anyChannel) << i;
    }

    // The same instrument again replays the phrase without loading.
    const auto instrument = s.processor.engine.auditionInstrument;
    c.audition (ref, 1, "Lead", true);
    EXPECT_EQ (c.getAuditionState().state, SessionController::AuditionState::playing);
    EXPECT_EQ (s.processor.engine.auditionInstrument, instrument);

    // A stop during the phrase silences the rest of it.
    changes = 0;
    c.stopAudition();
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (c.getAuditionState().state, SessionController::AuditionState::idle);
    EXPECT_EQ (c.getAuditionState().text, "");
    EXPECT_EQ (s.processor.engine.auditionInstrument, nullptr);
    takeEvents (s.processor);
    outlastPhrase();
    EXPECT_TRUE (takeEvents (s.processor).empty());

    c.stopAudition();
    EXPECT_EQ (changes, 1);
}

TEST_F (SessionControllerTest, AuditionSoundsTwelveDecibelsBelowALayer)
{
    Session s (data.get());
    auto& c = *s.controller;
    auto& p = s.processor;
    p.prepareToPlay (44100.0, blockSize);

    // The phrase's first note alone: the next starts after 160 ms, and the
    // delayed notes wait for the message loop, which does not run here.
    c.audition (FileReference::forFile (fixture), 1, "Lead", true);
    ASSERT_TRUE (
        test::waitUntil ([&] { return c.getAuditionState().state == SessionController::AuditionState::playing; }));
    const auto audition = render (p, 6);
    EXPECT_GT (p.engine.auditionLayer->level[0].load(), 0.0f);

    c.stopAudition();
    render (p, 400);
    ASSERT_EQ (render (p, 4), 0.0f);

    c.loadIntoLayer (0, FileReference::forFile (fixture), 1, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));
    const auto layer = render (p, 6, noteOn (1, 60, 96));

    ASSERT_GT (audition, 0.0f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (audition / layer), -12.0f, 0.5f);
    outlastPhrase();
}

TEST_F (SessionControllerTest, StoppedOrReplacedAuditionLoadsAreDropped)
{
    Session s (data.get());
    auto& c = *s.controller;
    const auto other = sounds.child ("other.sf2");
    writeSinglePreset (other, "Outro");

    // Stopped while loading: nothing arrives, nothing plays.
    s.processor.prepareToPlay (44100.0, blockSize);
    c.audition (FileReference::forFile (fixture), 0, "Pad", true);
    c.stopAudition();
    const auto probe = sounds.child ("probe.sf2");
    writeSinglePreset (probe, "Probe");
    c.loadIntoLayer (1, FileReference::forFile (probe), 0, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 1); }));
    test::dispatchPending();
    EXPECT_EQ (s.processor.engine.auditionInstrument, nullptr);
    EXPECT_EQ (render (s.processor, 40), 0.0f);

    // A second audition replaces the first.
    c.audition (FileReference::forFile (fixture), 2, "Kit", true);
    c.audition (FileReference::forFile (other), 0, "Outro", true);

    // A layer load queued behind them marks when the loader is through.
    c.loadIntoLayer (0, FileReference::forFile (fixture), 1, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0); }));
    ASSERT_TRUE (
        test::waitUntil ([&] { return c.getAuditionState().state == SessionController::AuditionState::playing; }));
    EXPECT_EQ (c.getAuditionState().text, "Outro");
    EXPECT_EQ (s.processor.engine.auditionInstrument->name, "Outro");

    c.stopAudition();
    c.audition (FileReference::forFile (fixture), 0, "Pad", true);
    c.stopAudition();
    takeEvents (s.processor);
    outlastPhrase();
    EXPECT_EQ (c.getAuditionState().state, SessionController::AuditionState::idle);
    EXPECT_EQ (s.processor.engine.auditionInstrument, nullptr);
    for (const auto& e : takeEvents (s.processor))
        EXPECT_NE (e.type, MidiEvent::Type::noteOn);
}

TEST_F (SessionControllerTest, APhraseReplayedWhileLoadingNeitherStrandsTheLoadNorOverlaps)
{
    Session s (data.get());
    auto& c = *s.controller;

    // The answer is delivered on the message thread, which has not run yet.
    c.audition (FileReference::forFile (fixture), 1, "Lead", true);
    c.playAuditionPhrase();
    ASSERT_EQ (c.getAuditionState().state, SessionController::AuditionState::loading);
    ASSERT_TRUE (
        test::waitUntil ([&] { return c.getAuditionState().state == SessionController::AuditionState::playing; }));
    EXPECT_EQ (c.getAuditionState().text, "Lead");

    // The answer started a phrase (its first note is out); a replay now
    // silences the rest of it, so only the replay's notes follow.
    c.playAuditionPhrase();
    outlastPhrase();
    int noteOns = 0, noteOffs = 0;
    for (const auto& e : takeEvents (s.processor))
    {
        noteOns += e.type == MidiEvent::Type::noteOn ? 1 : 0;
        noteOffs += e.type == MidiEvent::Type::noteOff ? 1 : 0;
    }
    EXPECT_EQ (noteOns, 1 + 4);
    EXPECT_EQ (noteOffs, 4);
    c.stopAudition();
}

class SessionPadsTest : public SessionControllerTest
{
protected:
    void SetUp() override
    {
        SessionControllerTest::SetUp();
        pads = sounds.child ("Pads");
        ASSERT_TRUE (pads.createDirectory());
        for (auto name : {"Pad C.wav", "Pad D.wav"})
            ASSERT_TRUE (test::writeAudioFile (pads.getChildFile (name), 44100.0, 1, 8000, 16,
                                               [] (int, int i) { return 0.3f * std::sin (0.05f * (float) i); }));
    }

    // Takes the waiting hand-over the way the audio thread does.
    static int renderedKey (PlayerProcessor& processor)
    {
        float left[64]{}, right[64]{};
        processor.engine.padPlayer.renderSlice (left, right, 64);
        return processor.engine.padPlayer.currentKey.load();
    }

    juce::File pads;
};

TEST_F (SessionPadsTest, PadKeysSwitchThePadsAndAreRemembered)
{
    {
        Session s (data.get());
        auto& c = *s.controller;
        c.getPadLibrary().setFolder (pads);
        auto* on = s.processor.parameters.pads_on;
        EXPECT_FALSE (on->get());

        c.selectPadKey (2);
        EXPECT_TRUE (on->get());
        EXPECT_EQ (c.getPadKey(), 2);
        ASSERT_TRUE (test::waitUntil ([&] { return renderedKey (s.processor) == 2; }));

        c.selectPadKey (-1);
        EXPECT_FALSE (on->get());
        EXPECT_EQ (c.getPadKey(), 2);
        EXPECT_EQ (renderedKey (s.processor), -1);

        // On by MIDI learn or a screen: the remembered key is requested.
        on->setValueNotifyingHost (1.0f);
        ASSERT_TRUE (test::waitUntil ([&] { return renderedKey (s.processor) == 2; }));

        // Setting the value it has changes nothing.
        ChangeCounter changes (c);
        test::dispatchPending();
        changes.count = 0;
        on->setValueNotifyingHost (1.0f);
        test::dispatchPending();
        EXPECT_EQ (changes.count, 0);

        on->setValueNotifyingHost (0.0f);
        ASSERT_TRUE (test::waitUntil ([&] { return renderedKey (s.processor) == -1; }));
    }

    Session s (data.get());
    EXPECT_EQ (s.controller->getPadKey(), 2);
    EXPECT_EQ (s.controller->getPadLibrary().getFolder(), pads);
}

TEST_F (SessionPadsTest, APadChosenAgainAfterAStopIsFreedOnceAnotherKeyReplacesIt)
{
    Session s (data.get());
    auto& c = *s.controller;
    auto& pool = s.processor.engine.releasePool;
    c.getPadLibrary().setFolder (pads);

    // As on the pads sheet: a key, the stop, the same key again. The pad comes
    // back from the cache, and the switch turned on asks for it once more.
    c.selectPadKey (0);
    ASSERT_TRUE (test::waitUntil ([&] { return renderedKey (s.processor) == 0; }));
    const std::weak_ptr<const PadFile> first = c.getPadLibrary().getCached (0);
    c.selectPadKey (-1);
    EXPECT_EQ (renderedKey (s.processor), -1);
    c.selectPadKey (0);
    test::dispatchPending();
    ASSERT_EQ (renderedKey (s.processor), 0);

    // A pad arrow: once the old pad has faded out and is old enough for the
    // pool, nothing holds it any more.
    c.selectPadKey (2);
    ASSERT_TRUE (test::waitUntil ([&] { return renderedKey (s.processor) == 2; }));
    for (int slice = 0; slice < 3 * 44100 / 64; ++slice)
        renderedKey (s.processor);
    pool.releaseExpired (juce::Time::getMillisecondCounter() + 5000);
    EXPECT_TRUE (first.expired());
    EXPECT_EQ (pool.size(), 0);
}

// A musician's corrections while a pad is still being decoded (its answer held
// back by the test): only the key chosen last, and not stopped since, ever
// sounds. Each answer is let through on its own and the engine renders after
// it, so a pad that started for a moment is heard. Before, a pad whose decode
// ended after a stop started once another key switched the pads on again, a
// key chosen over one being decoded let that one start first, the failure of
// a key no longer chosen switched the pads off under the next one, and the
// switch flicked off and on while a pad sounded left the pads on and silent.
TEST_F (SessionPadsTest, OnlyTheKeyStillChosenStartsWhenItsDecodeEnds)
{
    ASSERT_TRUE (pads.getChildFile ("Pad E.wav").replaceWithText ("RIFF, and nothing of a wave"));

    enum Op
    {
        choose,    // a tone on the sheet or an arrow of the pad strip (key)
        stop,      // PARAR, or a click on the chosen tone
        switchOff, // the pads switch: MIDI learn, the pad strip's button
        flick,     // the switch off and on again at once (a pedal tapped twice)
        newFolder, // the pad folder chosen again
        decoded,   // waits until the thread has answered once more (held)
        answer     // lets the oldest held answer through, then renders
    };
    struct Step
    {
        Op op;
        int key = -1;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<int> heard; // the key sounding after each answer
        int chosen;
        bool on;
    };
    const Case cases[] = {
        {"stopped while decoding", {{choose, 2}, {decoded}, {stop}, {answer}}, {-1}, -1, false},
        {"switched off while decoding", {{choose, 2}, {decoded}, {switchOff}, {answer}}, {-1}, -1, false},
        {"switched off, the answer first", {{choose, 2}, {decoded}, {switchOff}, {answer}}, {-1}, -1, false},
        {"stopped, then another key",
         {{choose, 2}, {decoded}, {stop}, {choose, 0}, {decoded}, {answer}, {answer}},
         {-1, 0},
         0,
         true},
        {"another key chosen while decoding",
         {{choose, 2}, {decoded}, {choose, 0}, {decoded}, {answer}, {answer}},
         {-1, 0},
         0,
         true},
        {"stopped, then the same key again", {{choose, 2}, {decoded}, {stop}, {choose, 2}, {answer}}, {2}, 2, true},
        {"a key that cannot be decoded, replaced while decoding",
         {{choose, 4}, {decoded}, {choose, 0}, {decoded}, {answer}, {answer}},
         {-1, 0},
         0,
         true},
        {"the folder chosen again while decoding", {{choose, 2}, {decoded}, {newFolder}, {answer}}, {-1}, -1, true},
        {"switched off and on again at once while it sounds",
         {{choose, 2}, {decoded}, {answer}, {flick}},
         {2},
         2,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session s (data.get());
        auto& ctl = *s.controller;
        test::HeldAnswers held;
        held.attach (ctl.getPadLibrary());
        ctl.getPadLibrary().setFolder (pads);
        auto* on = s.processor.parameters.pads_on;
        const bool answerFirst = juce::String (c.what).contains ("the answer first");

        int answers = 0;
        std::vector<int> heard;
        for (const auto& step : c.steps)
        {
            switch (step.op)
            {
                case choose:
                    ctl.selectPadKey (step.key);
                    EXPECT_EQ (ctl.getChosenPadKey(), step.key);
                    break;
                case stop:
                    ctl.selectPadKey (-1);
                    EXPECT_EQ (ctl.getChosenPadKey(), -1);
                    break;
                case switchOff:
                    on->setValueNotifyingHost (0.0f);
                    if (!answerFirst) // the switch's own message runs before the answer
                        test::dispatchPending();
                    break;
                case flick:
                    on->setValueNotifyingHost (0.0f);
                    on->setValueNotifyingHost (1.0f);
                    break;
                case newFolder:
                    // Chosen through a dialog: the switch's own message, if
                    // any, has run long before, whether or not the wait for
                    // the decode turned the message loop.
                    ASSERT_TRUE (test::drainMessages());
                    ctl.getPadLibrary().setFolder (pads);
                    break;
                case decoded:
                    ++answers;
                    ASSERT_TRUE (test::waitUntil ([&] { return held.postedCount() >= answers; }));
                    break;
                case answer:
                    ASSERT_TRUE (held.releaseNext());
                    heard.push_back (renderedKey (s.processor));
                    break;
            }
        }
        ASSERT_TRUE (test::drainMessages());
        EXPECT_EQ (heard, c.heard);
        EXPECT_EQ (renderedKey (s.processor), c.heard.back());
        // A pad that sounds was never restarted on its way.
        EXPECT_EQ (s.processor.engine.padPlayer.activeVoices(), c.heard.back() >= 0 ? 1 : 0);
        EXPECT_EQ (ctl.getChosenPadKey(), c.chosen);
        EXPECT_EQ (on->get(), c.on);
        EXPECT_EQ (held.postedCount(), answers) << "a decode nobody waited for";

        // Only the pad that sounds stays decoded.
        for (int key = 0; key < padKeys::count; ++key)
            EXPECT_EQ (ctl.getPadLibrary().getCached (key) != nullptr, key == c.heard.back()) << key;
    }
}

TEST_F (SessionPadsTest, APadThatCannotBeDecodedIsLoggedAndLeavesThePadsAsTheyWere)
{
    ASSERT_TRUE (pads.getChildFile ("Pad E.wav").replaceWithText ("RIFF, and nothing of a wave"));
    Session s (data.get());
    auto& c = *s.controller;
    c.getPadLibrary().setFolder (pads);
    auto* on = s.processor.parameters.pads_on;
    test::LogCapture log;
    const auto linesForTheFile = [&]
    {
        const auto lines = log.lines();
        return (int) std::count (lines.begin(), lines.end(),
                                 juce::String ("KZR pads: Pad E.wav: formato de audio nao reconhecido"));
    };

    // Off and silent before: off and silent after.
    c.selectPadKey (4);
    ASSERT_TRUE (test::waitUntil ([&] { return linesForTheFile() > 0; }));
    EXPECT_FALSE (on->get());
    EXPECT_EQ (renderedKey (s.processor), -1);
    EXPECT_EQ (s.processor.engine.padPlayer.activeVoices(), 0);

    // Any second decode of that click would have answered before this key.
    c.selectPadKey (0);
    ASSERT_TRUE (test::waitUntil ([&] { return renderedKey (s.processor) == 0; }));
    EXPECT_EQ (linesForTheFile(), 1) << "one click, one line";

    // A pad sounding before goes on sounding, and the pads stay on.
    c.selectPadKey (4);
    ASSERT_TRUE (test::waitUntil ([&] { return linesForTheFile() == 2; }));
    ASSERT_TRUE (test::drainMessages());
    EXPECT_TRUE (on->get());
    EXPECT_EQ (renderedKey (s.processor), 0);
    EXPECT_TRUE (s.processor.engine.padPlayer.hasPad());
}

TEST_F (SessionControllerTest, DestructionLeavesNoWorkBehind)
{
    ASSERT_TRUE (realSoundFont.existsAsFile());

    auto s = std::make_unique<Session> (data.get());
    auto& c = *s->controller;

    // A phrase under way, a pads switch waiting on the message queue and
    // loads waiting and running: none of it may touch the dead controller.
    c.audition (FileReference::forFile (fixture), 0, "Pad", true);
    ASSERT_TRUE (
        test::waitUntil ([&] { return c.getAuditionState().state == SessionController::AuditionState::playing; }));
    s->processor.parameters.pads_on->setValueNotifyingHost (1.0f);
    for (int layer = 0; layer < 10; ++layer)
        c.loadIntoLayer (layer, FileReference::forFile (realSoundFont), layer * 10, {});

    // (That the running load stops at its next step instead of finishing is
    // the loader's own test.)
    s->controller.reset();

    outlastPhrase();
    s.reset();
}
// A loaded SoundFont rewritten in place without losing a page ("dd
// conv=notrunc", or a copy of another SoundFont of the same size): no fault
// tells of it, and its mapping would play the new bytes as noise. Beside it a
// SoundFont replaced by a rename, whose old file stays mapped and whole.
TEST_F (SessionControllerTest, AnInstrumentFileRewrittenInPlaceFallsSilentAndOneReplacedByARenameKeepsPlaying)
{
    auto mappedFixture = test::Sf2Fixture::standard();
    mappedFixture.fillerBytes = 5 << 20; // large enough to be mapped, not copied
    const auto rewritten = sounds.child ("rewritten.sf2");
    const auto renamed = sounds.child ("renamed.sf2");

    for (const auto& file : {rewritten, renamed})
    {
        ASSERT_TRUE (mappedFixture.writeTo (file));
        // Written long ago: a change made now shows in the modification time.
        ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    }

    Session s (data.get());
    auto& c = *s.controller;
    auto& p = s.processor;
    p.prepareToPlay (44100.0, blockSize);
    setReal (p.parameters.layers[0].midich, 1.0f);
    setReal (p.parameters.layers[1].midich, 2.0f);

    c.loadIntoLayer (0, FileReference::forFile (rewritten), 0, {});
    c.loadIntoLayer (1, FileReference::forFile (renamed), 0, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0) && isReady (c, 1); }));
    ASSERT_NE (p.engine.instruments[0]->mapping, nullptr) << "the fixture should be loaded mapped";

    // A held, looping note on the first layer sounds before the change.
    ASSERT_GT (render (p, 8, noteOn (1, 60, 90)), 0.01f);

    juce::Random random (5);
    juce::MemoryBlock noise ((size_t) rewritten.getSize());
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    {
        std::unique_ptr<FILE, int (*) (FILE*)> out (std::fopen (rewritten.getFullPathName().toRawUTF8(), "r+b"),
                                                    &std::fclose);
        ASSERT_NE (out, nullptr);
        ASSERT_EQ (std::fwrite (noise.getData(), 1, noise.getSize(), out.get()), noise.getSize());
    }
    const auto replacement = sounds.child ("replacement.sf2");
    ASSERT_TRUE (replacement.replaceWithData (noise.getData(), noise.getSize()));
    ASSERT_EQ (std::rename (replacement.getFullPathName().toRawUTF8(), renamed.getFullPathName().toRawUTF8()), 0);

    // The audio device goes on rendering while the session's own timer finds
    // the change (every half second).
    test::LogCapture log;
    ASSERT_TRUE (test::waitUntil (
        [&]
        {
            render (p, 2);
            return c.getLayerStatus (0).state != LayerStatus::ready;
        }));

    const auto& status = c.getLayerStatus (0);
    EXPECT_EQ (status.state, LayerStatus::error);
    EXPECT_EQ (status.detail, "Arquivo alterado no disco: recarregue o instrumento");
    EXPECT_TRUE (p.engine.instruments[0]->isDamaged());

    // From then on the held note and a new one read zeros: silence, never
    // the noise now in the file (the limiter's look-ahead is let through first).
    render (p, 20);
    EXPECT_LT (render (p, 20), 1.0e-4f);
    EXPECT_LT (render (p, 20, noteOn (1, 64, 100)), 1.0e-4f);

    // The renamed file's layer was checked too, and plays its old samples.
    EXPECT_TRUE (isReady (c, 1));
    EXPECT_FALSE (p.engine.instruments[1]->isDamaged());
    EXPECT_GT (render (p, 8, noteOn (2, 60, 90)), 0.01f);

    const auto lines = log.lines();
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString (" | ");
    EXPECT_TRUE (lines[0].startsWith ("KZR load: layer=1 \"rewritten.sf2\" alterado no disco")) << lines[0];
}

// A loaded SoundFont overwritten in place ("cp new.sf2 loaded.sf2" truncates
// the mapped file). The truncation and the reads that fault run in a child
// process, so that a fault the guard misses ends the child, not the tests.
TEST_F (SessionControllerTest, AnInstrumentFileOverwrittenInPlaceIsReportedOnceAndKept)
{
    const auto mappedFile = sounds.child ("mapped.sf2");
    auto mappedFixture = test::Sf2Fixture::standard();
    mappedFixture.fillerBytes = 5 << 20; // large enough to be mapped, not copied
    ASSERT_TRUE (mappedFixture.writeTo (mappedFile));

    Session s (data.get());
    auto& c = *s.controller;
    auto& engine = s.processor.engine;
    const auto ref = FileReference::forFile (mappedFile);

    c.loadIntoLayer (0, ref, 0, {});
    c.loadIntoLayer (1, ref, 1, {});
    c.loadIntoLayer (2, FileReference::forFile (fixture), 0, {});
    ASSERT_TRUE (test::waitUntil ([&] { return isReady (c, 0) && isReady (c, 1) && isReady (c, 2); }));
    c.audition (ref, 0, "Pad", false);
    ASSERT_TRUE (
        test::waitUntil ([&] { return c.getAuditionState().state == SessionController::AuditionState::playing; }));

    for (const auto& instrument : {engine.instruments[0], engine.instruments[1], engine.auditionInstrument})
        ASSERT_NE (instrument->mapping, nullptr) << "the fixture should be loaded mapped";

    // Nothing damaged: the check changes nothing.
    c.checkInstrumentFiles();
    EXPECT_EQ (c.getLayerStatus (0).state, LayerStatus::ready);

    // A newer load of layer 1 is under way: its old instrument is not reported.
    auto pending = c.getLayerStatus (1);
    pending.state = LayerStatus::loading;
    c.setStatus (1, pending);

    const auto outcome = test::runWithLimits (
        std::int64_t (512) << 20, 30,
        [&]
        {
            if (::truncate (mappedFile.getFullPathName().toRawUTF8(), 0) != 0)
                return 10;

            // What voices would do: read every mapped frame. The lost pages read as zeros.
            for (const auto& instrument : {engine.instruments[0], engine.instruments[1], engine.auditionInstrument})
            {
                std::int64_t sum = 0;
                for (const auto& sample : instrument->samples)
                {
                    const volatile std::int16_t* frames = sample.mapped;
                    for (std::int32_t i = 0; frames != nullptr && i < sample.frames; ++i)
                        sum += std::abs (static_cast<int> (frames[i]));
                }
                if (sum != 0 || !instrument->isDamaged())
                    return 11;
            }

            test::LogCapture log;
            std::vector<int> reported;
            c.onLayerStatus = [&reported] (int layer, const LayerStatus&) { reported.push_back (layer); };
            int auditionReports = 0;
            c.onAuditionChanged = [&auditionReports] { ++auditionReports; };
            const auto before = c.getLayerStatus (0);

            c.checkInstrumentFiles();
            c.checkInstrumentFiles(); // once only

            const auto& status = c.getLayerStatus (0);
            const auto expected = juce::String ("Arquivo alterado no disco: recarregue o instrumento");

            if (reported != std::vector<int>{0} || auditionReports != 1)
                return 12;
            if (status.state != LayerStatus::error || status.detail != expected || status.title != before.title ||
                status.file.path != before.file.path || status.presetIndex != before.presetIndex)
                return 13;
            if (c.getLayerStatus (1).state != LayerStatus::loading || !isReady (c, 2))
                return 14;
            if (c.getAuditionState().state != SessionController::AuditionState::error ||
                c.getAuditionState().text != expected)
                return 15;
            // No automatic reload: the layer keeps its instrument, now silent where pages were lost.
            if (engine.instruments[0] == nullptr || !engine.instruments[0]->isDamaged())
                return 16;

            const auto lines = log.lines();
            if (lines.size() != 2 || !lines[0].startsWith ("KZR load: layer=1 \"mapped.sf2\"") ||
                !lines[1].startsWith ("KZR load: layer=11 \"mapped.sf2\""))
                return 17;

            return 0;
        });

    EXPECT_TRUE (outcome.exited && outcome.code == 0) << outcome.describe();
}
} // namespace kzr
