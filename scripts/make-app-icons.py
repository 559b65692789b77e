#!/usr/bin/env python3
"""Draws the program's desktop icon (a navy tile, a gold ring, green mountains) at the sizes the
desktop's icon theme looks for, and writes the same drawing as SVG. Standard library only; run it
again after changing the drawing."""
import os

from pngwrite import write_png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "desktop")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SAMPLES = 4  # per axis, per pixel

# The drawing on a 64-unit square.
TILE = (2.0, 2.0, 62.0, 62.0, 8.0)  # left, top, right, bottom, corner radius
NAVY = (30, 60, 110)
RING = (32.0, 33.5, 22.0, 25.0)  # centre x, y, inner and outer radius
GOLD = (250, 200, 60)
MOUNTAINS = [(8.0, 46.0), (21.5, 22.5), (32.5, 35.5), (42.5, 26.5), (56.0, 46.0)]
GREEN = (120, 200, 140)


def in_tile(x, y):
    left, top, right, bottom, r = TILE
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_polygon(x, y, points):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def colour_at(x, y):
    if not in_tile(x, y):
        return None
    cx, cy, inner, outer = RING
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    if inner * inner <= d2 <= outer * outer:
        return GOLD
    if d2 < inner * inner and in_polygon(x, y, MOUNTAINS):
        return GREEN
    return NAVY


def render(size):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * 64.0 / size
                    y = (py + (sy + 0.5) / SAMPLES) * 64.0 / size
                    c = colour_at(x, y)
                    if c:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            row.append((0, 0, 0, 0) if n == 0 else
                       (round(acc[0] / n), round(acc[1] / n), round(acc[2] / n),
                        round(255 * n / SAMPLES ** 2)))
        rows.append(row)
    return rows


def write_svg(path):
    left, top, right, bottom, r = TILE
    cx, cy, inner, outer = RING
    hex_ = lambda c: "#%02x%02x%02x" % c
    points = " ".join("%g,%g" % p for p in MOUNTAINS)
    with open(path, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">\n'
                '  <defs><clipPath id="inside"><circle cx="%g" cy="%g" r="%g"/></clipPath></defs>\n'
                '  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>\n'
                '  <polygon points="%s" fill="%s" clip-path="url(#inside)"/>\n'
                '  <circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>\n'
                '</svg>\n' % (cx, cy, inner, left, top, right - left, bottom - top, r, hex_(NAVY),
                              points, hex_(GREEN), cx, cy, (inner + outer) / 2, hex_(GOLD),
                              outer - inner))


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in SIZES:
        write_png(os.path.join(OUT, "velmora-%d.png" % size), render(size))
    write_svg(os.path.join(OUT, "velmora.svg"))


if __name__ == "__main__":
    main()
