/*
 * Builds and updates the devices sheet: three tiles for sound output, a USB audio interface and
 * MIDI controllers, above a help line and the OK and CONFIG buttons. Each tile shows a vector
 * icon, a green or red light, a title and a status line. refresh reads the host's status, the
 * current device type's output names and the MIDI manager's inputs into the tiles, then repaints.
 * The showing watcher calls refresh when the sheet appears and starts a timer that repeats it, and
 * stops the timer when the sheet is hidden. resized sets each tile's area, and paint reads those
 * areas.
 */
#include "panels/DevicesComponent.h"

#include "controls/Theme.h"
#include "panels/SettingsLimits.h"
#include "shell/AudioDeviceHost.h"
#include "shell/WindowState.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
namespace
{
    // Corner radius of each tile card, in pixels; the fill and the border both use it.
    constexpr float cardCorner = 8.0f;
    constexpr float lightSize = 12.0f;
    constexpr float glowSize = 22.0f;

    // The output names of the manager's current device type, as last scanned.
    juce::StringArray currentOutputNames (juce::AudioDeviceManager& manager)
    {
        // When no device type is current the pointer is null, and the empty list makes refresh
        // report that no USB interface is connected.
        auto* type = manager.getCurrentDeviceTypeObject();
        return type != nullptr ? type->getDeviceNames (false) : juce::StringArray();
    }
} // namespace

DevicesComponent::DevicesComponent (AudioDeviceHost& deviceHost)
    : host (deviceHost)
{
    // Each kind matches its tile's index and picks the icon drawn by iconPath; refresh relies on
    // index 0 being output, 1 the USB interface and 2 MIDI.
    tiles[0].kind = 0;
    tiles[0].title = "Alto-falante / fone";
    tiles[1].kind = 1;
    tiles[1].title = juce::String::fromUTF8 ("Interface de áudio USB");
    tiles[2].kind = 2;
    tiles[2].title = "Controlador MIDI";

    // Both buttons only forward to the owner's hooks, so a click does nothing while a hook is
    // unset.
    okButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    settingsButton.onClick = [this]
    {
        if (onOpenSettings)
            onOpenSettings();
    };

    // The help text depends only on the platform, so it is set once here and not in refresh.
    helpLabel.setText (helpText(), juce::dontSendNotification);
    helpLabel.setFont (theme::font (11.5f));
    helpLabel.setColour (juce::Label::textColourId, theme::textMuted);
    helpLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (okButton);
    addAndMakeVisible (settingsButton);
    addAndMakeVisible (helpLabel);
}

DevicesComponent::~DevicesComponent() = default;

juce::String DevicesComponent::helpText()
{
    auto text = juce::String::fromUTF8 (
        "Conecte o controlador MIDI ou a interface de áudio USB: a luz verde indica que está ativo.");
#if JUCE_MAC
    // There the system itself moves its output to a USB interface plugged in.
    text << juce::String::fromUTF8 (" Uma interface USB é escolhida como saída automaticamente; outra saída pode ser "
                                    "escolhida em CONFIG.");
#endif
    return text;
}

void DevicesComponent::refresh()
{
    // status says whether a device runs, its name and whether it is USB. The output scan below is
    // separate, so tile 1 can report an interface as present even while another device is in use.
    const auto status = host.getStatus();

    juce::String usbText = "nao conectada";
    // The scan stops at the first output name the host classes as external; without one the tile
    // keeps the not-connected text.
    for (const auto& name : currentOutputNames (host.getDeviceManager()))
    {
        if (AudioDeviceHost::isExternalInterface (name, host.systemExternalTest))
        {
            usbText = "conectada (escolha em CONFIG)";
            break;
        }
    }

    // Tiles 0 and 1 exclude each other: a running device lights one of them according to
    // status.usb, and neither lights when nothing runs.
    tiles[0].active = status.running && !status.usb;
    // Tile 0 names the running device even when it is a USB one, because its status text does not
    // look at usb.
    tiles[0].status = status.running ? status.deviceName : juce::String ("sem dispositivo");

    tiles[1].active = status.running && status.usb;
    // An unlit interface tile shows the scan result, for example the connected text when an
    // external output exists but the running device is another one.
    tiles[1].status = tiles[1].active ? status.deviceName : usbText;

    juce::StringArray enabled;
    // Only enabled inputs count, and their names are joined with commas, so two enabled
    // controllers A and B show as "A, B".
    const auto& inputs = host.getMidiManager()->getDevices();
    for (const auto& input : inputs)
        if (input.enabled)
            enabled.add (input.name);

    tiles[2].active = !enabled.isEmpty();
    // With nothing enabled, the status tells an empty device list apart from devices that exist
    // but are all disabled.
    tiles[2].status = tiles[2].active  ? enabled.joinIntoString (", ")
                      : inputs.empty() ? juce::String ("nenhum controlador")
                                       : juce::String ("desativado em CONFIG");

    // The tiles are painted rather than built from child components, so new states only appear
    // after a repaint.
    repaint();
}

