#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kzr
{
// The focus ring of a sheet, drawn by the frame over all of its content. The
// toolkit's own outline is a sibling of the focused control, so every parent
// cuts it at its edges: a control that fills its parent or its view showed a
// corner of a ring or none. This ring follows its control as it moves (a view
// scrolling it included) and is drawn around the part of it that can be seen.
// Message thread only.
class SheetFocusRing : public juce::Component
{
public:
    SheetFocusRing();
    ~SheetFocusRing() override;

    // Rings `control`, which lies inside the ring's parent, or nothing when null.
    void follow (juce::Component* control);
    juce::Component* getTarget() const { return target.getComponent(); }

    void paint (juce::Graphics& g) override;

private:
    class Watcher;
    void place();

    juce::Component::SafePointer<juce::Component> target;
    std::unique_ptr<Watcher> watcher;
    // The ring's seen part, in its own coordinates.
    juce::Rectangle<int> seen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SheetFocusRing)
};
} // namespace kzr
