#include "panels/PadsComponent.h"
#include "controls/KzrLookAndFeel.h"
#include "controls/MouseEvents.h"
#include "controls/Theme.h"
#include "engine/PadKeys.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/OverlayPanel.h"
#include "PanelHelpers.h"
#include "session/AppSettings.h"
#include "session/MidiLearn.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "support/AudioFileWriter.h"
#include "support/HeldAnswers.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kzr;

namespace
{
struct Host : juce::Component, MidiLearnHost
{
    // Starts null. LearnDotsMarkTheMappedVolumeAndSwitch points it at the controller's MidiLearn
    // and makes Host the parent of the sheet.
    MidiLearn* learn = nullptr;
    MidiLearn* getMidiLearn() override { return learn; }
};

// A session on a fresh data folder with a pads sheet whose included pads
// live in a folder of the test's own. `ccMap` is restored by MIDI learn.
struct PadsRig
{
    // The initializers use `folder`, which works only because `folder` is declared before
    // `settings` and `presets`, so it already exists when they are built.
    explicit PadsRig (const juce::String& ccMap = {})
        : settings (folder.child ("settings.json"))
        , presets (folder.child ("Presets"))
    {
        presets.folder.createDirectory();
        // The CC map is written before the controller exists, so it is already in the settings
        // when the controller is built from them. An empty map writes nothing at all.
        if (ccMap.isNotEmpty())
            settings.setValue ("midi.ccMap", ccMap);
        controller = std::make_unique<SessionController> (processor, presets, settings);
        // Every rig starts with no pad folder, so each test sets its own; the "no folder" case
        // relies on this.
        controller->getPadLibrary().setFolder ({});
        // This path is not created here. Tests that want included pads call padFolder("Included",
        // allKeys), which makes the same child; tests that don't leave it missing on disk.
        factory = folder.child ("Included");
    }

    ~PadsRig()
    {
        // The sheet is built from `*controller`, so it has to go first.
        pads.reset();
        controller.reset();
    }

    PadsComponent& open()
    {
        // The lambda captures `this` and returns `factory` each time it is called, so the sheet
        // sees any later assignment to `rig.factory`.
        pads = std::make_unique<PadsComponent> (*controller, files, [this] { return factory; });
        // 1000 px is wide enough for the single 12-column tone grid (see
        // ToneGridFollowsTheWidthAndHeight).
        pads->setSize (1000, 700);
        return *pads;
    }

    // A folder holding a short file for each named key.
    juce::File padFolder (const juce::String& name, const juce::StringArray& keys) const
    {
        // Calling this twice with the same name reuses the directory and overwrites the files in
        // it.
        const auto dir = folder.child (name);
        dir.createDirectory();
        // Each file is 4410 frames at 44100 Hz, so 0.1 s, mono and 16-bit. Its samples ramp from 0
        // up to 0.495 every 100 frames. EXPECT rather than ASSERT lets the caller go on after a
        // failed write.
        for (const auto& key : keys)
            EXPECT_TRUE (test::writeAudioFile (dir.getChildFile (key + ".wav"), 44100.0, 1, 4410, 16,
                                               [] (int, int frame) { return (frame % 100) / 200.0f; }));
        return dir;
    }

    int enabledTones() const
    {
        int n = 0;
        // A tone with no file in the folder is disabled, so this counts the keys the current
        // folder maps; five-key folders give 5.
        for (auto* tone : pads->toneButtons)
            n += tone->isEnabled() ? 1 : 0;
        return n;
    }

    // Renders a few blocks as the audio device would; the key then playing.
    int renderBlocks (int blocks = 8)
    {
        // Every call prepares again at 44100 Hz and 512 samples. The default 8 blocks come to 4096
        // samples, about 93 ms, each with an empty MIDI buffer.
        processor.prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < blocks; ++i)
        {
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }
        // The value is -1 when nothing is playing, which the stop tests check for.
        return processor.engine.padPlayer.currentKey.load();
    }

