#include "controls/GridFitTypeface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kzr
{
namespace
{
    // Edges closer than this (in pixels) go to the same row.
    constexpr float sameRow = 0.3f;
    // Edges closer than this keep their distance in whole rows (dots, marks,
    // strokes); farther ones only stay apart, so that the x-height and the
    // cap height go to the same rows in every glyph.
    constexpr float keepsDistance = 2.5f;

    struct Knot
    {
        float from;
        float to;
    };

    // Top and bottom of a contour's curves (not of their control points).
    void addEdgesOf (const juce::Path& contour, std::vector<float>& edges)
    {
        float top = std::numeric_limits<float>::max();
        float bottom = std::numeric_limits<float>::lowest();
        for (juce::PathFlatteningIterator it (contour); it.next();)
        {
            top = std::min ({top, it.y1, it.y2});
            bottom = std::max ({bottom, it.y1, it.y2});
        }
        if (top <= bottom)
            edges.insert (edges.end(), {top, bottom});
    }

    // The top and bottom of every contour, in the path's own units, in order.
    std::vector<float> contourEdges (const juce::Path& path)
    {
        std::vector<float> edges;
        juce::Path contour;
        for (juce::Path::Iterator it (path); it.next();)
        {
            switch (it.elementType)
            {
                case juce::Path::Iterator::startNewSubPath:
                    addEdgesOf (contour, edges);
                    contour.clear();
                    contour.startNewSubPath (it.x1, it.y1);
                    break;
                case juce::Path::Iterator::lineTo:
                    contour.lineTo (it.x1, it.y1);
                    break;
                case juce::Path::Iterator::quadraticTo:
                    contour.quadraticTo (it.x1, it.y1, it.x2, it.y2);
                    break;
                case juce::Path::Iterator::cubicTo:
                    contour.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                    break;
                case juce::Path::Iterator::closePath:
                    contour.closeSubPath();
                    break;
                default:
                    break;
            }
        }
        addEdgesOf (contour, edges);

        std::sort (edges.begin(), edges.end());
        return edges;
    }

    // Rows for the edges: the edge nearest the baseline goes to its nearest row;
    // from there outwards each edge goes to its nearest row unless that would
    // bring it too close to its inner neighbour, in which case it moves
    // outwards. So the baseline and the x-height stay where rounding puts
    // them, and a mark above or below the body keeps its size and a clear row.
    std::vector<Knot> rowsFor (const std::vector<float>& edges)
    {
        std::vector<Knot> knots (edges.size());
        if (edges.empty())
            return knots;

        size_t pivot = 0;
        for (size_t i = 1; i < edges.size(); ++i)
            if (std::abs (edges[i]) < std::abs (edges[pivot]))
                pivot = i;
        knots[pivot] = {edges[pivot], std::round (edges[pivot])};

        const auto place = [&] (size_t i, size_t inner, float outward)
        {
            const float gap = std::abs (edges[i] - edges[inner]);
            const float innerRow = knots[inner].to;
            const float rows = gap < keepsDistance ? std::max (1.0f, std::round (gap)) : 1.0f;
            float row = std::round (edges[i]);

            if (gap < sameRow)
                row = innerRow;
            else if ((row - innerRow) * outward < rows)
                row = innerRow + outward * rows;

            knots[i] = {edges[i], row};
        };

        for (size_t i = pivot; i-- > 0;)
            place (i, i + 1, -1.0f);
        for (size_t i = pivot + 1; i < edges.size(); ++i)
            place (i, i - 1, 1.0f);
        return knots;
    }

    float mapThrough (const std::vector<Knot>& knots, float y)
    {
        if (y <= knots.front().from)
            return y + knots.front().to - knots.front().from;
        if (y >= knots.back().from)
            return y + knots.back().to - knots.back().from;

        const auto next =
            std::upper_bound (knots.begin(), knots.end(), y, [] (float v, const Knot& k) { return v < k.from; });
        const auto& b = *next;
        const auto& a = *(next - 1);
        const float span = b.from - a.from;
        return span > 0.0f ? a.to + (y - a.from) * (b.to - a.to) / span : a.to;
    }
} // namespace

GridFitTypeface::GridFitTypeface (juce::Typeface::Ptr typeface)
    : juce::Typeface (typeface->getName(), typeface->getStyle())
    , wrapped (std::move (typeface))
{
}

GridFitTypeface::~GridFitTypeface() = default;

float GridFitTypeface::getAscent() const
{
    return wrapped->getAscent();
}

float GridFitTypeface::getDescent() const
{
    return wrapped->getDescent();
}

float GridFitTypeface::getHeightToPointsFactor() const
{
    return wrapped->getHeightToPointsFactor();
}

float GridFitTypeface::getStringWidth (const juce::String& text)
{
    return wrapped->getStringWidth (text);
}

void GridFitTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                         juce::Array<float>& xOffsets)
{
    wrapped->getGlyphPositions (text, glyphs, xOffsets);
}

bool GridFitTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    return wrapped->getOutlineForGlyph (glyphNumber, path);
}

bool GridFitTypeface::isHinted() const
{
    return wrapped->isHinted();
}

juce::Path GridFitTypeface::fitToRows (const juce::Path& outline, const juce::AffineTransform& transform)
{
    auto path = outline;
    path.applyTransform (transform);

    if (transform.mat01 != 0.0f || transform.mat10 != 0.0f)
        return path;

    const auto knots = rowsFor (contourEdges (path));
    if (knots.empty())
        return path;

    juce::Path fitted;
    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                fitted.startNewSubPath (it.x1, mapThrough (knots, it.y1));
                break;
            case juce::Path::Iterator::lineTo:
                fitted.lineTo (it.x1, mapThrough (knots, it.y1));
                break;
            case juce::Path::Iterator::quadraticTo:
                fitted.quadraticTo (it.x1, mapThrough (knots, it.y1), it.x2, mapThrough (knots, it.y2));
                break;
            case juce::Path::Iterator::cubicTo:
                fitted.cubicTo (it.x1, mapThrough (knots, it.y1), it.x2, mapThrough (knots, it.y2), it.x3,
                                mapThrough (knots, it.y3));
                break;
            case juce::Path::Iterator::closePath:
                fitted.closeSubPath();
                break;
            default:
                break;
        }
    }
    fitted.setUsingNonZeroWinding (path.isUsingNonZeroWinding());
    return fitted;
}

juce::EdgeTable* GridFitTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float)
{
    juce::Path outline;
    if (!wrapped->getOutlineForGlyph (glyphNumber, outline) || outline.isEmpty())
        return nullptr;

    const auto fitted = fitToRows (outline, transform);
    return new juce::EdgeTable (fitted.getBounds().getSmallestIntegerContainer().expanded (1, 0), fitted, {});
}
} // namespace kzr
