/*
 * Tests for the settings sheet. Each test builds a SettingsRig, optionally starts a host, and
 * builds the sheet with that host or with nullptr for the host-less page. It drives controls as a
 * user would: synchronous combo-box selections, or a set toggle state followed by a direct onClick
 * call. It then checks the settings the rig stored, the engine's curve and all-notes-off counter,
 * and the laid-out bounds. Broadcasts, rebuilds and the selector's own resize arrive as messages,
 * so those checks first wait with drainMessages or waitUntil. The pure text helpers in
 * settingstext are tested directly, without a sheet.
 */
#include "panels/SettingsComponent.h"
#include "instruments/SystemMemory.h"
#include "panels/SettingsText.h"
#include "SettingsRig.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// Shortens the many label text reads below.
juce::String text (const juce::Label& label)
{
    return label.getText();
}
} // namespace

TEST (SettingsComponent, CurveAndInputChannelGoThroughTheMidiManager)
{
    test::SettingsRig rig;
    rig.startHost();
    // With a started host the sheet builds its MIDI rows and the audio selector over that host.
    SettingsComponent sheet (rig.host.get(), *rig.controller);

    struct CurveCase
    {
        juce::String item;
        int stored;
    };
    // The order makes each step store a different value than the one before, so every assertion
    // sees a real change.
    for (const auto& c : {CurveCase{"Fixa", 3}, CurveCase{"Hard", 2}, CurveCase{"Normal", 0}})
    {
        // Selects by visible text rather than by index. sendNotificationSync makes the change take
        // effect before the checks that follow.
        for (int i = 0; i < sheet.curveBox.getNumItems(); ++i)
            if (sheet.curveBox.getItemText (i) == c.item)
                sheet.curveBox.setSelectedItemIndex (i, juce::sendNotificationSync);

        EXPECT_EQ (static_cast<int> (rig.stored ("midi.velocityCurve")), c.stored) << c.item;
        // The choice must reach both the stored setting and the engine.
        EXPECT_EQ (rig.engine->curve, c.stored) << c.item;
    }

    struct ChannelCase
    {
        juce::String item;
        int stored;
    };
    // Counts all-notes-off calls so far; each channel change below must add exactly one.
    int guards = rig.engine->allNotesOff;
    for (const auto& c :
         {ChannelCase{"Canal 16", 16}, ChannelCase{"Omni (todos os canais)", 0}, ChannelCase{"Canal 3", 3}})
    {
        for (int i = 0; i < sheet.channelBox.getNumItems(); ++i)
            if (sheet.channelBox.getItemText (i) == c.item)
                sheet.channelBox.setSelectedItemIndex (i, juce::sendNotificationSync);

        EXPECT_EQ (static_cast<int> (rig.stored ("midi.inputChannel")), c.stored) << c.item;
        EXPECT_EQ (rig.host->getMidiManager()->getInputChannel(), c.stored);
        // The pre-increment makes every case expect one call more than the case before.
        EXPECT_EQ (rig.engine->allNotesOff, ++guards) << c.item;
    }

    // The manager's broadcast re-selects both boxes, also after a change made elsewhere.
    rig.host->getMidiManager()->setVelocityCurve (VelocityCurve::soft);
    // Waits because the broadcast reaches the sheet asynchronously.
    ASSERT_TRUE (test::waitUntil ([&] { return sheet.curveBox.getSelectedId() == 2; }));
    // The channel box still shows the last case, "Canal 3", whose id is 4.
    EXPECT_EQ (sheet.channelBox.getSelectedId(), 4);
    EXPECT_EQ (rig.engine->allNotesOff, guards); // a curve change is no guard
}

