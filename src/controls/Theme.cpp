#include "controls/Theme.h"

#include "controls/Limits.h"

#include <array>
#include <cmath>

namespace kzr::theme
{
juce::Colour layerColour (int layer)
{
    static const std::array<juce::Colour, controls::layerColourCount> colours{
        juce::Colour (0xffe8412e), juce::Colour (0xff2f6bff), juce::Colour (0xff7a3cff), juce::Colour (0xff17b39a),
        juce::Colour (0xffff8a1f), juce::Colour (0xffe5c22b), juce::Colour (0xffff5fa2), juce::Colour (0xff36c3ff),
        juce::Colour (0xff8fd13f), juce::Colour (0xffa878ff)};
    return colours[(size_t) juce::jlimit (0, controls::layerColourCount - 1, layer)];
}

juce::Colour groupTint (const juce::String& groupName)
{
    const auto name = groupName.toLowerCase();

    if (name.contains ("efeito") || name.contains ("delay"))
        return accentPurple;
    if (name.contains ("reverb"))
        return accentBlue;
    if (name.contains ("compressor"))
        return accentOrange;
    if (name.contains ("eq"))
        return ledGreen;
    if (name.contains ("filtro"))
        return accentBlue;
    return ledYellow;
}

float fontScaleFor (float globalScale)
{
    if (!(globalScale < 1.0f)) // 1 or more, or not a number
        return 1.0f;

    const auto p = std::pow (1.0f / globalScale, controls::fontShrinkExponent);
    if (!(p > 1.0f))
        return 1.0f;
    return std::min (p, controls::maxFontCompensation);
}

juce::Font font (float height, bool bold)
{
    const auto k = fontScaleFor (juce::Desktop::getInstance().getGlobalScaleFactor());
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), std::max (height * k, 1.0f),
                       bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace kzr::theme