// Nothing here is needed while the sheet is closed: the main screen keeps
// its own lights.
void DevicesComponent::showingChanged (bool showing)
{
    if (showing)
    {
        refresh();
        // Refreshing before the timer starts shows the current state at once instead of after the
        // first tick.
        startTimer (limits::devicesTimerMs);
    }
    else
    {
        // Stopping the timer keeps the periodic device scan from running while the sheet is
        // closed.
        stopTimer();
    }
}

// The timer keeps running while the window is minimised and only the refresh is skipped, so the
// first tick after the window is visible again updates the tiles.
void DevicesComponent::timerCallback()
{
    // A minimised window does not tell the watcher on X11.
    if (windowstate::canBeSeen (*this))
        refresh();
}

void DevicesComponent::resized()
{
    using namespace limits;
    auto area = getLocalBounds();

    // The layout is taken from the bottom: the button row with OK at the right edge and CONFIG to
    // its left, a gap, the help row and another gap; the tiles get the height that remains.
    auto buttons = area.removeFromBottom (devicesButtonRow);
    okButton.setBounds (buttons.removeFromRight (devicesButtonWidth));
    buttons.removeFromRight (devicesButtonGap);
    settingsButton.setBounds (buttons.removeFromRight (devicesButtonWidth));

    area.removeFromBottom (devicesBandGap);
    helpLabel.setBounds (area.removeFromBottom (devicesHelpRow));
    area.removeFromBottom (devicesBandGap);

    // The width is split three ways after two gaps, with integer truncation. For example, width
    // 620 with a gap of 10 gives 200 per tile, placed at x 0, 210 and 420, all starting at y 0.
    const int tileWidth = (getWidth() - 2 * devicesTileGap) / 3;
    for (int i = 0; i < 3; ++i)
        tiles[static_cast<size_t> (i)].area = {i * (tileWidth + devicesTileGap), 0, tileWidth, area.getHeight()};
}

void DevicesComponent::paint (juce::Graphics& g)
{
    for (const auto& tile : tiles)
        paintTile (g, tile);
}

