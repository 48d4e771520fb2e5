#!/usr/bin/env python3
"""Writes the program's word mark, "korvala" in plain geometric letters.

The letters are built from polygons in a 345.5 x 100 box (y downwards), then
written as one path in tenths of a unit with y upwards, under a group that
scales, moves and flips it back into the box. Every solid piece winds the same
way and every counter the other way, so the nonzero rule unites the pieces.
The path's fill "#000000" is the only colour: the program recolours the mark by
replacing that text.

    python3 scripts/wordmark.py > src/resources/korvala.svg
"""

import math

STROKE = 13.0  # stem and bowl thickness
TOP = 0.0  # ascenders
X_TOP = 30.0  # x-height
BASE = 74.0  # baseline (the word "player" beside the mark sits on it)
BAR = (91.0, 100.0)  # underline
BOWL_R = 24.0
WIDTH = 345.5


def area(points):
    return sum(x1 * y2 - x2 * y1 for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1])) / 2.0


def oriented(points, clockwise=True):
    # y grows downwards here, so a positive shoelace area runs clockwise on screen.
    return points if (area(points) > 0) == clockwise else list(reversed(points))


def rect(x0, y0, x1, y1):
    return [oriented([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])]


def arc(cx, cy, r, a0, a1, steps):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def ring(cx, cy, outer, inner):
    return [oriented(arc(cx, cy, outer, 0, 360, 72)[:-1]),
            oriented(arc(cx, cy, inner, 0, 360, 72)[:-1], clockwise=False)]


def band(cx, cy, outer, inner, a0, a1):
    steps = max(4, int(abs(a1 - a0) / 5))
    return [oriented(arc(cx, cy, outer, a0, a1, steps) + list(reversed(arc(cx, cy, inner, a0, a1, steps))))]


def stroke(x1, y1, x2, y2, width):
    dx, dy = x2 - x1, y2 - y1
    n = math.hypot(dx, dy)
    ox, oy = -dy / n * width / 2, dx / n * width / 2
    return [oriented([(x1 + ox, y1 + oy), (x2 + ox, y2 + oy), (x2 - ox, y2 - oy), (x1 - ox, y1 - oy)])]


def bowl_centre_y():
    return (X_TOP + BASE) / 2.0


def letter_k(x):
    s = STROKE
    shapes = rect(x, TOP, x + s, BASE)
    shapes += stroke(x + s - 2, 60, x + 42, X_TOP + 4, s)
    shapes += stroke(x + 20, 50, x + 44, BASE - 5, s + 1)
    shapes += rect(x + 34, X_TOP, x + 50, X_TOP + 8)
    shapes += rect(x + 36, BASE - 8, x + 52, BASE)
    return shapes, 52


def letter_o(x):
    r = BOWL_R
    return ring(x + r, bowl_centre_y(), r, r - STROKE), 2 * r


def letter_r(x):
    s = STROKE
    shapes = rect(x, X_TOP, x + s, BASE)
    shapes += band(x + 32, bowl_centre_y(), BASE - bowl_centre_y(), BASE - bowl_centre_y() - s, 180, 270)
    shapes += rect(x + 31, X_TOP, x + 38, X_TOP + s)
    return shapes, 38


def letter_v(x):
    return [oriented([(x, X_TOP), (x + 14, X_TOP), (x + 25, BASE - 17), (x + 36, X_TOP), (x + 50, X_TOP),
                      (x + 32, BASE), (x + 18, BASE)])], 50


def letter_a(x):
    r = BOWL_R
    shapes = ring(x + r, bowl_centre_y(), r, r - STROKE)
    shapes += rect(x + 2 * r - STROKE, X_TOP, x + 2 * r, BASE)
    return shapes, 2 * r


def letter_l(x):
    return rect(x, TOP, x + STROKE, BASE), STROKE


def layout():
    letters = [letter_k, letter_o, letter_r, letter_v, letter_a, letter_l, letter_a]
    widths = [f(0)[1] for f in letters]
    gap = (WIDTH - sum(widths)) / (len(letters) - 1)
    shapes, x = [], 0.0
    for f in letters:
        piece, w = f(x)
        shapes += piece
        x += w + gap
    shapes += rect(0, BAR[0], WIDTH, BAR[1])
    return shapes


def path_data(shapes):
    parts = []
    for points in shapes:
        traced = [(round(x * 10), round((100 - y) * 10)) for x, y in points]
        (x0, y0), rest = traced[0], traced[1:]
        parts.append("M%d %d" % (x0, y0) + "".join(" L%d %d" % p for p in rest) + " Z")
    return "\n".join(parts)


def main():
    print('<?xml version="1.0" encoding="UTF-8" standalone="no"?>')
    print('<svg xmlns="http://www.w3.org/2000/svg" version="1.1" viewBox="0 0 345.5 100" width="345.5" '
          'height="100">')
    print('<g transform="translate(0,100) scale(0.1,-0.1)">')
    print('<path fill="#000000" fill-rule="nonzero" d="' + path_data(layout()) + '"/>')
    print('</g>')
    print('</svg>')


if __name__ == "__main__":
    main()
