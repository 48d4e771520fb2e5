#include "main_screen/ClickFocus.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

using namespace kzr;

namespace
{
// Components under `root` that a click or Tab would give the keyboard focus.
void focusTakers (juce::Component& root, juce::StringArray& found)
{
    if (root.getMouseClickGrabsKeyboardFocus() || root.getWantsKeyboardFocus())
        found.add (root.getName().isNotEmpty() ? root.getName() : juce::String (typeid (root).name()));
    for (auto* child : root.getChildren())
        focusTakers (*child, found);
}

// A panel of the main screen as it is when `leaveAlone` runs: a combo box
// (whose text box the combo makes anew on some changes), a button, and a
// keyboard that takes the focus on a click on purpose.
struct Panel : juce::Component
{
    Panel()
    {
        keyboard.setName ("keyboard");
        combo.addItem ("Todos", 1);
        for (auto* c : std::initializer_list<juce::Component*>{&combo, &button, &keyboard})
            addAndMakeVisible (c);
        clickfocus::leaveAlone (*this);
        keyboard.setWantsKeyboardFocus (true);
        keyboard.setMouseClickGrabsKeyboardFocus (true);
    }

    juce::Label* comboText() const
    {
        for (auto* child : combo.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    juce::ComboBox combo;
    juce::TextButton button;
    juce::Component keyboard;
};
} // namespace

// Children that come after `leaveAlone` ran are covered too: before, the
// combo box's text box made anew when the window took the screen took the
// focus on a click, and the keys went silent after a combo box was used. Tab
// passes them all by (before, it stopped at each button, which showed no ring,
// and Return pressed it).
TEST (ClickFocus, ChildrenAddedLaterLeaveTheFocusAloneTooButTextFieldsTakeIt)
{
    struct Case
    {
        const char* what;
        std::function<void (Panel&, juce::Component& window, std::vector<std::unique_ptr<juce::Component>>& made)>
            change;
        bool remakesComboText;
    };
    const Case cases[] = {
        {"nothing", [] (Panel&, juce::Component&, auto&) {}, false},
        {"a window takes the panel", [] (Panel& p, juce::Component& window, auto&) { window.addAndMakeVisible (p); },
         true},
        {"the look changes", [] (Panel& p, juce::Component&, auto&) { p.sendLookAndFeelChange(); }, true},
        {"the combo's colour changes",
         [] (Panel& p, juce::Component&, auto&)
         { p.combo.setColour (juce::ComboBox::textColourId, juce::Colours::red); },
         true},
        {"a button and a group with a button inside come",
         [] (Panel& p, juce::Component&, auto& made)
         {
             made.push_back (std::make_unique<juce::TextButton>());
             p.addAndMakeVisible (*made.back());
             auto group = std::make_unique<juce::Component>();
             made.push_back (std::make_unique<juce::TextButton>());
             group->addAndMakeVisible (*made.back());
             made.push_back (std::move (group));
             p.button.addAndMakeVisible (*made.back()); // deep inside
         },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Component window;
        Panel panel;
        std::vector<std::unique_ptr<juce::Component>> made;
        const juce::Component::SafePointer<juce::Label> textBefore (panel.comboText());
        ASSERT_NE (textBefore, nullptr);

        c.change (panel, window, made);

        EXPECT_EQ (textBefore == nullptr, c.remakesComboText); // the first text box is gone
        juce::StringArray takers;
        focusTakers (panel, takers);
        EXPECT_EQ (takers.joinIntoString (", ").toStdString(), "keyboard"); // its own choice stays
        EXPECT_FALSE (panel.button.getWantsKeyboardFocus());
        EXPECT_FALSE (panel.combo.getWantsKeyboardFocus());

        // A text field that comes later still takes the focus, by a click or Tab.
        juce::TextEditor field;
        panel.addAndMakeVisible (field);
        EXPECT_TRUE (field.getMouseClickGrabsKeyboardFocus());
        EXPECT_TRUE (field.getWantsKeyboardFocus());
        panel.removeChildComponent (&field);
    }
}
