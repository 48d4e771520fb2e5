#pragma once

#include "controls/FaderBank.h"
#include "controls/IconButton.h"
#include "controls/Knob.h"
#include "controls/KnobPager.h"
#include "controls/MidiChannelBox.h"
#include "main_screen/OctaveButtons.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kzr
{
class PlayerProcessor;
class SessionController;

// Content of the LAYER sheet: one layer's badge, instrument and file, power,
// reset, previous and next instrument, MIDI channel, and every mix and effect
// parameter as faders in named groups (the octave control among them). The
// faders mirror knobs that are never shown. All bound controls follow the
// layer of the last setLayer. Message thread only.
class LayerDetailComponent : public juce::Component, private juce::ChangeListener
{
public:
    explicit LayerDetailComponent (SessionController& session);
    ~LayerDetailComponent() override;

    // Binds every control to the layer's parameters (replacing the old
    // bindings), then refreshes. The layer is 0 to 9.
    void setLayer (int layer);
    int getLayerIndex() const { return layerIndex; }
    bool isCompact() const { return compact; }

    // Reads the layer's status again, calls onLayerChanged and repaints.
    void refresh();
    const juce::String& getStatusText() const { return statusText; }
    const juce::String& getFileName() const { return fileName; }
    // What the instrument line shows: the file name, or a prompt to choose one.
    juce::String getFileText() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Open the instrument library aimed at this layer.
    std::function<void (int layer)> onChooseInstrument;
    // After every refresh and when the compact form changes.
    std::function<void()> onLayerChanged;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void resetLayer();
    void stepInstrument (int delta);
    void layoutNormal (juce::Rectangle<int> area);
    void layoutCompact (juce::Rectangle<int> area, int titleReserve);

    SessionController& session;
    PlayerProcessor& processor;
    int layerIndex = 0;
    bool compact = false;

public:
    // In the order of the sheet's knob table: reverb, delay, chorus, autopan
    // and its rate, vibe and its rate, tremolo and its rate, cutoff, release,
    // compressor, low, mid, high, pan, tune.
    std::vector<std::unique_ptr<Knob>> knobs;
    OctaveButtons octaveButtons;
    KnobPager pager;
    FaderBank faderBank;
    IconButton powerButton;
    IconButton resetButton;
    IconButton previousButton;
    IconButton nextButton;
    juce::Label channelLabel;
    MidiChannelBox channelBox;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> powerAttachment;

public:
    // Written by the layout: badge and name (empty when compact), and the
    // instrument line from the previous to the next button.
    juce::Rectangle<int> headerArea;
    juce::Rectangle<int> instrumentArea;

private:
    juce::String statusText;
    juce::String fileName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerDetailComponent)
};
} // namespace kzr
