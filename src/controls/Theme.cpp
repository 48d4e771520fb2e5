/*
 * Computes the theme's derived values: layer colours from a fixed, clamped table, a tint chosen by
 * substrings of a group name, and the font rule. font() combines one grid-fitted typeface per
 * weight, each built once, with fontScaleFor's compensation for desktop scales below 1.
 */
#include "controls/Theme.h"

#include "controls/GridFitTypeface.h"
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
    // Out-of-range layers clamp, so -3 gives the first colour and 12 gives the last.
    return colours[(size_t) juce::jlimit (0, controls::layerColourCount - 1, layer)];
}

juce::Colour groupTint (const juce::String& groupName)
{
    const auto name = groupName.toLowerCase();

    // The first matching test wins, so a name containing both "delay" and "reverb" is tinted
    // purple; a name matching none gets yellow.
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

    // Below scale 1 the height is raised by (1/scale) to the power fontShrinkExponent; for
    // example, scale 0.5 gives 2 to that power before the cap.
    const auto p = std::pow (1.0f / globalScale, controls::fontShrinkExponent);
    // Catches a non-number result, or an exponent that would not enlarge the height.
    if (!(p > 1.0f))
        return 1.0f;
    return std::min (p, controls::maxFontCompensation);
}

namespace
{
    juce::Typeface::Ptr fittedSans (int style)
    {
        const juce::Font system (juce::Font::getDefaultSansSerifFontName(), 10.0f, style);
        return new GridFitTypeface (system.getTypefacePtr());
    }
} // namespace

juce::Font font (float height, bool bold)
{
    // The default sans-serif faces, fitted to the pixel rows so that small
    // light texts keep every stroke; one of each for the program's life.
    static const juce::Typeface::Ptr plainFace = fittedSans (juce::Font::plain);
    static const juce::Typeface::Ptr boldFace = fittedSans (juce::Font::bold);

    const auto k = fontScaleFor (juce::Desktop::getInstance().getGlobalScaleFactor());
    // The scaled height never falls below 1.
    return juce::Font (bold ? boldFace : plainFace).withHeight (std::max (height * k, 1.0f));
}
} // namespace kzr::theme
