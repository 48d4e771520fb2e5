#pragma once

#include "controls/Fader.h"
#include "controls/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kzr
{
class Knob;

// Faders for a list of knob groups, one per knob, bound to the knob's
// parameter and captioned with its name, in framed, named, tinted boxes.
// When they do not fit, the bank pages (with page limits, stepped with
// wrap-around) or scrolls from group to group; two chevrons step. Message
// thread.
class FaderBank : public juce::Component, private juce::FocusChangeListener
{
public:
    struct Group
    {
        juce::String name;
        std::vector<Knob*> knobs;
        juce::Component* extra = nullptr;
    };

    class Content : public juce::Component
    {
    public:
        struct Item
        {
            Fader* fader = nullptr;
            juce::String caption;
        };

        struct Box
        {
            juce::Rectangle<int> bounds;
            juce::String name;
            juce::Colour tint;
        };

        Content();
        ~Content() override;

        void paint (juce::Graphics& g) override;

        // Lays the groups out in pages of `pageWidth`; returns the page count.
        int layoutPages (int pageWidth, const std::vector<Group>& groups, int maxFadersPerPage, int maxGroupsPerPage);

        std::vector<Item> items;
        std::vector<Box> boxes;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    FaderBank();
    ~FaderBank() override;

    void setGroups (std::vector<Group> newGroups);
    // Binds every fader to the current parameter of its knob.
    void refreshAttachments();
    // -1 previous, +1 next page or group.
    void step (int direction);
    void setMaxFadersPerPage (int limit);
    void setMaxGroupsPerPage (int limit);
    // The fader mirroring `knob`, or null.
    Fader* faderFor (const Knob* knob) const;

    void resized() override;

    std::vector<Group> groups;
    std::vector<std::unique_ptr<Fader>> faders;
    int maxFadersPerPage = 0;
    int pageWidth = 0;
    int maxGroupsPerPage = 0;
    Content content;
    juce::Viewport viewport;
    IconButton prevButton;
    IconButton nextButton;

private:
    // A control of the bank that takes the keyboard focus (the octave buttons)
    // comes into sight: its page, or as little scrolling as shows it.
    void globalFocusChanged (juce::Component* focused) override;
    void layoutRow (int faderWidth);
    void updateScrollButtons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaderBank)
};
} // namespace kzr
