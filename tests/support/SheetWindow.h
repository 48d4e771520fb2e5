#pragma once

#include "controls/KzrLookAndFeel.h"
#include "controls/Theme.h"
#include "main_screen/OverlayPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::test
{
// The main window's background with one sheet over it, in the program's look,
// for pictures of the sheets. The content must outlive the window.
struct SheetWindow : juce::Component
{
    SheetWindow (const juce::String& title, juce::Component& content, int w, int h)
        : frame (title, content)
    {
        setLookAndFeel (&look);
        addAndMakeVisible (frame);
        setSize (w, h);
    }
    ~SheetWindow() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }
    void resized() override { frame.setBounds (getLocalBounds()); }

    KzrLookAndFeel look;
    OverlayPanel frame;
};
} // namespace kzr::test
