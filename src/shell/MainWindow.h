#pragma once

#include "shell/XEventWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr
{
// The program's only top-level window. Owns the main component, fits itself to
// the primary display (shrinking the whole interface when the display is too
// narrow), centres itself and shows. Its close button quits. While it lives
// no X event waits unseen in the toolkit's queue. Message thread.
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow (const juce::String& title, juce::Component* content);

    void closeButtonPressed() override;

private:
    // Made once the window exists: its display is open then.
    std::unique_ptr<XEventWake> eventWake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace kzr
