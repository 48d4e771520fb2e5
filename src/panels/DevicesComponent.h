#pragma once

#include "panels/ShowingWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kzr
{
class AudioDeviceHost;

// The devices sheet's content: three tiles that tell whether sound goes
// out, whether a USB interface is connected and used, and whether a MIDI
// controller is connected and enabled; refreshed when the sheet opens and
// then once a second while it can be seen. Message thread only.
class DevicesComponent : public juce::Component, private juce::Timer
{
public:
    struct Tile
    {
        int kind = 0; // 0 output, 1 USB interface, 2 MIDI controller
        juce::String title;
        juce::String status;
        bool active = false;
        juce::Rectangle<int> area;
    };

    explicit DevicesComponent (AudioDeviceHost& host);
    ~DevicesComponent() override;

    // Recomputes the tiles from the host and repaints.
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;

    using juce::Timer::isTimerRunning;
    // Refreshes the tiles while the page can be seen; does nothing otherwise.
    void timerCallback() override;

    // Set by the owner; called by "OK" and "CONFIG" when set.
    std::function<void()> onClose;
    std::function<void()> onOpenSettings;

    AudioDeviceHost& host;
    std::array<Tile, 3> tiles;
    juce::TextButton okButton{"OK"};
    juce::TextButton settingsButton{"CONFIG"};
    juce::Label helpLabel;

    // A tile's icon in its design units (0..100).
    static juce::Path iconPath (int kind);
    // The help line. It promises that a USB interface becomes the output by
    // itself only where the system does that.
    static juce::String helpText();

private:
    void showingChanged (bool showing);
    static void paintTile (juce::Graphics& g, const Tile& tile);

    ShowingWatcher showingWatcher{*this, [this] (bool showing) { showingChanged (showing); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesComponent)
};
} // namespace kzr
