#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::test
{
// Installed as a component's cached image: counts the repaints asked of the
// component (its own and those of its children) and keeps the union of their
// areas. The component must be visible; it is never really painted this way.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c)
        : component (c)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return add (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& dirty) override { return add (dirty); }
    void releaseResources() override {}

    void reset()
    {
        count = 0;
        area = {};
    }

    juce::Component& component;
    int count = 0;
    juce::Rectangle<int> area;

private:
    bool add (juce::Rectangle<int> dirty)
    {
        ++count;
        area = area.isEmpty() ? dirty : area.getUnion (dirty);
        return true;
    }
};
} // namespace kzr::test
