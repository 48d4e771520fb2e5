#include "main_screen/MainComponent.h"
#include "panels/DevicesComponent.h"
#include "panels/SettingsComponent.h"
#include "panels/SettingsRig.h"
#include "session/LibraryManager.h"
#include "shell/DesktopFileAccess.h"
#include "support/Display.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kzr;

namespace
{
// The main screen in a window of its own, on a device host of the fake type
// whose recovery checks are made by hand; clicks and keys go through the
// window's peer, as the system delivers them.
struct Screen
{
    Screen()
        : library (rig.folder.child ("library.json"))
        , host (rig.startHost ("Fake", AudioDeviceHost::RecoveryChecks::byHand))
        , main (*rig.controller, &host, library, fileAccess)
    {
        window.setSize (1400, 900);
        window.addAndMakeVisible (main);
        main.setBounds (window.getLocalBounds());
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~Screen() { window.removeFromDesktop(); }

    void click (juce::Component& target)
    {
        auto& peer = *window.getPeer();
        const auto at = window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        for (const auto& mods : {juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
        {
            juce::ModifierKeys::currentModifiers = mods;
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
        }
        test::drainMessages();
    }

    void escape()
    {
        window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        test::drainMessages();
    }

    bool anyPageTicks() const { return main.settings.isTimerRunning() || main.devices->isTimerRunning(); }

    test::SettingsRig rig;
    LibraryManager library;
    DesktopFileAccess fileAccess;
    AudioDeviceHost& host;
    MainComponent main;
    juce::Component window;
};
} // namespace

// The settings and devices pages tick while their sheet is open and never
// after it closed, however it was opened and closed.
TEST (SheetTimersOnDisplay, NoPageTicksWhileItsSheetIsClosed)
{
    KZR_NEEDS_DISPLAY();

    Screen s;
    ASSERT_NE (s.window.getPeer(), nullptr);
    ASSERT_NE (s.main.devices, nullptr);
    EXPECT_FALSE (s.anyPageTicks());

    struct Case
    {
        const char* name;
        std::function<void()> open;
        std::function<bool()> ticks; // the open page's timer
        std::function<void()> close;
    };
    const Case cases[]{
        {"settings by the gear, closed by Escape", [&] { s.click (s.main.actionBar.settingsButton); },
         [&] { return s.main.settings.isTimerRunning(); }, [&] { s.escape(); }},
        {"devices, closed by OK", [&] { s.click (s.main.actionBar.devicesButton); },
         [&] { return s.main.devices->isTimerRunning(); }, [&] { s.click (s.main.devices->okButton); }},
        {"settings from the devices sheet, closed by the close button",
         [&]
         {
             s.click (s.main.actionBar.devicesButton);
             s.click (s.main.devices->settingsButton);
         },
         [&] { return s.main.settings.isTimerRunning() && !s.main.devices->isTimerRunning(); },
         [&] { s.click (s.main.settingsSheet.closeButton); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.open();
        EXPECT_TRUE (c.ticks());
        c.close();
        for (auto* sheet : s.main.sheets)
            EXPECT_FALSE (sheet->isVisible()) << sheet->getTitle();
        EXPECT_FALSE (s.anyPageTicks());
    }
}

// The settings sheet was opened and closed; then the device's server dies,
// the output list changes while it is gone (time passes: every timer that
// runs ticks once a second, the recovery checks every second second) and the
// server comes back. The stored choice stays byte for byte, the device plays
// again within two recovery periods and one line says so.
TEST (SheetTimersOnDisplay, AfterTheSettingsSheetClosedALostDeviceComesBack)
{
    KZR_NEEDS_DISPLAY();

    Screen s;
    auto& manager = s.host.getDeviceManager();
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "USB Box"; // the user's choice
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    test::drainMessages();
    const auto stored = s.rig.stored ("audioDeviceState").toString();
    ASSERT_TRUE (stored.contains ("USB Box"));

    s.click (s.main.actionBar.settingsButton);
    ASSERT_TRUE (s.main.settingsSheet.isVisible());
    s.escape();
    ASSERT_FALSE (s.main.settingsSheet.isVisible());

    test::LogCapture log;
    int seconds = 0;
    const auto aSecondPasses = [&]
    {
        ++seconds;
        if (s.main.settings.isTimerRunning())
            s.main.settings.timerCallback();
        if (s.main.devices->isTimerRunning())
            s.main.devices->refresh();
        if (seconds % 2 == 0)
            s.host.checkDeviceNow();
        test::drainMessages();
    };

    s.rig.world->serverDies ("USB Box");
    test::drainMessages();

    for (int i = 0; i < 12; ++i)
    {
        if (i % 3 == 0)
            s.rig.world->outputs.add ("Other " + juce::String (i));
        aSecondPasses();
    }

    const auto playing = [&]
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr && device->isPlaying() && device->getName() == "USB Box";
    };
    EXPECT_FALSE (playing());

    s.rig.world->serverReturns ("USB Box");
    for (int i = 0; i < 4 && !playing(); ++i)
        aSecondPasses();

    EXPECT_TRUE (playing());
    EXPECT_EQ (s.rig.stored ("audioDeviceState").toString(), stored);
    int lines = 0;
    for (const auto& line : log.lines())
        if (line.contains ("KZR audio: dispositivo recuperado device=USB Box"))
            ++lines;
    EXPECT_EQ (lines, 1) << log.lines().joinIntoString ("\n");
}
