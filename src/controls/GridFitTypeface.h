#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kzr
{
// Another typeface with its glyphs fitted to the pixel rows before they are
// rasterised: the top and bottom of every contour land on whole rows, and two
// edges that were apart stay at least one row apart. The toolkit thickens
// light glyphs on dark ground, so a gap under a pixel high that falls across
// two rows (the dot of a bold "i" at 14 px) would otherwise fill with ink.
// Names, metrics and outlines are the wrapped typeface's own.
class GridFitTypeface : public juce::Typeface
{
public:
    explicit GridFitTypeface (juce::Typeface::Ptr wrapped);
    ~GridFitTypeface() override;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override;
    bool isHinted() const override;

    // The outline moved row by row as getEdgeTableForGlyph draws it: pixels,
    // baseline at y = 0. Unchanged when the transform rotates or shears.
    static juce::Path fitToRows (const juce::Path& outline, const juce::AffineTransform& transform);

private:
    juce::Typeface::Ptr wrapped;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridFitTypeface)
};
} // namespace kzr
