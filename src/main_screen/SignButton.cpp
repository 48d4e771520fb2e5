#include "main_screen/SignButton.h"

#include <algorithm>

namespace kzr
{
namespace
{
    // The sign takes this share of the button's shorter side; its stroke this
    // share of the sign, never thinner than the icons' own stroke.
    constexpr float signShare = 0.3f;
    constexpr float strokeShare = 0.09f;
    constexpr float minStroke = 1.8f;
} // namespace

SignButton::SignButton (icons::Kind s)
    : sign (s)
{
}

SignButton::~SignButton() = default;

juce::Rectangle<float> SignButton::signArea() const
{
    const auto side = signShare * (float) std::min (getWidth(), getHeight());
    return getLocalBounds().toFloat().withSizeKeepingCentre (side, side);
}

void SignButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    const bool on = getToggleState();
    lf.drawButtonBackground (g, *this, findColour (on ? buttonOnColourId : buttonColourId), highlighted, down);

    const auto area = signArea();
    if (area.isEmpty())
        return;

    const auto colour = findColour (on ? textColourOnId : textColourOffId);
    g.setColour (isEnabled() ? colour : colour.withMultipliedAlpha (0.5f));
    g.strokePath (icons::fittedPath (sign, area),
                  juce::PathStrokeType (std::max (minStroke, strokeShare * area.getWidth()),
                                        juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace kzr