TEST (SettingsComponent, WithoutAHostIsTheKeyboardPage)
{
    test::SettingsRig rig;
    // nullptr selects the host-less page: keyboard header, plugin about text, no device rows and
    // no audio section.
    SettingsComponent sheet (nullptr, *rig.controller);
    int hooks = 0;
    // Counts how often the sheet reports a curve change to its owner.
    sheet.onVelocityCurveChanged = [&] { ++hooks; };

    EXPECT_EQ (text (sheet.midiHeader), "TECLADO");
    EXPECT_TRUE (text (sheet.aboutLabel).startsWith ("Korvala Player  (plugin)  v1.1.0\nKorvala\n"));
    EXPECT_TRUE (text (sheet.aboutLabel).endsWith ("\nFonte Poppins sob SIL Open Font License 1.1."));
    EXPECT_FALSE (sheet.bluetoothButton.isVisible());
    EXPECT_TRUE (sheet.deviceToggles.empty());
    EXPECT_TRUE (sheet.deviceChannelBoxes.empty());
    EXPECT_FALSE (sheet.channelBox.isVisible());
    EXPECT_FALSE (sheet.audioHeader.isVisible());
    EXPECT_EQ (sheet.audioSelector, nullptr);

    // Id 4 must store curve 3 in the processor's event state and in the settings, and fire the
    // hook exactly once.
    sheet.curveBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (rig.processor.engine.events.velocityCurve.load(), 3);
    EXPECT_EQ (static_cast<int> (rig.stored ("midi.velocityCurve")), 3);
    EXPECT_EQ (hooks, 1);

    // The refresh rebuilds no rows and starts no timer.
    sheet.refresh();
    EXPECT_TRUE (sheet.deviceToggles.empty());
    EXPECT_FALSE (sheet.isTimerRunning());
}

TEST (SettingsComponent, WithAHostTheBluetoothButtonFollowsTheToolkit)
{
    test::SettingsRig rig;
    rig.startHost();
    SettingsComponent sheet (rig.host.get(), *rig.controller);
    EXPECT_EQ (text (sheet.midiHeader), "MIDI");
    EXPECT_TRUE (text (sheet.aboutLabel).startsWith ("Korvala Player  v1.1.0\n"));
    // Linux has no pairing dialogue.
    EXPECT_EQ (sheet.bluetoothButton.isVisible(), juce::BluetoothMidiDevicePairingDialogue::isAvailable());
}

TEST (SettingsComponent, SwitchesStoreAndSave)
{
    test::SettingsRig rig;
    SettingsComponent sheet (nullptr, *rig.controller);
    int barHooks = 0;
    sheet.onPresetBarToggled = [&] { ++barHooks; };
    EXPECT_TRUE (sheet.presetBarToggle.getToggleState());
    EXPECT_TRUE (sheet.programChangeToggle.getToggleState());

    // Setting the state silently and then calling onClick runs the click handler against the new
    // state, without JUCE's own click handling.
    sheet.presetBarToggle.setToggleState (false, juce::dontSendNotification);
    sheet.presetBarToggle.onClick();
    sheet.programChangeToggle.setToggleState (false, juce::dontSendNotification);
    sheet.programChangeToggle.onClick();

    EXPECT_FALSE (static_cast<bool> (rig.stored ("ui.presetBar")));
    EXPECT_FALSE (static_cast<bool> (rig.stored ("midi.programChange")));
    EXPECT_FALSE (rig.controller->isProgramChangeEnabled());
    // Only the preset bar switch fires this hook; the program-change switch does not.
    EXPECT_EQ (barHooks, 1);
}

