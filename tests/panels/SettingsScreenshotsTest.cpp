// Pictures of the settings and devices sheets as the main window shows them,
// for a person to look at: written only when KZR_SCREENSHOT_DIR names a folder.
// Each picture is also checked for what it must show: every control within
// the sheet's width, the MIDI inputs' switches lit, the working devices green.
#include "controls/Theme.h"
#include "panels/DevicesComponent.h"
#include "panels/SettingsComponent.h"
#include "SettingsRig.h"
#include "support/PixelChecks.h"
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
        SCOPED_TRACE (name);
        EXPECT_TRUE (test::writeScreenshot (window, name));
        ASSERT_GT (settings.content.getHeight(), 0);

        // Nothing is cut off at the right of the sheet's card.
        for (auto* child : settings.content.getChildren())
        {
            if (child->isVisible())
            {
                EXPECT_LE (child->getRight(), settings.content.getWidth()) << child->getName();
            }
        }

        // Each enabled MIDI input has its switch lit green and its channel
        // shown; without a host there are no input rows.
        const auto content = settings.content.createComponentSnapshot (settings.content.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (settings.deviceToggles.size(), c.withHost ? 2u : 0u);
        for (const auto& toggle : settings.deviceToggles)
        {
            EXPECT_GT (test::pixelsNear (content, toggle->getBounds(), theme::ledGreen, 40), 20)
                << toggle->getButtonText();
        }
        if (c.withHost)
        {
            EXPECT_EQ (settings.deviceChannelBoxes[1]->getText(), "Canal 10");
        }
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
        devices.refresh(); // as its sheet does when it opens on a screen
        SCOPED_TRACE (sizeName (c.w, c.h));
        EXPECT_TRUE (test::writeScreenshot (window, "devices-" + sizeName (c.w, c.h)));

        // The working output and the controllers are green, the missing USB
        // interface is not; every tile lies within the sheet.
        const auto image = devices.createComponentSnapshot (devices.getLocalBounds(), true, 1.0f);
        const bool expected[] = {true, false, true};
        for (size_t i = 0; i < devices.tiles.size(); ++i)
        {
            const auto& tile = devices.tiles[i];
            EXPECT_EQ (tile.active, expected[i]) << tile.title;
            EXPECT_TRUE (devices.getLocalBounds().contains (tile.area)) << tile.title;
            EXPECT_EQ (test::pixelsNear (image, tile.area, theme::ledGreen, 8) > 20, expected[i]) << tile.title;
        }
    }
}
