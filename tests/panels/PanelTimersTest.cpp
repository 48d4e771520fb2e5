#include "main_screen/OverlayPanel.h"
#include "panels/DevicesComponent.h"
#include "panels/SettingsComponent.h"
#include "SettingsRig.h"
#include "shell/WindowState.h"
#include "support/Display.h"
#include "support/WaitUntil.h"
#include "support/XWindowManager.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// The settings and devices pages, each in its sheet frame, in a window of
// their own on the display; both sheets closed.
struct Pages
{
    Pages()
    {
        rig.setInputs ({{"id-a", "A"}});
        window.setSize (1000, 700);
        for (auto* sheet : {&devicesSheet, &settingsSheet})
        {
            sheet->setVisible (false);
            window.addChildComponent (*sheet);
            sheet->setBounds (window.getLocalBounds());
        }
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~Pages() { window.removeFromDesktop(); }

    test::SettingsRig rig;
    AudioDeviceHost& host = rig.startHost();
    DevicesComponent devices{host};
    SettingsComponent settings{&host, *rig.controller};
    OverlayPanel devicesSheet{"DISPOSITIVOS", devices};
    OverlayPanel settingsSheet{"CONFIG", settings};
    juce::Component window;
};
} // namespace

// The settings and devices pages tick only while their sheet can be seen:
// a closed sheet, or a window off the screen, stops the timer at once (the
// settings page's ticks rescan the devices, which must not happen behind a
// closed sheet). The devices page refreshes as its sheet opens; the settings
// page is refreshed by the main screen just before it shows, and its timer
// starts as it shows.
TEST (PanelTimersOnDisplay, EachPageTicksOnlyWhileItsSheetCanBeSeen)
{
    KZR_NEEDS_DISPLAY();

    Pages pages;
    auto& [rig, host, devices, settings, devicesSheet, settingsSheet, window] = pages;
    ASSERT_NE (window.getPeer(), nullptr);

    // Both sheets closed: nothing refreshed, nothing ticks.
    EXPECT_TRUE (devices.tiles[2].status.isEmpty());
    EXPECT_FALSE (devices.isTimerRunning());
    EXPECT_FALSE (settings.isTimerRunning());

    devicesSheet.setVisible (true);
    EXPECT_EQ (devices.tiles[2].status, "A");
    EXPECT_TRUE (devices.isTimerRunning());

    rig.setInputs ({{"id-a", "A"}, {"id-b", "B"}});
    devicesSheet.setVisible (false);
    EXPECT_FALSE (devices.isTimerRunning());
    EXPECT_EQ (devices.tiles[2].status, "A");
    devicesSheet.setVisible (true); // opened again: refreshed at once
    EXPECT_EQ (devices.tiles[2].status, "A, B");
    EXPECT_TRUE (devices.isTimerRunning());
    devicesSheet.setVisible (false);

    settings.refresh();
    EXPECT_FALSE (settings.isTimerRunning());
    settingsSheet.setVisible (true);
    EXPECT_TRUE (settings.isTimerRunning());
    settingsSheet.setVisible (false);
    EXPECT_FALSE (settings.isTimerRunning());

    // A window taken off the screen stops the timer of the sheet open in it.
    struct Case
    {
        const char* name;
        OverlayPanel& sheet;
        std::function<bool()> running;
    };
    const Case cases[]{
        {"devices", devicesSheet, [&] { return devices.isTimerRunning(); }},
        {"settings", settingsSheet, [&] { return settings.isTimerRunning(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.sheet.setVisible (true);
        EXPECT_TRUE (c.running());
        window.setVisible (false);
        EXPECT_FALSE (c.running());
        window.setVisible (true);
        EXPECT_TRUE (c.running());
        c.sheet.setVisible (false);
        EXPECT_FALSE (c.running());
    }
}

// A window manager minimises the window with both sheets open. The toolkit
// tells no component on X11 (it ignores the unmap and the WM_STATE change,
// and here, where no window manager ran before it started, it never reads
// WM_STATE at all), so the timers go on; their ticks then do nothing: no status line, no scan
// of the outputs and no rescan, no tiles refreshed. Once the window is back
// the ticks work again.
TEST (PanelTimersOnDisplay, TicksDoNothingWhileTheWindowIsMinimised)
{
    KZR_NEEDS_DISPLAY();

    Pages pages;
    auto& [rig, host, devices, settings, devicesSheet, settingsSheet, window] = pages;
    ASSERT_NE (window.getPeer(), nullptr);
    const auto windowId = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    settings.refresh();
    settingsSheet.setVisible (true);
    devicesSheet.setVisible (true);
    ASSERT_TRUE (settings.isTimerRunning() && devices.isTimerRunning());

    ASSERT_TRUE (test::setMinimised (windowId, true));
    ASSERT_FALSE (windowstate::canBeSeen (settings));

    // What a tick would show or find now.
    rig.world->outputs.add ("Studio");
    rig.setInputs ({{"id-a", "A"}, {"id-b", "B"}});
    for (auto* line : {&settings.audioStatusLabel, &settings.memoryStatusLabel})
        line->setText ({}, juce::dontSendNotification);
    const int ticks = settings.tickCount;
    const int rescans = rig.devicesChanged;

    for (int second = 0; second < 3; ++second)
    {
        settings.timerCallback();
        devices.timerCallback();
    }
    EXPECT_EQ (settings.tickCount, ticks);
    EXPECT_TRUE (settings.audioStatusLabel.getText().isEmpty());
    EXPECT_TRUE (settings.memoryStatusLabel.getText().isEmpty());
    EXPECT_EQ (settings.knownOutputNames, juce::StringArray ({"Built-in", "USB Box"}));
    EXPECT_EQ (rig.devicesChanged, rescans);
    EXPECT_EQ (devices.tiles[2].status, "A");

    ASSERT_TRUE (test::setMinimised (windowId, false));
    ASSERT_TRUE (windowstate::canBeSeen (settings));
    for (int second = 0; second < 3; ++second)
    {
        settings.timerCallback();
        devices.timerCallback();
    }
    EXPECT_EQ (settings.tickCount, ticks + 3);
    EXPECT_FALSE (settings.audioStatusLabel.getText().isEmpty());
    EXPECT_FALSE (settings.memoryStatusLabel.getText().isEmpty());
    EXPECT_EQ (settings.knownOutputNames, juce::StringArray ({"Built-in", "USB Box", "Studio"}));
    EXPECT_EQ (rig.devicesChanged, rescans + 1);
    EXPECT_EQ (devices.tiles[2].status, "A, B");
}
