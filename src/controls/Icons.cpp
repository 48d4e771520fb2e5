/*
 * Builds each pictogram as a path in a 24 × 24 design box, scales it into a rectangle and draws
 * it. Simple shapes are built inline in designPath's switch. Shapes that need loops or many points
 * come from small helpers. fittedPath handles both ordinary shapes and single straight lines,
 * which the library's fit leaves unscaled. isFilled decides between filling and stroking. Nothing
 * is cached: every call rebuilds the path from scratch.
 */
#include "controls/Icons.h"

#include "controls/Limits.h"

#include <cmath>
#include <initializer_list>

namespace kzr::icons
{
namespace
{
    using P = juce::Point<float>;

    // The first point starts a new subpath and the rest join it, so an empty list adds nothing;
    // `closed` joins the last point back to the first.
    void addPolyline (juce::Path& path, std::initializer_list<P> points, bool closed = false)
    {
        bool first = true;
        for (const auto& p : points)
        {
            if (first)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
            first = false;
        }
        if (closed)
            path.closeSubPath();
    }

    // Each line gets its own subpath, so it is never joined to the previous stroke.
    void addLine (juce::Path& path, float x1, float y1, float x2, float y2)
    {
        path.startNewSubPath (x1, y1);
        path.lineTo (x2, y2);
    }

    // The circle is given as the ellipse in its bounding square.
    void addCircle (juce::Path& path, float cx, float cy, float radius)
    {
        path.addEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    }

    // Arc of radius 7.5 about (12, 12.5). The angle runs clockwise from straight up (x from sin, y
    // from minus cos). It leaves 0.6 rad open on each side of the top, where the power icon's
    // vertical bar goes.
    void addPowerArc (juce::Path& path)
    {
        constexpr float cx = 12.0f, cy = 12.5f, r = 7.5f;
        constexpr float start = 0.6f;
        const float end = juce::MathConstants<float>::twoPi - 0.6f;
        auto pointAt = [&] (float a) { return P (cx + r * std::sin (a), cy - r * std::cos (a)); };

        path.startNewSubPath (pointAt (start));
        // Straight steps of 0.05 rad approximate the arc; the loop stops short of `end`, so the
        // final lineTo closes it exactly there.
        for (float a = start + 0.05f; a < end; a += 0.05f)
            path.lineTo (pointAt (a));
        path.lineTo (pointAt (end));
    }

    // A closed ten-point polygon, drawn filled.
    juce::Path star()
    {
        juce::Path p;
        addPolyline (p,
                     {P (2.0f, 12.0f), P (8.60213f, 9.53130f), P (8.90983f, 2.48943f), P (13.29787f, 8.00556f),
                      P (20.09017f, 6.12215f), P (16.2f, 12.0f), P (20.09017f, 17.87785f), P (13.29787f, 15.99444f),
                      P (8.90983f, 21.51057f), P (8.60213f, 14.46870f)},
                     true);
        return p;
    }

    // Eight teeth are rotated in 45° steps about the origin, so the whole gear is built centred on
    // (0, 0) and moved to (12, 12) only at the end.
    juce::Path gear()
    {
        juce::Path p;
        for (int i = 0; i < 8; ++i)
        {
            juce::Path tooth;
            tooth.addRectangle (-1.7f, -11.0f, 3.4f, 4.5f);
            tooth.applyTransform (juce::AffineTransform::rotation ((float) i * juce::MathConstants<float>::pi / 4.0f));
            p.addPath (tooth);
        }
        addCircle (p, 0.0f, 0.0f, 8.0f);
        addCircle (p, 0.0f, 0.0f, 3.5f);
        p.applyTransform (juce::AffineTransform::translation (12.0f, 12.0f));
        // Even-odd filling turns the inner circle of radius 3.5 into a hole in the body of radius
        // 8.
        p.setUsingNonZeroWinding (false);
        return p;
    }

    // A circle of radius 10 about the centre, plus five small circles of radius 1.3 at the listed
    // points.
    juce::Path midi()
    {
        juce::Path p;
        addCircle (p, 12.0f, 12.0f, 10.0f);
        for (const auto& c : {P (6.407765f, 14.174146f), P (8.612145f, 16.952013f), P (12.0f, 18.0f),
                              P (15.387855f, 16.952013f), P (17.592235f, 14.174146f)})
            addCircle (p, c.x, c.y, 1.3f);
        return p;
    }

    // One point per design unit from x = 2 to 22, so the curve is a 20-segment polyline of
    // amplitude 6 about y = 12. At x = 3 the point is 12 − 6·sin 0.62.
    juce::Path wave()
    {
        juce::Path p;
        p.startNewSubPath (2.0f, 12.0f);
        for (int x = 3; x <= 22; ++x)
            p.lineTo ((float) x, 12.0f - 6.0f * std::sin (0.62f * (float) (x - 2)));
        return p;
    }

