#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr
{
// A label whose text always stays on one line, shortened with an ellipsis,
// however high the label is (the look's labels wrap into the height).
class OneLineLabel : public juce::Label
{
public:
    void paint (juce::Graphics& g) override;
};
} // namespace kzr
