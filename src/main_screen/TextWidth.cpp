#include "main_screen/TextWidth.h"

namespace kzr::textwidth
{
// Lays the text out at the origin, then measures the bounds of all glyphs, whitespace included.
float ofGlyphs (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace kzr::textwidth
