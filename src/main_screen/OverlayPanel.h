#pragma once

#include "controls/IconButton.h"
#include "main_screen/SheetFocusKeeper.h"
#include "main_screen/SheetFocusRing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kzr
{
// The frame of every secondary screen (a sheet): covers the whole window,
// dims what lies beneath and shows one content component on a card under a
// title, with a close button. It closes by its button, by Escape and by a
// release outside the card, and only ever calls onClose: what closing means
// is the owner's. While it shows, Tab and Shift+Tab cycle through its own
// controls only, the one with the focus is scrolled into sight and wears the
// look's focus ring in full, a focused control that is disabled or hidden
// hands the focus to the next, and Escape closes it from every control, text
// fields included. Message thread only.
class OverlayPanel : public juce::Component, private juce::FocusChangeListener
{
public:
    // The content stays a child for the frame's whole life; it is not owned
    // and must outlive the frame.
    OverlayPanel (const juce::String& title, juce::Component& content);
    ~OverlayPanel() override;

    // Stores the title, lays the frame out again and repaints it.
    void setTitle (const juce::String& newTitle);
    const juce::String& getTitle() const { return title; }

    // Called by the close button, by Escape and by a click outside the card.
    std::function<void()> onClose;

    // Set by the owner before the first layout: in the compact arrangement the
    // content takes the title row too, beside the title.
    bool inlineTitle = false;

    // Written by the layout; contents read them from their parent frame.
    // compact: the window is narrower than 700 or lower than 520.
    bool compact = false;
    int titleWidth = 0;
    // With inlineTitle in the compact arrangement, the width the content leaves
    // free at its left for the title; 0 otherwise.
    int titleReserve = 0;

    juce::Component& content;
    IconButton closeButton;
    juce::Rectangle<int> card;

    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // The title's font: bold with a little extra kerning.
    static juce::Font titleFont();

private:
    // Text fields keep Escape from their parents (a slider's value box even
    // goes away with it), so the frame listens to each field of its own.
    struct EscapeFromField : juce::KeyListener
    {
        explicit EscapeFromField (OverlayPanel& f)
            : frame (f)
        {
        }
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return frame.closeOnEscape (key); }
        OverlayPanel& frame;
    };

    bool closeOnEscape (const juce::KeyPress& key);
    // Hears Escape first in every text field inside, also in those made
    // while the frame shows (a value box's editor).
    void listenToTextFields (juce::Component& parent);
    void globalFocusChanged (juce::Component* focused) override;

    juce::String title;
    EscapeFromField escapeFromField{*this};
    SheetFocusRing focusRing;
    std::vector<juce::Component::SafePointer<juce::Component>> heardFields;
    // A focused control that is disabled or hidden hands the keys to the next.
    SheetFocusKeeper focusKeeper{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayPanel)
};
} // namespace kzr
