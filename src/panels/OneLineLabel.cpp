/*
 * Draws the label's text on a single line, clipped with an ellipsis inside its border, dimmed
 * while disabled, and nothing while being edited.
 */
#include "panels/OneLineLabel.h"

namespace kzr
{
void OneLineLabel::paint (juce::Graphics& g)
{
    if (isBeingEdited())
        return;

    auto colour = findColour (juce::Label::textColourId);

    if (!isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (getFont());
    g.drawText (getText(), getBorderSize().subtractedFrom (getLocalBounds()), getJustificationType(), true);
}
} // namespace kzr
