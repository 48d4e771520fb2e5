#include "main_screen/OverlayPanel.h"
#include "panels/DevicesComponent.h"
#include "panels/SettingsComponent.h"
#include "SettingsRig.h"
#include "support/Display.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace kzr;

// The settings and devices pages tick only while their sheet can be seen:
// a closed sheet, or a window off the screen, stops the timer at once (the
// settings page's ticks rescan the devices, which must not happen behind a
// closed sheet). The devices page refreshes as its sheet opens; the settings
// page is refreshed by the main screen just before it shows, and its timer
// starts as it shows.
TEST (PanelTimersOnDisplay, EachPageTicksOnlyWhileItsSheetCanBeSeen)
{
    KZR_NEEDS_DISPLAY();

    test::SettingsRig rig;
    auto& host = rig.startHost();
    rig.setInputs ({{"id-a", "A"}});
    DevicesComponent devices (host);
    SettingsComponent settings (&host, *rig.controller);
    OverlayPanel devicesSheet ("DISPOSITIVOS", devices);
    OverlayPanel settingsSheet ("CONFIG", settings);

    juce::Component window;
    window.setSize (1000, 700);
    for (auto* sheet : {&devicesSheet, &settingsSheet})
    {
        sheet->setVisible (false);
        window.addChildComponent (*sheet);
        sheet->setBounds (window.getLocalBounds());
    }
    window.addToDesktop (0);
    window.setVisible (true);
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

    window.removeFromDesktop();
}
