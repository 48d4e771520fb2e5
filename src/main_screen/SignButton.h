#pragma once

#include "controls/Icons.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr
{
// A text button whose caption is a minus or plus sign, drawn as the icon
// set's sign sized to the button instead of as text: the look caps button
// text at 13 pt, which leaves a sign on a large button a few pixels tall.
// The caption stays the button's text. Message thread.
class SignButton : public juce::TextButton
{
public:
    explicit SignButton (icons::Kind sign);
    ~SignButton() override;

    // The square the sign is drawn in, centred in the button.
    juce::Rectangle<float> signArea() const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const icons::Kind sign;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignButton)
};
} // namespace kzr
