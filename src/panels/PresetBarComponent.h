#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr
{
class SessionController;

// The optional strip under the action bar: one chip per preset for the first
// 128 presets of the folder, numbered as program change selects them, the
// current one lit; a click loads that preset. Rebuilt by its owner after every
// scan and when a session change shows a different count; otherwise a change
// only moves the light. Message thread only.
class PresetBarComponent : public juce::Component, public juce::ChangeListener
{
public:
    explicit PresetBarComponent (SessionController& session);
    ~PresetBarComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Recreates the chips from the preset manager's list as it is now.
    void rebuild();

    SessionController& session;
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<juce::TextButton> chips;

    // The hint shown when there is no chip.
    static juce::String hintText();

private:
    int currentIndex() const;
    void lightCurrentChip();
    void chipClicked (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBarComponent)
};
} // namespace kzr
