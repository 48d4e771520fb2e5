#pragma once

#include "controls/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kzr
{
class Knob;

// Knobs one page at a time: a title, the page's knobs side by side, a row of
// page dots and a chevron at each side. A transparent gesture layer over the
// knobs takes every gesture: a horizontal swipe turns the page, a vertical
// drag turns the knob under the pointer, a 600 ms hold or a popup click opens
// that knob's learn menu, a double-click returns it to its default. Message
// thread.
class KnobPager : public juce::Component
{
public:
    struct Page
    {
        juce::String title;
        std::vector<Knob*> knobs;
        juce::Component* extra = nullptr;
    };

    struct GroupBox
    {
        juce::String name;
        std::vector<Knob*> knobs;
        juce::Component* component = nullptr;
    };

    class GestureLayer : public juce::Component, public juce::Timer
    {
    public:
        enum State
        {
            idle = 0,
            swipe = 1,
            knobDrag = 2,
            menuShown = 3
        };

        explicit GestureLayer (KnobPager& owner);
        ~GestureLayer() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void timerCallback() override;

        KnobPager* owner;
        Knob* target = nullptr;
        int state = idle;
        juce::Point<int> downPos;
        juce::Point<int> screenDownPos;
        double startProportion = 0.0;

    private:
        Knob* knobAt (juce::Point<int> layerPosition) const;
        void openMenu();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureLayer)
    };

    KnobPager();
    ~KnobPager() override;

    // Takes the pages; their knobs become hidden children that take no clicks.
    void setPages (std::vector<Page> newPages);
    // Takes the boxes; their knobs and components become children.
    void setGroupBoxes (std::vector<GroupBox> boxes);
    // Shows a page (clamped to the pages present).
    void setPage (int page);
    // All knobs in one row, each taking its own clicks. Off unless set.
    void setShowAll (bool shouldShowAll);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::vector<Page> pages;
    int currentPage = 0;
    std::vector<GroupBox> groupBoxes;
    IconButton prevButton;
    IconButton nextButton;
    GestureLayer gestureLayer;
    juce::Rectangle<int> headerArea;
    juce::Rectangle<int> footerArea;
    juce::Rectangle<int> contentArea;
    bool showAll = false;

private:
    // Every knob of the pages once, in page order.
    std::vector<Knob*> allKnobs() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobPager)
};
} // namespace kzr