//==============================================================================
TEST (SettingsInputRows, EnableDisableAndChannelRewrite)
{
    test::SettingsRig rig;
    rig.startHost();
    rig.setInputs ({{"id-B", "Keys B"}, {"id-A", "Pads A"}});
    SettingsComponent sheet (rig.host.get(), *rig.controller);

    ASSERT_EQ (sheet.deviceToggles.size(), 2u);
    ASSERT_EQ (sheet.deviceChannelBoxes.size(), 2u);
    EXPECT_EQ (sheet.deviceToggles[0]->getButtonText(), "Keys B");
    EXPECT_TRUE (sheet.deviceToggles[0]->getToggleState());
    // Item 0 keeps the device's own channel, and item n is "Canal n".
    EXPECT_EQ (sheet.deviceChannelBoxes[0]->getItemText (0), "Canal orig.");
    EXPECT_EQ (sheet.deviceChannelBoxes[0]->getItemText (16), "Canal 16");

    // Simulates a user click on a device row's toggle.
    const auto click = [&] (size_t row, bool state)
    {
        sheet.deviceToggles[row]->setToggleState (state, juce::dontSendNotification);
        sheet.deviceToggles[row]->onClick();
    };

    // Unticking: listed once, one guard, saved; the rebuild follows the broadcast.
    int guards = rig.engine->allNotesOff;
    click (0, false);
    EXPECT_EQ (rig.stored ("midi.disabledDevices").toString(), "id-B");
    EXPECT_EQ (rig.engine->allNotesOff, ++guards);
    // Unticking an already unticked device must not list it twice.
    click (0, false);
    EXPECT_EQ (rig.stored ("midi.disabledDevices").toString(), "id-B");
    // The row's toggle is rebuilt from the broadcast, so messages must run before it is read.
    ASSERT_TRUE (test::drainMessages());
    EXPECT_FALSE (sheet.deviceToggles[0]->getToggleState());

    // Ticking sends no guard.
    guards = rig.engine->allNotesOff;
    click (0, true);
    EXPECT_EQ (rig.stored ("midi.disabledDevices").toString(), "");
    EXPECT_EQ (rig.engine->allNotesOff, guards);

    // Channels: one guard per choice, lines sorted by identifier, "Canal orig." removes.
    sheet.deviceChannelBoxes[0]->setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (rig.stored ("midi.deviceChannels").toString(), "id-B\t5");
    // Id 17 stores channel 16 for id-A. Its line comes first although it is row 1.
    sheet.deviceChannelBoxes[1]->setSelectedId (17, juce::sendNotificationSync);
    EXPECT_EQ (rig.stored ("midi.deviceChannels").toString(), "id-A\t16\nid-B\t5");
    sheet.deviceChannelBoxes[0]->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (rig.stored ("midi.deviceChannels").toString(), "id-A\t16");
    sheet.deviceChannelBoxes[1]->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (rig.stored ("midi.deviceChannels").toString(), "");
    // Four channel choices give four guards, whatever each choice was.
    EXPECT_EQ (rig.engine->allNotesOff, guards + 4);

    // A rebuild shows the stored state and fires no action.
    sheet.deviceChannelBoxes[0]->setSelectedId (3, juce::sendNotificationSync);
    guards = rig.engine->allNotesOff;
    ASSERT_TRUE (test::drainMessages());
    // The rebuilt box must show id 3 from storage without firing its change action.
    sheet.rebuildDeviceToggles();
    EXPECT_EQ (sheet.deviceChannelBoxes[0]->getSelectedId(), 3);
    EXPECT_EQ (rig.engine->allNotesOff, guards);
}

TEST (SettingsInputRows, NoInputGivesTheDisabledPlaceholder)
{
    test::SettingsRig rig;
    rig.startHost();
    rig.setInputs ({});
    SettingsComponent sheet (rig.host.get(), *rig.controller);

    ASSERT_EQ (sheet.deviceToggles.size(), 1u);
    EXPECT_TRUE (sheet.deviceChannelBoxes.empty());
    // With no inputs there is a single disabled, unticked placeholder row and no channel box.
    EXPECT_EQ (sheet.deviceToggles[0]->getButtonText(), "(nenhum dispositivo MIDI conectado)");
    EXPECT_FALSE (sheet.deviceToggles[0]->isEnabled());
    EXPECT_FALSE (sheet.deviceToggles[0]->getToggleState());

    sheet.setSize (1000, 700);
    const auto row = sheet.deviceToggles[0]->getBounds();
    // Without a channel box the placeholder is as wide as the MIDI header.
    EXPECT_EQ (row.getWidth(), sheet.midiHeader.getWidth()); // the whole row
}

