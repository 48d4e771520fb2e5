/*
 * Computes the main window's start size and, when the content is wider than the display's usable
 * width, a desktop scale below 1 that makes it fit.
 */
#include "shell/ScreenFit.h"

#include "shell/Limits.h"

namespace kzr::screenfit
{
Fit fitToScreen (std::optional<juce::Rectangle<float>> userArea, int contentWidth, int contentHeight)
{
    Fit fit;
    fit.width = contentWidth;
    fit.height = contentHeight;

    if (!userArea.has_value() || contentWidth <= 0)
        return fit;

    const int availableWidth = juce::jmax (0, juce::roundToInt (userArea->getWidth()) - limits::screenSideMargin);

    // A display with no usable width would give a zero scale: keep the content size.
    if (availableWidth == 0)
        return fit;

    auto scale = (float) availableWidth / (float) contentWidth;

    if (scale < 1.0f)
    {
        fit.setsGlobalScale = true;
        fit.globalScale = scale;
    }
    else
    {
        scale = 1.0f;
    }

    const int availableHeight = juce::jmax (0, juce::roundToInt (userArea->getHeight()) - limits::screenSideMargin) -
                                limits::screenHeightExtraMargin;
    // The height is in logical units under the scale, so it grows by 1/scale: a usable width of
    // 960 for content 1200 gives 0.8, and a usable height of 600 then allows 750, capped at the
    // content height.
    const int fittedHeight = juce::roundToInt ((float) availableHeight / scale);

    fit.height = juce::jmin (contentHeight, fittedHeight);
    return fit;
}
} // namespace kzr::screenfit
