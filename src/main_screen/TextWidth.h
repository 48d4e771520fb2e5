#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kzr::textwidth
{
// Width of the union of the text's glyph bounds, laid out on one line without
// a width limit (JUCE 7.0.5 has no GlyphArrangement::getStringWidth).
float ofGlyphs (const juce::Font& font, const juce::String& text);
} // namespace kzr::textwidth