//==============================================================================
TEST (SettingsLearnList, LinesAndSuffixes)
{
    using Mode = MidiLearn::Mode;
    struct Case
    {
        juce::String id;
        int cc;
        int channel;
        Mode mode;
        juce::String line;
    };
    // Switches get a mode suffix; continuous parameters (volume, rate) get none in either mode.
    // Preset actions word their modes differently: toggle is "a cada toque", follow is "botao que
    // alterna".
    const std::vector<Case> cases{
        {"layer2_solo", 20, 1, Mode::toggle, "Layer 2 - SOLO  -  CC 20 - canal 1  (alterna)"},
        {"layer2_solo", 20, 1, Mode::follow, "Layer 2 - SOLO  -  CC 20 - canal 1  (segue o botao)"},
        {"layer10_enabled", 21, 2, Mode::toggle, "Layer 10 - ON/OFF  -  CC 21 - canal 2  (alterna)"},
        {"layer3_autopan_rate", 1, 16, Mode::follow, "Layer 3 - AUTOPAN_RATE  -  CC 1 - canal 16"},
        {"master_volume", 7, 1, Mode::follow, "Master - VOLUME  -  CC 7 - canal 1"},
        {"pads_volume", 11, 1, Mode::toggle, "PADS - VOLUME  -  CC 11 - canal 1"},
        {"pads_on", 64, 1, Mode::follow, "PADS - TOCAR/PARAR  -  CC 64 - canal 1  (segue o botao)"},
        {"action_preset_next", 80, 1, Mode::toggle,
         juce::String::fromUTF8 ("Preset - PRÓXIMO (seta >)  -  CC 80 - canal 1  (a cada toque)")},
        {"action_preset_prev", 81, 3, Mode::follow,
         "Preset - ANTERIOR (seta <)  -  CC 81 - canal 3  (botao que alterna)"},
    };

    for (const auto& c : cases)
    {
        MidiLearn::Mapping mapping;
        mapping.cc = c.cc;
        mapping.channel = c.channel;
        mapping.mode = c.mode;
        EXPECT_EQ (settingstext::learnLine (c.id, mapping), c.line);
    }
}

TEST (SettingsLearnList, FollowsTheByteOrderOfTheIdsAndClearsOnce)
{
    test::SettingsRig rig (R"([{"param":"pads_on","cc":64,"channel":1,"mode":"toggle"},)"
                           R"({"param":"layer2_pan","cc":10,"channel":1},)"
                           R"({"param":"master_volume","cc":7,"channel":1,"mode":"follow"},)"
                           R"({"param":"layer10_volume","cc":12,"channel":1},)"
                           R"({"param":"action_preset_prev","cc":81,"channel":1,"mode":"toggle"}])");
    auto& learn = rig.controller->getMidiLearn();
    SettingsComponent sheet (nullptr, *rig.controller);
    int changes = 0;
    // Counts changes and refreshes the list, as the owner of the sheet would.
    learn.onChanged = [&]
    {
        ++changes;
        sheet.refreshMidiLearn();
    };

    // Byte order of the ids, not numeric order: "layer10_volume" sorts before "layer2_pan" because
    // '1' is below '2'.
    const juce::StringArray expected{
        "Preset - ANTERIOR (seta <)  -  CC 81 - canal 1  (a cada toque)",
        "Layer 10 - VOLUME  -  CC 12 - canal 1",
        "Layer 2 - PAN  -  CC 10 - canal 1",
        "Master - VOLUME  -  CC 7 - canal 1", // continuous: no suffix in follow mode
        "PADS - TOCAR/PARAR  -  CC 64 - canal 1  (alterna)",
    };
    EXPECT_EQ (text (sheet.learnListLabel), expected.joinIntoString ("\n"));
    EXPECT_TRUE (sheet.clearLearnButton.isVisible());
    // One line per mapping.
    EXPECT_EQ (sheet.learnLineCount, 5);

    sheet.setSize (600, 900);
    EXPECT_EQ (sheet.learnListLabel.getHeight(), 84);

    // Clearing: one change, saved once as "[]", then the hint and no button.
    sheet.clearLearnButton.onClick();
    EXPECT_EQ (changes, 1);
    // The cleared map is saved as an empty JSON array.
    EXPECT_EQ (rig.stored ("midi.ccMap").toString(), "[]");
    EXPECT_TRUE (text (sheet.learnListLabel).startsWith ("Nenhum controle mapeado."));
    EXPECT_TRUE (text (sheet.learnListLabel).endsWith ("e escolha \"Aprender MIDI\"."));
    EXPECT_FALSE (sheet.clearLearnButton.isVisible());
    EXPECT_EQ (sheet.learnLineCount, 1);
    EXPECT_EQ (sheet.learnListLabel.getHeight(), 36);
    // The switch now sits 8 below the list instead of 40.
    EXPECT_EQ (sheet.programChangeToggle.getY(), sheet.learnListLabel.getBottom() + 8);

    // Clearing an empty list does nothing at all.
    rig.settings.getFile().deleteFile();
    sheet.clearLearnButton.onClick();
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (rig.settings.getFile().exists());
}

