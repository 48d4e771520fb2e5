#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr
{
// The program's only top-level window. Owns the main component, fits itself to
// the primary display (shrinking the whole interface when the display is too
// narrow), centres itself and shows. Its close button quits. Message thread.
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow (const juce::String& title, juce::Component* content);

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace kzr
