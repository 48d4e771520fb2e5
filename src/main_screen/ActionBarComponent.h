#pragma once

#include "controls/IconButton.h"
#include "controls/LongPressDetector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr
{
// The strip of controls under the header: the library button at the left, the
// current preset's name in a box between a previous and a next button, the
// session actions and the keyboard, devices, pads and settings buttons at the
// right. Holds no model: the main component writes the public state, the
// captions, visibilities and lights, then calls resized() or repaint(); every
// press goes out through a hook (called only when set). The previous and next
// buttons open the MIDI-learn menu of their actions on a long press.
// Message thread only.
class ActionBarComponent : public juce::Component
{
public:
    // A transparent button over an area of the bar that only lights when
    // hovered or pressed.
    class Hotspot : public juce::Button
    {
    public:
        Hotspot();
        ~Hotspot() override;

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    ActionBarComponent();
    ~ActionBarComponent() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onOpenLibrary;
    std::function<void()> onSavePreset;
    std::function<void()> onRandomTimbre;
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenPresets;
    std::function<void()> onOpenDevices;
    std::function<void()> onOpenPads;
    std::function<void()> onOpenTranspose;
    std::function<void (bool on)> onKeyboardToggled;
    std::function<void (int direction)> onPresetStep;
    std::function<void()> onNewTimbre;

    Hotspot presetHotspot;
    Hotspot libraryHotspot;
    IconButton libraryButton;
    IconButton previousButton;
    IconButton nextButton;
    IconButton newButton;
    IconButton savePresetButton;
    IconButton randomButton;
    IconButton settingsButton;
    IconButton keyboardButton;
    IconButton devicesButton;
    IconButton padsButton;
    IconButton transposeButton;

    // Computed by the layout.
    juce::Rectangle<int> wordmarkArea;
    // Written by the main component.
    juce::String presetName{"Init"};
    juce::String presetDescription;
    bool dirty = false;
    // The window's shorter side is under 600 px.
    bool tight = false;
    // Computed by the layout.
    juce::Rectangle<int> presetArea;
    juce::Rectangle<int> libraryArea;
    // The main window's arrangement.
    bool small = false;
    bool wide = false;
    // The bar draws the word mark itself (the header is hidden then).
    bool showWordmark = false;
    bool hasDevices = true;
    bool showTranspose = false;

    LongPressDetector prevLongPress;
    LongPressDetector nextLongPress;

    // MIDI-learn ids of the two preset steps.
    static constexpr const char* previousPresetId = "action_preset_prev";
    static constexpr const char* nextPresetId = "action_preset_next";

private:
    void layoutTight (int& c, int& r, int hh, int avail);
    void paintWordmark (juce::Graphics& g);
    void paintPresetBox (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionBarComponent)
};
} // namespace kzr