//==============================================================================
TEST (SettingsLayout, ColumnsFollowTheWidth)
{
    test::SettingsRig rig;
    rig.startHost();
    rig.setInputs ({{"id-1", "Keys"}});
    SettingsComponent sheet (rig.host.get(), *rig.controller);
    // The 8 px scroll bar is why the content is always width minus 8.
    ASSERT_EQ (sheet.viewport.getScrollBarThickness(), 8);

    struct Case
    {
        int width;
        bool twoColumns;
        int midiX, midiWidth;
    };
    // 648 is the narrowest two-column width. At 648 the content is 640 = 380 + 260, and at 996 it
    // is 988 = 593 + 395, so the MIDI column ends at the right edge.
    for (const auto& c :
         {Case{648, true, 380, 260}, Case{647, false, 0, 639}, Case{996, true, 593, 395}, Case{500, false, 0, 492}})
    {
        sheet.setSize (c.width, 700);
        SCOPED_TRACE (c.width);
        EXPECT_EQ (sheet.content.getWidth(), c.width - 8);
        EXPECT_EQ (sheet.midiHeader.getX(), c.midiX);
        EXPECT_EQ (sheet.midiHeader.getWidth(), c.midiWidth);
        // In two columns the MIDI header sits at the top; in one it sits below the audio part.
        EXPECT_EQ (sheet.midiHeader.getY() == 0, c.twoColumns);

        const auto selector = sheet.audioSelector->getBounds();
        EXPECT_EQ (selector.getY(), 60);
        // In two columns the audio header takes the rest less a 16 px gap: 988 - 395 - 16 = 577 at
        // 996.
        EXPECT_EQ (sheet.audioHeader.getWidth(), c.twoColumns ? c.width - 8 - c.midiWidth - 16 : c.width - 8);
        if (!c.twoColumns)
            EXPECT_EQ (sheet.midiHeader.getY(), std::max (selector.getHeight(), 120) + 58);
        else
            EXPECT_LE (selector.getRight() + 16, c.midiX); // the columns never overlap

        // The page ends 8 below its lowest control.
        EXPECT_EQ (sheet.content.getHeight(), sheet.aboutLabel.getBottom() + 8);
    }

    // One more input row moves what lies below it by 32.
    sheet.setSize (996, 700);
    const int exportY = sheet.exportButton.getY();
    const int height = sheet.content.getHeight();
    // The new device list reaches the sheet by broadcast, so the test waits for the second row.
    rig.setInputs ({{"id-1", "Keys"}, {"id-2", "Pads"}});
    ASSERT_TRUE (test::waitUntil ([&] { return sheet.deviceToggles.size() == 2; }));
    EXPECT_EQ (sheet.exportButton.getY(), exportY + 32);
    EXPECT_EQ (sheet.content.getHeight(), height + 32);

    // A row's channel box takes the right 118 px, the toggle the rest less 6.
    const auto toggle = sheet.deviceToggles[1]->getBounds();
    const auto box = sheet.deviceChannelBoxes[1]->getBounds();
    // At width 996 the box's x is 593 + 395 - 118 = 870. It sits 2 below the toggle's top and is
    // 26 high.
    EXPECT_EQ (box, juce::Rectangle<int> (593 + 395 - 118, toggle.getY() + 2, 118, 26));
    EXPECT_EQ (toggle.getWidth(), 395 - 118 - 6);
    // Consecutive rows leave a 2 px gap.
    EXPECT_EQ (toggle.getY(), sheet.deviceToggles[0]->getBottom() + 2);
}

TEST (SettingsLayout, WithoutAHostOneNarrowColumn)
{
    // Builds twelve volume mappings as JSON, enough to make the learn list tall.
    juce::String map = "[";
    for (int i = 1; i <= 10; ++i)
        map << R"({"param":"layer)" << i << R"(_volume","cc":)" << i << R"(,"channel":1},)";
    map << R"({"param":"master_volume","cc":20,"channel":1},{"param":"pads_volume","cc":21,"channel":1}])";
    test::SettingsRig rig (map);
    SettingsComponent sheet (nullptr, *rig.controller);

    for (const int width : {2000, 996, 428, 300})
    {
        sheet.setSize (width, 600);
        // The single column is capped at 420: 2000, 996 and 428 all give 420, while 300 gives 292.
        EXPECT_EQ (sheet.midiHeader.getBounds(), juce::Rectangle<int> (0, 0, std::min (width - 8, 420), 24)) << width;
        EXPECT_TRUE (sheet.audioHeader.getBounds().isEmpty());
    }

    EXPECT_EQ (sheet.learnLineCount, 12);
    EXPECT_EQ (sheet.learnListLabel.getHeight(), 196);
    // The extra 32 is present while mappings exist, as in the 8 against 40 of the previous test.
    EXPECT_EQ (sheet.programChangeToggle.getY(), sheet.learnListLabel.getBottom() + 32 + 8);
}

