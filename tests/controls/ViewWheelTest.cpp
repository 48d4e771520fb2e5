#include "controls/ViewWheel.h"
#include "controls/Fader.h"
#include "controls/Knob.h"
#include "MouseEvents.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kzr;

// A fader or a knob in a view that scrolls up and down hands the wheel to the
// view and keeps its value; in a view that scrolls only sideways (the mixer
// strips, a paged fader bank) or in none, the wheel steps the control.
TEST (ViewWheel, OnlyAViewThatScrollsUpAndDownTakesTheWheelFromAControl)
{
    enum class View
    {
        none,
        tall,   // content taller than the view
        wide,   // content only wider
        fitting // scrolls up and down, but all of it shows
    };
    struct Case
    {
        const char* what;
        View view;
        bool knob;
        bool viewScrolls; // else the control steps
    };
    const Case cases[] = {
        {"a fader in a view that scrolls up and down", View::tall, false, true},
        {"a knob in a view that scrolls up and down", View::tall, true, true},
        {"a fader in a view that scrolls sideways", View::wide, false, false},
        {"a knob in a view that scrolls sideways", View::wide, true, false},
        {"a fader in a view whose content fits", View::fitting, false, false},
        {"a fader in no view", View::none, false, false},
        {"a knob in no view", View::none, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Component outer;
        juce::Viewport view;
        juce::Component content;
        Fader fader;
        Knob knob ("CUTOFF");
        juce::Slider& slider = c.knob ? static_cast<juce::Slider&> (knob.slider) : fader.slider;
        juce::Component& control = c.knob ? static_cast<juce::Component&> (knob) : fader;

        outer.setSize (300, 300);
        content.addAndMakeVisible (control);
        control.setBounds (10, 10, 60, 150);
        slider.setRange (0.0, 10.0, 0.0);
        slider.setValue (5.0);

        if (c.view == View::none)
        {
            outer.addAndMakeVisible (content);
            content.setBounds (0, 0, 300, 300);
        }
        else
        {
            outer.addAndMakeVisible (view);
            view.setBounds (0, 0, 300, 300);
            view.setViewedComponent (&content, false);
            const bool upAndDown = c.view != View::wide;
            view.setScrollBarsShown (upAndDown, !upAndDown, upAndDown, !upAndDown);
            content.setSize (c.view == View::wide ? 900 : 300, c.view == View::tall ? 900 : 300);
        }

        EXPECT_EQ (viewwheel::verticalScrollerAround (slider) == &view, c.viewScrolls);

        juce::MouseWheelDetails notch{};
        notch.deltaY = -50.0f / 256.0f;
        slider.mouseWheelMove (test::mouseEventOn (slider, slider.getLocalBounds().getCentre().toFloat(), {}), notch);

        if (c.viewScrolls)
        {
            EXPECT_EQ (slider.getValue(), 5.0);
            EXPECT_GT (view.getViewPositionY(), 0);
        }
        else
        {
            EXPECT_LT (slider.getValue(), 5.0);
        }
    }
}