    // Only these three are drawn filled; every other kind is stroked.
    bool isFilled (Kind kind)
    {
        return kind == Kind::star || kind == Kind::gear || kind == Kind::midi;
    }
} // namespace

// Kinds built by a helper return at once; the rest add to `p`. A value matching no case leaves `p`
// empty.
juce::Path designPath (Kind kind)
{
    juce::Path p;
    switch (kind)
    {
        case Kind::folder:
            addPolyline (p, {P (2, 6), P (9, 6), P (11, 8), P (22, 8), P (22, 20), P (2, 20)}, true);
            addLine (p, 2, 11, 22, 11);
            break;
        case Kind::star:
            return star();
        case Kind::save:
            // Outer rounded square plus two rectangles, all stroked.
            p.addRoundedRectangle (3.0f, 3.0f, 18.0f, 18.0f, 2.0f);
            p.addRectangle (7.0f, 3.0f, 10.0f, 6.0f);
            p.addRectangle (7.0f, 13.0f, 10.0f, 8.0f);
            break;
        case Kind::shuffle:
            addPolyline (p, {P (3, 7), P (8, 7), P (16, 17), P (21, 17)});
            addPolyline (p, {P (3, 17), P (8, 17), P (16, 7), P (21, 7)});
            addPolyline (p, {P (18, 4), P (21, 7), P (18, 10)});
            addPolyline (p, {P (18, 14), P (21, 17), P (18, 20)});
            break;
        case Kind::gear:
            return gear();
        case Kind::power:
            addPowerArc (p);
            addLine (p, 12, 3, 12, 11);
            break;
        case Kind::empty:
            addCircle (p, 12.0f, 12.0f, 8.0f);
            addLine (p, 7, 17, 17, 7);
            break;
        case Kind::chevronLeft:
            addPolyline (p, {P (15, 5), P (8, 12), P (15, 19)});
            break;
        case Kind::chevronRight:
            addPolyline (p, {P (9, 5), P (16, 12), P (9, 19)});
            break;
        case Kind::list:
            addLine (p, 4, 6, 20, 6);
            addLine (p, 4, 12, 20, 12);
            addLine (p, 4, 18, 20, 18);
            break;
        case Kind::close:
            addLine (p, 6, 6, 18, 18);
            addLine (p, 18, 6, 6, 18);
            break;
        case Kind::midi:
            return midi();
        case Kind::plus:
            addLine (p, 12, 4, 12, 20);
            addLine (p, 4, 12, 20, 12);
            break;
        case Kind::minus:
            addLine (p, 4, 12, 20, 12);
            break;
        // Outline, two dividers and three short rectangles, all stroked like the other outline
        // icons.
        case Kind::keyboard:
            p.addRoundedRectangle (2.0f, 5.0f, 20.0f, 14.0f, 1.5f);
            addLine (p, 8, 5, 8, 19);
            addLine (p, 14, 5, 14, 19);
            p.addRectangle (4.6f, 5.0f, 2.8f, 8.0f);
            p.addRectangle (10.6f, 5.0f, 2.8f, 8.0f);
            p.addRectangle (16.6f, 5.0f, 2.8f, 8.0f);
            break;
        case Kind::plug:
            p.addRoundedRectangle (7.0f, 9.0f, 10.0f, 8.0f, 1.5f);
            addLine (p, 9.5f, 9, 9.5f, 4);
            addLine (p, 14.5f, 9, 14.5f, 4);
            addLine (p, 12, 17, 12, 21);
            break;
        case Kind::wave:
            return wave();
        case Kind::sliders:
            addLine (p, 6, 3, 6, 21);
            addLine (p, 12, 3, 12, 21);
            addLine (p, 18, 3, 18, 21);
            addLine (p, 3, 8, 9, 8);
            addLine (p, 9, 15, 15, 15);
            addLine (p, 15, 7, 21, 7);
            break;
        case Kind::sharp:
            addLine (p, 9, 3, 7, 21);
            addLine (p, 16, 3, 14, 21);
            addLine (p, 4, 9, 19, 7);
            addLine (p, 4, 16, 19, 14);
            break;
    }
    return p;
}

// A path whose bounds are empty in both directions comes back untransformed.
juce::Path fittedPath (Kind kind, juce::Rectangle<float> area)
{
    auto path = designPath (kind);
    const auto b = path.getBounds();
    const auto bw = b.getWidth(), bh = b.getHeight();

    if (bw > 0.0f && bh > 0.0f)
    {
        // The proportions are kept, so the longer side of the design fits the area and the shorter
        // one is centred.
        path.applyTransform (path.getTransformToScaleToFit (area, true, juce::Justification::centred));
    }
    else if (bw > 0.0f || bh > 0.0f)
    {
        // A single straight line: getTransformToScaleToFit would leave it as
        // it is, so scale it along its own axis about the area's centre.
        const auto scale = (bw > 0.0f ? area.getWidth() : area.getHeight()) / std::max (bw, bh);
        // For the minus icon the bounds are 16 wide and 0 high. In a 20-pixel-wide area the scale
        // is 20 / 16 = 1.25, so the line spans the full width, centred.
        path.applyTransform (juce::AffineTransform::translation (-b.getCentreX(), -b.getCentreY())
                                 .scaled (scale)
                                 .translated (area.getCentreX(), area.getCentreY()));
    }
    return path;
}

void draw (juce::Graphics& g, Kind kind, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto path = fittedPath (kind, area);
    // This happens only for a kind that designPath leaves empty.
    if (path.isEmpty())
        return;

    g.setColour (colour);
    // Strokes use curved joints and rounded ends.
    if (isFilled (kind))
        g.fillPath (path);
    else
        g.strokePath (path, juce::PathStrokeType (controls::iconStrokeWidth, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
}
} // namespace kzr::icons