// The selector resizes itself when another device type is chosen; the page
// lays itself out again so that it cannot run into the MIDI rows.
TEST (SettingsLayout, FollowsTheSelectorsOwnResize)
{
    test::SettingsRig rig;
    rig.startHost();
    SettingsComponent sheet (rig.host.get(), *rig.controller);
    sheet.setSize (600, 900);
    const auto selector = sheet.audioSelector->getBounds();
    const int midiY = sheet.midiHeader.getY();

    // Growing the selector by 100 triggers a re-layout, which fits it back to its old bounds and
    // leaves the MIDI header in place.
    sheet.audioSelector->setSize (selector.getWidth(), selector.getHeight() + 100);
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (sheet.audioSelector->getBounds(), selector); // laid out again, fitted to its rows
    EXPECT_EQ (sheet.midiHeader.getY(), midiY);
    EXPECT_EQ (sheet.midiHeader.getY(), std::max (selector.getHeight(), 120) + 58);
}

//==============================================================================
TEST (SettingsStatus, AudioAndMemoryLines)
{
    struct Case
    {
        juce::String device;
        double rate;
        int buffer;
        double cpu;
        int xruns;
        juce::String expected;
    };
    // 512 / 48000 s = 10.67 ms shows as 10.7. A CPU load of 0.034 shows as 3 % and 1.0 as 100 %.
    for (const auto& c :
         {Case{"Interface USB", 48000.0, 512, 0.034, 0,
               "Interface USB   48000 Hz   512 amostras (10.7 ms)   CPU 3 %   falhas 0"},
          Case{"Built-in", 44100.0, 256, 1.0, 7, "Built-in   44100 Hz   256 amostras (5.8 ms)   CPU 100 %   falhas 7"}})
    {
        AudioDeviceHost::Status status;
        status.running = true;
        status.deviceName = c.device;
        status.sampleRate = c.rate;
        status.bufferSize = c.buffer;
        status.cpuUsage = c.cpu;
        status.xruns = c.xruns;
        EXPECT_EQ (settingstext::audioStatus (status), c.expected);
    }
    // A default status, not running, gives only the stopped line.
    EXPECT_EQ (settingstext::audioStatus ({}), juce::String::fromUTF8 ("Áudio parado"));

    constexpr std::int64_t mib = 1048576;
    struct Memory
    {
        std::int64_t used, physical;
        int ceiling;
    };
    // 16384 MiB of memory allows 8192 per sound, while both 1536 MiB and 0 allow 1024. A use of
    // mib - 1 bytes shows 0 MB because the division truncates.
    for (const auto& m : {Memory{300 * mib, 16384 * mib, 8192}, Memory{0, 1536 * mib, 1024}, Memory{mib - 1, 0, 1024}})
    {
        EXPECT_EQ (settingstext::ceilingMegabytes (m.physical), m.ceiling);
        EXPECT_EQ (settingstext::memoryStatus (m.used, m.physical),
                   juce::String::fromUTF8 ("Timbres na memória: ") + juce::String (m.used / mib) +
                       juce::String::fromUTF8 (" MB   ·   cabem ") + juce::String (m.ceiling) + " MB por timbre");
    }
}

TEST (SettingsStatus, TheMemoryLineUsesTheSystemFigure)
{
    test::SettingsRig rig;
    // Fixes the physical memory figure for the refresh, then sets it back to 0 straight after.
    systemmemory::setPhysicalBytesForTesting (16384LL * 1048576);
    SettingsComponent sheet (nullptr, *rig.controller);
    sheet.refresh();
    systemmemory::setPhysicalBytesForTesting (0);
    EXPECT_EQ (text (sheet.memoryStatusLabel),
               juce::String::fromUTF8 ("Timbres na memória: 0 MB   ·   cabem 8192 MB por timbre"));
}

