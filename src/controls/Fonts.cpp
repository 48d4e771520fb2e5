#include "controls/Fonts.h"

#include "controls/GridFitTypeface.h"

#include <KZRBrandData.h>

#include <algorithm>

namespace kzr::fonts
{
namespace
{
    juce::Typeface::Ptr displayTypeface()
    {
        static const juce::Typeface::Ptr typeface = new GridFitTypeface (juce::Typeface::createSystemTypefaceFor (
            KZRBrandData::PoppinsBold_ttf, (size_t) KZRBrandData::PoppinsBold_ttfSize));
        return typeface;
    }
} // namespace

juce::Font display (float height)
{
    // JUCE 7.0.5 has no FontOptions: a font made from the typeface keeps it
    // through withHeight.
    return juce::Font (displayTypeface()).withHeight (std::max (1.0f, height));
}
} // namespace kzr::fonts
