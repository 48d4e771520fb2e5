/*
 * Turns the embedded SVG word mark into drawables of any colour. get looks the colour up in a map
 * held by a Cache singleton. On a miss it replaces the SVG's black fill with the colour's RGB,
 * parses the text and stores the result under the full ARGB value. The toolkit deletes the Cache
 * at shut-down; its destructor clears the pointer. aspectRatio measures the opaque black drawable
 * once and keeps that number.
 */
#include "main_screen/BrandWordmark.h"

#include "main_screen/Limits.h"

#include <KZRBrandData.h>

namespace kzr
{
BrandWordmark::Cache* BrandWordmark::Cache::instance = nullptr;

BrandWordmark::Cache::~Cache()
{
    // A get after shut-down sees null here and builds a fresh cache instead of using the deleted
    // one.
    instance = nullptr;
}

juce::String BrandWordmark::svgText()
{
    return juce::String::fromUTF8 (KZRBrandData::korvala_svg, KZRBrandData::korvala_svgSize);
}

juce::String BrandWordmark::recolouredSvg (const juce::String& svg, juce::Colour colour)
{
    // The alpha byte is masked off and the hex is zero-padded. For example, 0xff0000ff gives "ff",
    // which is padded to "0000ff" and written as "#0000FF".
    const auto rgb = juce::String::toHexString ((int) (colour.getARGB() & 0x00ffffffu)).paddedLeft ('0', 6);
    return svg.replace ("#000000", "#" + rgb.toUpperCase());
}

std::unique_ptr<juce::Drawable> BrandWordmark::parse (const juce::String& svg)
{
    // JUCE 7.0.5 has no createFromSVGString: parse the XML, then the SVG.
    if (auto xml = juce::parseXML (svg))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

juce::Drawable* BrandWordmark::get (juce::Colour colour)
{
    if (Cache::instance == nullptr)
        Cache::instance = new Cache();

    auto& drawables = Cache::instance->drawables;
    const auto key = colour.getARGB();
    if (const auto found = drawables.find (key); found != drawables.end())
        return found->second.get();

    // A failed parse still leaves a null entry under the key, so later calls for that colour
    // return null without parsing again.
    auto& slot = drawables[key];
    slot = parse (recolouredSvg (svgText(), colour));
    return slot.get();
}

float BrandWordmark::aspectRatioOf (const juce::Drawable* drawable)
{
    if (drawable == nullptr)
        return limits::wordmarkFallbackRatio;

    // Measured after the drawable's own transform, so the ratio matches what drawWithin will
    // place.
    const auto bounds = drawable->getDrawableBounds().transformedBy (drawable->getTransform());
    if (bounds.getHeight() <= 0.0f)
        return limits::wordmarkFallbackRatio;
    return bounds.getWidth() / bounds.getHeight();
}

float BrandWordmark::aspectRatio()
{
    // Computed on the first call only.
    static const float ratio = aspectRatioOf (get (juce::Colour (0xff000000)));
    return ratio;
}
} // namespace kzr