//==============================================================================
TEST (SettingsHotPlug, ANewOutputListRescansAndRebuildsTheSelector)
{
    test::SettingsRig rig;
    rig.startHost();
    SettingsComponent sheet (rig.host.get(), *rig.controller);
    sheet.refresh();
    // No timer runs, so every tick below is made by hand.
    EXPECT_FALSE (sheet.isTimerRunning()); // a page nobody sees: its ticks are made by hand here
    EXPECT_EQ (sheet.knownOutputNames, juce::StringArray ({"Built-in", "USB Box"}));
    const int changesAtStart = rig.devicesChanged;

    struct Case
    {
        const char* what;
        juce::StringArray outputs;
        bool change;
    };
    // The list is compared in order, so a reordered list counts as a change and repeating it does
    // not.
    const std::vector<Case> cases{
        {"same names", {"Built-in", "USB Box"}, false},
        {"one more", {"Built-in", "USB Box", "Studio"}, true},
        {"new order", {"Studio", "Built-in", "USB Box"}, true},
        {"same again", {"Studio", "Built-in", "USB Box"}, false},
    };

    int changes = changesAtStart;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.world->outputs = c.outputs;
        // A rebuilt selector is a new object without this marker, so losing the marker shows a
        // rebuild.
        sheet.audioSelector->getProperties().set ("before", true);

        for (int tick = 0; tick < 3; ++tick)
            sheet.tick();

        if (c.change)
            ++changes;
        EXPECT_EQ (rig.devicesChanged, changes);
        EXPECT_EQ (!sheet.audioSelector->getProperties().contains ("before"), c.change);
        EXPECT_EQ (sheet.knownOutputNames, c.outputs);
    }
    // Four cases of three ticks make twelve.
    EXPECT_EQ (sheet.tickCount, 12);
}

// A type that lists its devices once per object, as ALSA's: the tick compares
// a fresh object with it, swaps it in on a change and rebuilds the selector.
TEST (SettingsHotPlug, ATypeThatScansOnceIsReplacedByAFreshOne)
{
    test::SettingsRig rig;
    rig.world->scansOnce = true;
    auto& host = rig.startHost ("ALSA");
    int made = 0;
    // Counts every fresh device-type object the host asks for while comparing.
    host.makeFreshType = [&]
    {
        ++made;
        return std::make_unique<test::FakeAudioDeviceType> (rig.world, "ALSA");
    };
    SettingsComponent sheet (&host, *rig.controller);
    sheet.refresh();
    const int changesAtStart = rig.devicesChanged;

    const auto threeTicks = [&]
    {
        sheet.audioSelector->getProperties().set ("before", true);
        for (int tick = 0; tick < 3; ++tick)
            sheet.tick();
    };

    threeTicks();
    // No new output yet, so there is no device change and no rebuild.
    EXPECT_EQ (made, 1);
    EXPECT_EQ (rig.devicesChanged, changesAtStart);
    EXPECT_TRUE (sheet.audioSelector->getProperties().contains ("before"));

    rig.world->outputs.add ("USB Box 2");
    threeTicks();
    EXPECT_EQ (sheet.knownOutputNames, juce::StringArray ({"Built-in", "USB Box", "USB Box 2"}));
    EXPECT_EQ (rig.devicesChanged, changesAtStart + 1);
    EXPECT_FALSE (sheet.audioSelector->getProperties().contains ("before"));
    // The fresh type replaces the old one instead of being added beside it.
    ASSERT_EQ (host.getDeviceManager().getAvailableDeviceTypes().size(), 1);
    EXPECT_EQ (host.getDeviceManager().getCurrentDeviceTypeObject()->getDeviceNames (false), sheet.knownOutputNames);
    EXPECT_TRUE (host.getStatus().running); // the open device kept playing
    EXPECT_EQ (host.getStatus().deviceName, "Built-in");

    // The swapped-in type is the reference from now on.
    threeTicks();
    EXPECT_EQ (rig.devicesChanged, changesAtStart + 1);
    EXPECT_TRUE (sheet.audioSelector->getProperties().contains ("before"));
}
