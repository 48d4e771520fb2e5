/*
 * Tests the devices screen, which shows three tiles: the audio output, an external USB interface
 * and the MIDI controllers. Each test builds a SettingsRig and starts its device host. It then
 * changes the simulated devices and calls refresh, which recomputes each tile's active flag and
 * status text. Those fields are checked directly, and the lights and icons are checked through the
 * pixels they paint.
 */
#include "panels/DevicesComponent.h"
#include "controls/Theme.h"
#include "SettingsRig.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// Switches the host's output device. An empty error string from setAudioDeviceSetup means the
// switch succeeded.
void choose (AudioDeviceHost& host, const juce::String& output)
{
    auto setup = host.getDeviceManager().getAudioDeviceSetup();
    setup.outputDeviceName = output;
    ASSERT_TRUE (host.getDeviceManager().setAudioDeviceSetup (setup, true).isEmpty());
}
} // namespace

// The interface tile is active only while the external output is the device that plays. If that
// output is only present, the tile reads as connected. Names containing "USB" or "interface", in
// any letter case, count as external. Every other name depends on systemExternalTest, which here
// always answers no, so "Speakers" counts as not connected.
TEST (DevicesComponent, OutputAndInterfaceTiles)
{
    struct Case
    {
        const char* what;
        juce::StringArray outputs;
        juce::String playing; // empty: the device stops
        bool outputActive;
        juce::String outputStatus;
        bool usbActive;
        juce::String usbStatus;
    };
    const std::vector<Case> cases{
        {"USB interface playing", {"Built-in", "USB Box"}, "USB Box", false, "USB Box", true, "USB Box"},
        {"built-in playing, USB connected",
         {"Built-in", "USB Box"},
         "Built-in",
         true,
         "Built-in",
         false,
         "conectada (escolha em CONFIG)"},
        {"interface in any case",
         {"Built-in", "My inTERface 2"},
         "Built-in",
         true,
         "Built-in",
         false,
         "conectada (escolha em CONFIG)"},
        {"no external output", {"Built-in", "Speakers"}, "Built-in", true, "Built-in", false, "nao conectada"},
        {"nothing playing",
         {"Built-in", "USB Box"},
         {},
         false,
         "sem dispositivo",
         false,
         "conectada (escolha em CONFIG)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::SettingsRig rig;
        rig.world->outputs = c.outputs;
        auto& host = rig.startHost();
        juce::StringArray asked;
        // Records every name the screen asks the system about, so the test can check that
        // self-describing names were never asked.
        host.systemExternalTest = [&asked] (const juce::String& name)
        {
            asked.add (name);
            return false;
        };

        // When no device is playing, the output tile is inactive with its own text, while the USB
        // name still marks the interface tile as connected.
        if (c.playing.isEmpty())
            rig.world->serverDies ("Built-in");
        else
            choose (host, c.playing);

        DevicesComponent devices (host);
        devices.refresh();

        EXPECT_EQ (devices.tiles[0].active, c.outputActive);
        EXPECT_EQ (devices.tiles[0].status, c.outputStatus);
        EXPECT_EQ (devices.tiles[1].active, c.usbActive);
        EXPECT_EQ (devices.tiles[1].status, c.usbStatus);
        // Names that say what they are never reach the system's test.
        EXPECT_FALSE (asked.contains ("USB Box") || asked.contains ("My inTERface 2"));
    }
}

// The controller tile lists enabled inputs by name, joined with ", ". With no inputs it shows one
// text; when inputs exist but all are disabled it shows a different one.
TEST (DevicesComponent, ControllerTile)
{
    test::SettingsRig rig;
    auto& host = rig.startHost();
    DevicesComponent devices (host);

    rig.setInputs ({});
    devices.refresh();
    EXPECT_FALSE (devices.tiles[2].active);
    EXPECT_EQ (devices.tiles[2].status, "nenhum controlador");

    rig.setInputs ({{"id-a", "A"}, {"id-b", "B"}});
    devices.refresh();
    EXPECT_TRUE (devices.tiles[2].active);
    EXPECT_EQ (devices.tiles[2].status, "A, B");

    host.getMidiManager()->setDeviceEnabled ("id-a", false);
    devices.refresh();
    EXPECT_EQ (devices.tiles[2].status, "B");

    host.getMidiManager()->setDeviceEnabled ("id-b", false);
    devices.refresh();
    EXPECT_FALSE (devices.tiles[2].active);
    EXPECT_EQ (devices.tiles[2].status, "desativado em CONFIG");
}

TEST (DevicesComponent, LayoutAndButtons)
{
    test::SettingsRig rig;
    DevicesComponent devices (rig.startHost());
    int closes = 0, settings = 0;
    // These presses happen before the hooks are set, so they must not crash. That is why each
    // counter ends at 1, not 2.
    devices.okButton.onClick();
    devices.settingsButton.onClick(); // empty hooks: nothing
    devices.onClose = [&] { ++closes; };
    devices.onOpenSettings = [&] { ++settings; };
    devices.okButton.onClick();
    devices.settingsButton.onClick();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (settings, 1);

    // Three 100 px tiles with 10 px gaps fill the 320 px width. OK is right-aligned at 320 - 120 =
    // 200, and settings sits 8 px to its left at 72. Both are at the bottom (300 - 40 = 260), with
    // the help label just above them.
    devices.setSize (320, 300);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (devices.tiles[i].area, juce::Rectangle<int> (static_cast<int> (i) * 110, 0, 100, 214));
    EXPECT_EQ (devices.okButton.getBounds(), juce::Rectangle<int> (200, 260, 120, 40));
    EXPECT_EQ (devices.settingsButton.getBounds(), juce::Rectangle<int> (72, 260, 120, 40));
    EXPECT_EQ (devices.helpLabel.getBounds(), juce::Rectangle<int> (0, 220, 320, 34));
}

TEST (DevicesComponent, HelpPromisesNoOutputSwitchThatThisSystemDoesNotMake)
{
    test::SettingsRig rig;
    DevicesComponent devices (rig.startHost());
    // Nothing here moves the output to a USB interface that is plugged in.
    EXPECT_EQ (devices.helpLabel.getText(),
               juce::String::fromUTF8 (
                   "Conecte o controlador MIDI ou a interface de áudio USB: a luz verde indica que está ativo."));
    EXPECT_FALSE (devices.helpLabel.getText().contains ("automaticamente"));
}

// Only the output is active here, so the first light must be green and the other two red.
TEST (DevicesComponent, LightsShowTheState)
{
    test::SettingsRig rig;
    auto& host = rig.startHost();
    rig.setInputs ({});
    DevicesComponent devices (host);
    devices.setSize (660, 400);
    devices.refresh(); // Built-in plays; no interface, no controller
    ASSERT_TRUE (devices.tiles[0].active);

    const auto image = devices.createComponentSnapshot (devices.getLocalBounds(), true, 1.0f);
    for (const auto& tile : devices.tiles)
    {
        // Each light's centre is sampled at 0.45 of the tile's height above its bottom edge, plus
        // 9 px.
        const auto a = tile.area.toFloat();
        const float bottom = 0.45f * a.getHeight();
        const juce::Point<float> centre (a.getCentreX(), a.getBottom() - bottom + 9.0f);
        const auto pixel = image.getPixelAt (juce::roundToInt (centre.x), juce::roundToInt (centre.y));
        if (tile.active)
            EXPECT_GT (pixel.getGreen(), 150);
        else
            EXPECT_GT (pixel.getRed(), pixel.getGreen() + 40);
    }
}

// For each kind, one point on the icon's shape must fall inside the path and one point in a gap of
// the shape must fall outside it.
TEST (DevicesComponent, IconsHaveTheirShapes)
{
    struct Case
    {
        int kind;
        juce::Point<float> filled, empty;
    };
    // Headphone band and cup; the plug's body and a window; a black key inside a white-key opening and a knob hole.
    for (const auto& c : {Case{0, {50.0f, 16.0f}, {50.0f, 40.0f}}, Case{0, {14.0f, 70.0f}, {50.0f, 70.0f}},
                          Case{1, {50.0f, 60.0f}, {44.0f, 18.0f}}, Case{2, {19.0f, 50.0f}, {15.0f, 50.0f}},
                          Case{2, {8.0f, 30.0f}, {19.0f, 31.0f}}})
    {
        const auto path = DevicesComponent::iconPath (c.kind);
        EXPECT_TRUE (path.contains (c.filled)) << c.kind;
        EXPECT_FALSE (path.contains (c.empty)) << c.kind;
    }
}
