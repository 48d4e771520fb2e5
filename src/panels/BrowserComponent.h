#pragma once

#include "panels/LibraryPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr
{
class SessionController;

// The library sheet's content: a row of ten target-layer buttons, a hint and
// the library panel. Loads from the panel go into the target layer; auditions
// play on the session's audition layer, and the panel's audition label follows
// the session's audition state. Message thread only.
class BrowserComponent : public juce::Component
{
public:
    BrowserComponent (SessionController& controller, LibraryManager& library, FileAccess& fileAccess);
    ~BrowserComponent() override;

    void visibilityChanged() override;
    void resized() override;

    // Aims loads at a layer (clamped to 0..9): switches its button on without
    // notification and scrolls the row to centre it when it is not wholly seen.
    void setTargetLayer (int layer);
    LibraryPanel& getLibraryPanel() { return panel; }

    // Called after a load request was issued, with the target layer.
    std::function<void (int layer)> onLoaded;

    SessionController& controller;
    LibraryPanel panel;
    juce::Viewport targetViewport;
    juce::Component targetRow;
    juce::OwnedArray<juce::TextButton> targetButtons;
    juce::Label hintLabel;
    int targetLayer = 0;

private:
    void loadIntoTarget (const FileReference& file, int presetIndex, const juce::String& name);
    void audition (const FileReference& file, int presetIndex, const juce::String& name);
    void updateAuditionLabel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserComponent)
};
} // namespace kzr