    // Renders blocks as the audio device would until the engine plays `key`.
    bool renderUntilPlaying (int key)
    {
        processor.prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        // Each poll renders exactly one more block before comparing, so the engine moves on only
        // while the wait lasts. The result is false if waitUntil gives up first.
        return test::waitUntil (
            [&]
            {
                juce::MidiBuffer midi;
                processor.processBlock (buffer, midi);
                return processor.engine.padPlayer.currentKey.load() == key;
            });
    }

    // Members are built top to bottom: the temporary folder first, then the processor the
    // controller plays into, then the settings and presets rooted in the folder.
    test::TempFolder folder{"kzr-pads"};
    PlayerProcessor processor;
    AppSettings settings;
    PresetManager presets;
    std::unique_ptr<SessionController> controller;
    // Records chooser requests (`pendingFolder`, `askedFolderKind`). Its answerFolder hands the
    // chosen file back to whoever asked.
    test::FakeFileAccess files;
    juce::File factory;
    std::unique_ptr<PadsComponent> pads;
};

// The sheet in its frame over the main window's background, in the
// program's look, for pictures.
struct Window : juce::Component
{
    explicit Window (juce::Component& content)
        : frame ("PADS", content)
    {
        // The look is cleared in the destructor because `look` is a member that is destroyed after
        // the destructor body runs, and components must not keep pointing at a deleted
        // LookAndFeel.
        setLookAndFeel (&look);
        addAndMakeVisible (frame);
    }
    ~Window() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }
    void resized() override { frame.setBounds (getLocalBounds()); }

    KzrLookAndFeel look;
    OverlayPanel frame;
};

// In chromatic order these are indices 0, 2, 4, 6 and 9. The refresh test checks exactly those,
// and index 6 (F#) is the one clicked throughout.
const juce::StringArray fiveKeys{"C", "D", "E", "F#", "A"};
// The index in this list is also the index in `toneButtons`, so button 6 shows "Tocando em F#" and
// button 2 shows "Tocando em D".
const juce::StringArray allKeys{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
} // namespace

