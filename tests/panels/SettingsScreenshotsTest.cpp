// Pictures of the settings and devices sheets as the main window shows them,
// for a person to look at: written only when KZR_SCREENSHOT_DIR names a folder.
#include "controls/Theme.h"
#include "panels/DevicesComponent.h"
#include "panels/SettingsComponent.h"
#include "SettingsRig.h"
#include "support/Screenshot.h"
#include "support/SheetWindow.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
using Window = test::SheetWindow;

const char* const someMappings = R"([{"param":"layer1_volume","cc":7,"channel":1},)"
                                 R"({"param":"layer2_solo","cc":20,"channel":1,"mode":"toggle"},)"
                                 R"({"param":"action_preset_next","cc":80,"channel":1,"mode":"follow"}])";

juce::String sizeName (int w, int h)
{
    return juce::String (w) + "x" + juce::String (h);
}
} // namespace

TEST (SettingsScreenshots, SettingsSheetWideCompactAndWithoutHost)
{
    struct Case
    {
        int w, h;
        bool withHost;
    };
    for (const auto& c : {Case{1000, 700, true}, Case{600, 900, true}, Case{1000, 700, false}, Case{600, 900, false}})
    {
        test::SettingsRig rig (someMappings);
        if (c.withHost)
        {
            rig.startHost();
            rig.setInputs ({{"id-keys", "Teclado USB MIDI 1"}, {"id-pads", "Pads Controller"}});
            rig.host->getMidiManager()->setDeviceChannel ("id-pads", 10);
        }

        SettingsComponent settings (rig.host.get(), *rig.controller);
        Window window ("CONFIG", settings, c.w, c.h);
        settings.refresh();
        settings.stopTimer();

        const auto name = juce::String ("settings-") + (c.withHost ? "" : "nohost-") + sizeName (c.w, c.h);
        EXPECT_TRUE (test::writeScreenshot (window, name)) << name;
        EXPECT_GT (settings.content.getHeight(), 0);
    }
}

TEST (SettingsScreenshots, DevicesSheetWideAndCompact)
{
    struct Case
    {
        int w, h;
    };
    for (const auto& c : {Case{1000, 700}, Case{600, 500}, Case{1536, 944}, Case{700, 1000}})
    {
        test::SettingsRig rig;
        rig.startHost();
        rig.setInputs ({{"id-keys", "Teclado USB MIDI 1"}, {"id-pads", "Pads Controller"}});

        DevicesComponent devices (*rig.host);
        Window window ("DISPOSITIVOS", devices, c.w, c.h);
        EXPECT_TRUE (test::writeScreenshot (window, "devices-" + sizeName (c.w, c.h)));
        EXPECT_TRUE (devices.tiles[0].active);
    }
}