void DevicesComponent::paintTile (juce::Graphics& g, const Tile& tile)
{
    const auto a = tile.area.toFloat();
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();

    g.setColour (theme::panel);
    g.fillRoundedRectangle (a, cardCorner);
    g.setColour (theme::border);
    // The border is inset half a pixel so the 1-pixel stroke lands on whole pixels, and max keeps
    // the size from going negative on a tiny tile.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), cardCorner, 1.0f);
    g.setColour (juce::Colour (0x09ffffff));
    // A faint line just below the top edge, inset 8 pixels from each side.
    g.drawLine (x + 8.0f, y + 1.0f, x + w - 8.0f, y + 1.0f, 1.0f);

    const auto iconColour =
        tile.active ? theme::ledGreen : theme::textMuted.withAlpha (static_cast<juce::uint8> (0x73));
    // The icon box covers the middle 60 percent of the width and starts 14 pixels down. Its height
    // is 55 percent of the tile's height less 28, so a 200x180 tile gives a 120x71 box at x+40.
    const juce::Rectangle<float> iconBox (x + 0.2f * w, y + 14.0f, 0.6f * w, std::max (0.55f * h - 28.0f, 0.0f));
    auto icon = iconPath (tile.kind);

    // A tile too small for an icon has an empty box, and skipping avoids scaling the path into a
    // zero-sized rectangle.
    if (!iconBox.isEmpty() && !icon.getBounds().isEmpty())
    {
        // The icon's 0..100 design units are scaled to fit the box with their proportions kept,
        // centred.
        icon.applyTransform (icon.getTransformToScaleToFit (iconBox, true, juce::Justification::centred));
        g.setColour (iconColour);
        g.fillPath (icon);
    }

    // The lower 45 percent holds the light row (at most 18 high), then the title (at most 22),
    // then the status. For example, h 180 gives bottom 81, a light row of 18, a title of 22 and a
    // status box of 41.
    const float bottom = 0.45f * h;
    const float top = y + h - bottom;
    const float lightRow = std::min (bottom, 18.0f);

    // The light is centred horizontally and vertically within the light row.
    const juce::Rectangle<float> light (x + (w - lightSize) / 2.0f, top + (lightRow - lightSize) / 2.0f, lightSize,
                                        lightSize);
    g.setColour (tile.active ? theme::ledGreen : theme::ledRed.withAlpha (static_cast<juce::uint8> (0x99)));
    g.fillEllipse (light);

    if (tile.active)
    {
        g.setColour (theme::ledGreen.withAlpha (static_cast<juce::uint8> (0x59)));
        // The glow is 10 pixels wider than the light, so offsetting it by 5 centres it on the
        // light.
        g.fillEllipse (light.getX() - 5.0f, light.getY() - 5.0f, glowSize, glowSize);
    }

    const float titleHeight = std::min (bottom - lightRow, 22.0f);
    g.setColour (theme::textPrimary);
    g.setFont (theme::font (13.0f, true));
    g.drawText (tile.title, juce::Rectangle<float> (x, top + lightRow, w, titleHeight), juce::Justification::centred,
                true);

    g.setColour (tile.active ? theme::ledGreen : theme::textMuted);
    g.setFont (theme::font (11.0f));
    const juce::Rectangle<float> statusBox (x + 8.0f, top + lightRow + titleHeight, std::max (w - 16.0f, 0.0f),
                                            std::max (bottom - lightRow - titleHeight, 0.0f));
    // The status fits into at most two lines, so a long list of MIDI names is cut short there.
    g.drawFittedText (tile.status, statusBox.toNearestInt(), juce::Justification::centredTop, 2, 0.0f);
}

// Each kind is built in 0..100 units. Kind 0 uses non-zero winding; the other kinds use even-odd
// filling, so shapes inside the outer outline come out as holes, and where two inner shapes
// overlap the area is filled again.
juce::Path DevicesComponent::iconPath (int kind)
{
    juce::Path path;

    if (kind == 0)
    {
        juce::Path arc;
        const float pi = juce::MathConstants<float>::pi;
        arc.startNewSubPath (12.0f, 52.0f);
        // The angle runs from just under pi down toward zero in steps of 0.05. This traces the
        // upper half-circle of radius 38 around (50,52) from x 12 toward x 88, and the final
        // lineTo ends it exactly at x 88.
        for (float angle = pi - 0.05f; angle > 0.0f; angle -= 0.05f)
            arc.lineTo (50.0f + 38.0f * std::cos (angle), 52.0f - 38.0f * std::sin (angle));
        arc.lineTo (88.0f, 52.0f);

        juce::PathStrokeType (8.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (path, arc);
        // Each bar's top edge sits on y 52, where the stroked arc ends, so the band joins the two
        // bars.
        path.addRoundedRectangle (4.0f, 52.0f, 20.0f, 34.0f, 6.0f);
        path.addRoundedRectangle (76.0f, 52.0f, 20.0f, 34.0f, 6.0f);
        path.setUsingNonZeroWinding (true);
    }
    else if (kind == 1)
    {
        path.addRoundedRectangle (30.0f, 4.0f, 40.0f, 36.0f, 4.0f);
        path.addRectangle (20.0f, 40.0f, 60.0f, 56.0f);
        path.addRectangle (40.0f, 14.0f, 8.0f, 8.0f);
        path.addRectangle (52.0f, 14.0f, 8.0f, 8.0f);
        path.setUsingNonZeroWinding (false);
    }
    else
    {
        path.addRoundedRectangle (4.0f, 20.0f, 92.0f, 60.0f, 6.0f);
        for (const float left : {10.0f, 22.0f, 34.0f, 46.0f, 58.0f, 70.0f, 82.0f})
            path.addRectangle (left, 44.0f, 10.0f, 30.0f);
        for (const float left : {17.0f, 29.0f, 53.0f, 65.0f, 77.0f})
            path.addRectangle (left, 44.0f, 6.0f, 18.0f);
        for (const float left : {14.0f, 34.0f, 54.0f, 74.0f})
            path.addEllipse (left, 26.0f, 10.0f, 10.0f);
        path.setUsingNonZeroWinding (false);
    }

    return path;
}
} // namespace kzr