TEST (PadsComponent, RefreshShowsTheFolderTheMappedKeysAndTheStatus)
{
    struct Case
    {
        const char* what;
        bool factoryExists, useOwnFolder, useFactory;
        juce::String line; // "<path>" stands for the own folder's path
        int enabled;
        bool factoryShown;
        juce::String status;
    };
    const Case cases[] = {
        {"no folder", true, false, false,
         juce::String::fromUTF8 ("Nenhuma pasta escolhida — use arquivos nomeados pelo tom (C.ogg, F#.wav…)"), 0, true,
         ""},
        {"five keys", true, true, false, "<path>   (5 de 12 tons)", 5, true, "Parado"},
        {"the included pads", true, false, true,
         juce::String::fromUTF8 ("Pads do Korvala (incluídos)   (12 de 12 tons)"), 12, false, "Parado"},
        {"no included pads on the machine", false, true, false, "<path>   (5 de 12 tons)", 5, false, "Parado"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh rig per case, so no folder, setting or factory path carries over from the case
        // before.
        PadsRig rig;
        // The own folder is written even in cases that don't select it, because the expected line
        // substitutes its path for "<path>".
        const auto own = rig.padFolder ("mine", fiveKeys);
        // When false, `factory` stays a missing path. The sheet then hides the factory button even
        // while the player's own folder is shown.
        if (c.factoryExists)
            rig.factory = rig.padFolder ("Included", allKeys);
        if (c.useOwnFolder)
            rig.controller->getPadLibrary().setFolder (own);
        if (c.useFactory)
            rig.controller->getPadLibrary().setFolder (rig.factory);

        auto& pads = rig.open();
        EXPECT_EQ (pads.folderLabel.getText(), c.line.replace ("<path>", own.getFullPathName()));
        EXPECT_EQ (rig.enabledTones(), c.enabled);
        // Nothing has been clicked yet, so in every case nothing plays and PARAR is disabled.
        EXPECT_FALSE (pads.stopButton.isEnabled());
        EXPECT_EQ (pads.factoryButton.isVisible(), c.factoryShown);
        EXPECT_EQ (pads.statusLabel.getText(), c.status);
        for (auto* tone : pads.toneButtons)
            EXPECT_FALSE (tone->getToggleState());
        if (c.enabled == 5)
        {
            for (const int k : {0, 2, 4, 6, 9})
                EXPECT_TRUE (pads.toneButtons[k]->isEnabled()) << k;
        }
    }
}

TEST (PadsComponent, FactoryButtonSwitchesToTheIncludedPadsAndHides)
{
    PadsRig rig;
    rig.factory = rig.padFolder ("Included", allKeys);
    rig.controller->getPadLibrary().setFolder (rig.padFolder ("mine", fiveKeys));
    auto& pads = rig.open();
    const auto folderLineX = pads.folderLabel.getX();

    pads.factoryButton.triggerClick();
    // The click's effects go through the message queue, and the checks below hold only after it is
    // drained.
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (rig.controller->getPadLibrary().getFolder(), rig.factory);
    EXPECT_FALSE (pads.factoryButton.isVisible());
    EXPECT_EQ (rig.enabledTones(), 12);
    EXPECT_LT (pads.folderLabel.getX(), folderLineX); // the line takes the button's place
}

TEST (PadsComponent, TonesFollowTheKeyTheEnginePlays)
{
    enum Action
    {
        playingKey,
        otherKey,
        stop
    };
    struct Case
    {
        const char* what;
        Action action;
        bool padsOn;
        int padKey;
    };
    const Case cases[] = {
        {"a click on the playing key stops the pads", playingKey, false, 6},
        {"a click on another key switches to it", otherKey, true, 2},
        {"PARAR stops the pads", stop, false, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PadsRig rig;
        rig.controller->getPadLibrary().setFolder (rig.padFolder ("mine", fiveKeys));
        auto& pads = rig.open();
        // The `pads_on` parameter is the switch that PARAR and tone clicks toggle.
        auto& padsOn = *rig.processor.parameters.pads_on;

        pads.toneButtons[6]->triggerClick();
        ASSERT_TRUE (test::drainMessages());
        EXPECT_TRUE (padsOn.get());
        // The tone is lit only after the engine has rendered key 6, which is why the wait on the
        // toggle state comes after the rendering.
        ASSERT_TRUE (rig.renderUntilPlaying (6));
        ASSERT_TRUE (test::waitUntil ([&] { return pads.toneButtons[6]->getToggleState(); }));
        EXPECT_EQ (pads.statusLabel.getText(), "Tocando em F#");
        EXPECT_TRUE (pads.stopButton.isEnabled());
        for (int k = 0; k < padKeys::count; ++k)
            EXPECT_EQ (pads.toneButtons[k]->getToggleState(), k == 6) << k;

        auto& clicked = c.action == playingKey ? *pads.toneButtons[6]
                        : c.action == otherKey ? *pads.toneButtons[2]
                                               : pads.stopButton;
        clicked.triggerClick();
        ASSERT_TRUE (test::drainMessages());
        EXPECT_EQ (padsOn.get(), c.padsOn);
        // After a stop the controller still reports key 6; only the switch goes off.
        EXPECT_EQ (rig.controller->getPadKey(), c.padKey);

        // -1 is the engine's "nothing playing" key. The tone states, `lastKey`, PARAR and the
        // status line are all expected to follow it.
        const int next = c.padsOn ? c.padKey : -1;
        ASSERT_TRUE (rig.renderUntilPlaying (next));
        ASSERT_TRUE (test::waitUntil ([&] { return pads.lastKey == next; }));
        for (int k = 0; k < padKeys::count; ++k)
            EXPECT_EQ (pads.toneButtons[k]->getToggleState(), k == next) << k;
        EXPECT_EQ (pads.stopButton.isEnabled(), c.padsOn);
        EXPECT_EQ (pads.statusLabel.getText(), c.padsOn ? "Tocando em D" : "Parado");
    }
}

// A tone chosen and corrected at once, while its pad is still being decoded
// (the decode's answer held back): the sheet shows the choice from the click
// on (the tone lit, PARAR usable, the status), and PARAR or a second click on
// that tone stops it, so the pad never starts when its decode ends. Before,
// PARAR stayed disabled until the engine played the pad and the press was
// lost; the second click asked for the pad once more.
TEST (PadsComponent, PararAndASecondClickStopAToneStillBeingRead)
{
    for (const bool byStop : {true, false})
    {
        SCOPED_TRACE (byStop ? "PARAR" : "the tone again");
        PadsRig rig;
        // Holds back the answers the pad library posts when a decode ends. postedCount says how
        // many are waiting, and release delivers them.
        test::HeldAnswers held;
        held.attach (rig.controller->getPadLibrary());
        rig.controller->getPadLibrary().setFolder (rig.padFolder ("mine", fiveKeys));
        auto& pads = rig.open();
        auto& padsOn = *rig.processor.parameters.pads_on;
        auto& tone = *pads.toneButtons[6];

        tone.triggerClick();
        ASSERT_TRUE (test::drainMessages());
        EXPECT_TRUE (padsOn.get());
        // Tone 6 is lit, PARAR is enabled and the status names F#, all before the engine has
        // played anything.
        for (int k = 0; k < padKeys::count; ++k)
            EXPECT_EQ (pads.toneButtons[k]->getToggleState(), k == 6) << k;
        EXPECT_TRUE (pads.stopButton.isEnabled());
        EXPECT_EQ (pads.statusLabel.getText(), "Tocando em F#");
        // The decode has finished but its answer is held, so the engine is still at -1 when the
        // stop comes.
        ASSERT_TRUE (test::waitUntil ([&] { return held.postedCount() == 1; })) << "decoded, its answer held";
        EXPECT_EQ (rig.processor.engine.padPlayer.currentKey.load(), -1);
        if (byStop)
        {
            Window window (pads);
            window.setSize (1000, 700);
            EXPECT_TRUE (test::writeScreenshot (window, "pads-sheet-tone-being-read"));
        }

        (byStop ? static_cast<juce::Button&> (pads.stopButton) : tone).triggerClick();
        ASSERT_TRUE (test::drainMessages());
        EXPECT_FALSE (padsOn.get());
        for (auto* t : pads.toneButtons)
            EXPECT_FALSE (t->getToggleState());
        EXPECT_FALSE (pads.stopButton.isEnabled());
        EXPECT_EQ (pads.statusLabel.getText(), "Parado");

        // The decode ends: the pad never starts.
        held.release();
        ASSERT_TRUE (test::drainMessages());
        EXPECT_EQ (rig.renderBlocks(), -1) << "the pad started after the stop";
        EXPECT_EQ (rig.processor.engine.padPlayer.activeVoices(), 0);
        EXPECT_FALSE (tone.getToggleState());
        if (byStop)
        {
            Window window (pads);
            window.setSize (1000, 700);
            EXPECT_TRUE (test::writeScreenshot (window, "pads-sheet-stopped-while-read"));
        }
    }
}

TEST (PadsComponent, AKeyWhoseFileFailedShowsAsFailedAndCanBeTriedAgain)
{
    PadsRig rig;
    const auto folder = rig.padFolder ("mine", fiveKeys);
    const auto damaged = folder.getChildFile ("D.wav");
    // The text starts with "RIFF" but is not valid WAV data, so reading D.wav fails while the file
    // still exists and D stays enabled.
    ASSERT_TRUE (damaged.replaceWithText ("RIFF but not really a wave file"));
    auto& library = rig.controller->getPadLibrary();
    library.setFolder (folder);
    auto& pads = rig.open();
    auto& d = *pads.toneButtons[2];
    EXPECT_EQ (d.findColour (juce::TextButton::textColourOffId), theme::textSecondary);

    // Chosen in the sheet, it fails; the sheet shows it without being asked.
    d.triggerClick();
    // The failure reaches the sheet asynchronously; the tooltip appears without anything further
    // being done on the sheet.
    ASSERT_TRUE (test::waitUntil ([&] { return d.getTooltip().isNotEmpty(); }));
    EXPECT_EQ (d.getTooltip(), "Nao foi possivel ler D.wav");
    EXPECT_EQ (d.findColour (juce::TextButton::textColourOffId), theme::accentOrange);
    EXPECT_TRUE (d.isEnabled());
    // Only the failed key is marked; C keeps an empty tooltip and the normal colour.
    EXPECT_EQ (pads.toneButtons[0]->getTooltip(), "");
    EXPECT_EQ (pads.toneButtons[0]->findColour (juce::TextButton::textColourOffId), theme::textSecondary);
    EXPECT_TRUE (test::writeScreenshot (pads, "pads-sheet-failed-key"));

    // Mended on the disk, the next choice in the sheet plays it and clears the mark.
    ASSERT_TRUE (
        test::writeAudioFile (damaged, 44100.0, 1, 4410, 16, [] (int, int frame) { return (frame % 100) / 200.0f; }));
    d.triggerClick();
    // A non-null cache entry for key 2 shows that the mended file was decoded this time, not the
    // earlier failure reused.
    ASSERT_TRUE (test::waitUntil ([&] { return library.getCached (2) != nullptr; }));
    ASSERT_TRUE (test::waitUntil ([&] { return d.getTooltip().isEmpty(); }));
    EXPECT_EQ (d.findColour (juce::TextButton::textColourOffId), theme::textSecondary);
}

TEST (PadsComponent, FolderChooserAnswers)
{
    struct Case
    {
        const char* what;
        juce::String answer; // "<dir>", "<file>" or empty
        bool changes;
    };
    const Case cases[] = {
        {"cancel", "", false},
        {"a file instead of a folder", "<file>", false},
        {"a missing folder", "<missing>", false},
        {"a folder", "<dir>", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PadsRig rig;
        const auto before = rig.padFolder ("before", {"C"});
        const auto chosen = rig.padFolder ("chosen", fiveKeys);
        rig.controller->getPadLibrary().setFolder (before);
        auto& pads = rig.open();
        const auto lineBefore = pads.folderLabel.getText();

        pads.chooseFolderButton.triggerClick();
        ASSERT_TRUE (test::drainMessages());
        // The click only opens the chooser. Nothing changes until answerFolder delivers an answer.
        ASSERT_TRUE (rig.files.pendingFolder != nullptr);
        // The chooser asks for the pad folder, not for a folder to import.
        EXPECT_EQ (rig.files.askedFolderKind, FileAccess::FolderKind::pads);
        // A default-constructed juce::File stands for a cancelled chooser.
        juce::File answer;
        if (c.answer == "<dir>")
            answer = chosen;
        else if (c.answer == "<file>")
            answer = chosen.getChildFile ("C.wav");
        else if (c.answer == "<missing>")
            answer = rig.folder.child ("gone");
        rig.files.answerFolder (answer);

        EXPECT_EQ (rig.controller->getPadLibrary().getFolder(), c.changes ? chosen : before);
        EXPECT_EQ (pads.folderLabel.getText(), c.changes ? chosen.getFullPathName() + "   (5 de 12 tons)" : lineBefore);
        // The "before" folder holds only C, so an answer the sheet rejects leaves exactly one tone
        // enabled.
        EXPECT_EQ (rig.enabledTones(), c.changes ? 5 : 1);
    }
}

TEST (PadsComponent, ChooserAnswerAfterTheSheetIsGoneIsIgnored)
{
    PadsRig rig;
    const auto before = rig.padFolder ("before", {"C"});
    rig.controller->getPadLibrary().setFolder (before);
    rig.open().chooseFolderButton.triggerClick();
    ASSERT_TRUE (test::drainMessages());
    // The sheet is destroyed while its chooser request is still pending, and the late answer must
    // not change the folder.
    rig.pads.reset();

    rig.files.answerFolder (rig.padFolder ("chosen", fiveKeys));
    EXPECT_EQ (rig.controller->getPadLibrary().getFolder(), before);
}

TEST (PadsComponent, OnlyADragOfTheVolumeIsRemembered)
{
    PadsRig rig;
    auto& pads = rig.open();
    auto& volume = *rig.processor.parameters.pads_volume;
    auto& slider = pads.volumeSlider;
    // The later positions assume this range, from -40 to +6 dB.
    ASSERT_EQ (slider.getMinimum(), -40.0);
    ASSERT_EQ (slider.getMaximum(), 6.0);

    // Typed into the text box: the parameter follows, the setting stays.
    auto* textBox = [&]() -> juce::Label*
    {
        // The editable value box is the slider's child Label; the first Label found among its
        // children is used.
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }();
    ASSERT_NE (textBox, nullptr);
    EXPECT_TRUE (textBox->isEditable());
    // Read before any change. Neither typing nor the right click may alter it; only the drag at
    // the end does.
    const auto stored = rig.settings.getValue ("pads.volume");
    // Synchronous notification, so the parameter has already followed by the next line.
    textBox->setText ("-20", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (volume.get(), -20.0f);
    EXPECT_EQ (rig.settings.getValue ("pads.volume"), stored);

    // A right click on the track opens the learn menu and moves nothing.
    {
        const auto x = (float) slider.getPositionOfValue (0.0);
        test::MouseDriver mouse (slider, pads.volumePointer);
        // A right button press at the 0 dB point. If it were taken as a drag it would move the
        // value away from -20.
        mouse.down ({x, slider.getHeight() / 2.0f}, test::rightButton);
        mouse.up ({x, slider.getHeight() / 2.0f});
        EXPECT_FLOAT_EQ (volume.get(), -20.0f);
        EXPECT_EQ (rig.settings.getValue ("pads.volume"), stored);
    }

    // A drag along the track that ends at -12 dB.
    slider.setValue (-12.0, juce::dontSendNotification);
    const auto target = (float) slider.getPositionOfValue (-12.0);
    // Put back at -20 without notification, so the drag starts from the typed value and neither
    // the parameter nor the setting changes before it.
    slider.setValue (-20.0, juce::dontSendNotification);
    const auto y = slider.getHeight() / 2.0f;
    const auto start = (float) slider.getPositionOfValue (-20.0);
    test::MouseDriver mouse (slider, pads.volumePointer);
    mouse.down ({start, y}, test::leftButton);
    mouse.drag ({target, y}, test::leftButton);
    mouse.up ({target, y});
    // A drag lands on a whole pixel, so it only gets within 0.15 dB of -12. The exact value
    // reached is what the parameter and the setting must then hold.
    EXPECT_NEAR (slider.getValue(), -12.0, 0.15);
    const auto dragged = (float) slider.getValue();
    EXPECT_FLOAT_EQ (volume.get(), dragged);
    EXPECT_DOUBLE_EQ ((double) rig.settings.getValue ("pads.volume", 0.0), (double) dragged);
}

TEST (PadsComponent, ToneGridFollowsTheWidthAndHeight)
{
    struct Case
    {
        int width, height;
        int columns, rows, height0;
    };
    // Heights left for the grid: the bands above take 80 px with the margins
    // and 90 px stay for the rows under it.
    const Case cases[] = {
        {647, 700, 6, 2, 84},   {648, 700, 12, 1, 84},  {1000, 219, 12, 1, 44}, {1000, 220, 12, 1, 44},
        {1000, 221, 12, 1, 45}, {1000, 259, 12, 1, 83}, {1000, 260, 12, 1, 84}, {647, 269, 6, 2, 44},
        {647, 273, 6, 2, 45},   {647, 349, 6, 2, 83},   {647, 350, 6, 2, 84},
    };
    PadsRig rig;
    auto& pads = rig.open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        pads.setSize (c.width, c.height);
        const auto first = pads.toneButtons[0]->getBounds();
        const auto last = pads.toneButtons[11]->getBounds();
        // Tone width: 4 px margins on each side and 6 px gaps between columns. For 1000 wide and
        // 12 columns, (1000 - 8 + 6 - 72) / 12 = 926 / 12 = 77.
        const int bw = (c.width - 8 + 6 - 6 * c.columns) / c.columns;
        // The grid starts at y 76. The table's row heights fit (height - 176 - 6·(rows - 1)) /
        // rows, kept between 44 and 84; e.g. 221 high with one row gives 45, and 273 with two rows
        // gives 91 / 2 = 45.
        EXPECT_EQ (first, juce::Rectangle<int> (4, 4 + 22 + 6 + 30 + 14, bw, c.height0));
        EXPECT_EQ (last.getX(), 4 + (c.columns - 1) * (bw + 6));
        EXPECT_EQ (last.getY(), first.getY() + (c.rows - 1) * (c.height0 + 6));
        // PARAR sits 8 px below the last row of tones.
        EXPECT_EQ (pads.stopButton.getY(), first.getY() + (c.height0 + 6) * c.rows + 8);
        // The slider gets what is left of the width after 198 px, capped at 320; both 1000 and 647
        // wide reach the cap.
        EXPECT_EQ (pads.volumeSlider.getWidth(), std::min (c.width - 8 - 110 - 16 - 64, 320));
    }
}

TEST (PadsComponent, LearnDotsMarkTheMappedVolumeAndSwitch)
{
    struct Case
    {
        const char* what;
        juce::String ccMap;
        bool volumeDot, stopDot;
    };
    const Case cases[] = {
        {"volume mapped", R"([{"param":"pads_volume","cc":7,"channel":1,"mode":"toggle"}])", true, false},
        {"switch mapped", R"([{"param":"pads_on","cc":64,"channel":1,"mode":"toggle"}])", false, true},
        {"nothing mapped", "", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The "nothing mapped" case passes an empty string, so no map is written into the
        // settings.
        PadsRig rig (c.ccMap);
        Host host;
        host.learn = &rig.controller->getMidiLearn();
        host.setSize (1000, 700);
        host.addAndMakeVisible (rig.open());

        // The dots are only visible in the painted result, so the whole host, children included,
        // is rendered at scale 1.
        const auto image = host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f);
        const auto dotAt = [&] (juce::Component& control)
        { return image.getPixelAt (control.getX() + 4, control.getY() + 4) == theme::accentBlue; };
        EXPECT_EQ (dotAt (rig.pads->volumeSlider), c.volumeDot);
        EXPECT_EQ (dotAt (rig.pads->stopButton), c.stopDot);
    }
}

// The sheet in its frame with five keys of the player's own folder and F#
// playing.
TEST (PadsComponent, WritesPicturesWhenAsked)
{
    // A fresh rig for each size, so each picture starts from the sheet just opened with F# chosen.
    for (const auto& [w, h] : {std::pair (1000, 700), std::pair (700, 1000)})
    {
        PadsRig rig;
        rig.factory = rig.padFolder ("Included", allKeys);
        rig.controller->getPadLibrary().setFolder (rig.padFolder ("Meus pads", fiveKeys));
        auto& pads = rig.open();
        pads.toneButtons[6]->triggerClick();
        ASSERT_TRUE (rig.renderUntilPlaying (6));
        ASSERT_TRUE (test::waitUntil ([&] { return pads.toneButtons[6]->getToggleState(); }));
        {
            Window window (pads);
            window.setSize (w, h);
            EXPECT_TRUE (test::writeScreenshot (window, "pads-sheet-" + juce::String (w) + "x" + juce::String (h)));
        }
    }
}
