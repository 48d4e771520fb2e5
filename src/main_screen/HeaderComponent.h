#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kzr
{
// The banner across the top of the main window: a dark gradient with a
// three-colour line along its bottom, the word mark and "player", and unless
// compact the tagline under them and the motto column at the right. No
// children, no input, no model; the owner sets `compact` and repaints.
// Message thread only.
class HeaderComponent : public juce::Component
{
public:
    HeaderComponent();
    ~HeaderComponent() override;

    void paint (juce::Graphics& g) override;

    bool compact = false;

    // Where paint puts everything, for a header of the given size and a word
    // mark of the given width-to-height ratio. Tagline and motto boxes are
    // empty when compact.
    struct Geometry
    {
        juce::Rectangle<float> mark;
        juce::Rectangle<float> word;
        float wordFontHeight = 0.0f;
        juce::Rectangle<float> tagline;
        juce::Rectangle<float> mottoBar;
        // The motto's text column, from the top of its first row to the
        // bottom of its last; its four rows share the height equally.
        juce::Rectangle<float> motto;
    };
    static Geometry layout (int width, int height, bool compact, float markRatio);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};
} // namespace kzr
