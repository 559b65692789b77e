#!/usr/bin/env python3
"""Draws the publish dialog's button pictures: a folder (16 x 16) for the browse buttons and a
target mark (14 x 14) for the view-limit buttons, each normal and selected. Standard library
only; run it again after changing a drawing."""
import os

from pngwrite import write_png

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "publish")


CLEAR = (0, 0, 0, 0)


def folder(body, tab, edge):
    img = [[CLEAR] * 16 for _ in range(16)]
    for y in range(16):
        for x in range(16):
            if 2 <= y <= 3 and 1 <= x <= 6:
                img[y][x] = tab
            elif 4 <= y <= 13 and 1 <= x <= 14:
                border = y in (4, 13) or x in (1, 14)
                img[y][x] = edge if border else body
    # three dots: "choose ..."
    for x in (5, 8, 11):
        img[10][x] = edge
    return img


def target(ring, centre):
    img = [[CLEAR] * 14 for _ in range(14)]
    c = 6.5
    for y in range(14):
        for x in range(14):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if 4.6 <= d <= 6.2:
                img[y][x] = ring
            elif x in (6, 7) or y in (6, 7):
                if d <= 3.2:
                    img[y][x] = centre
    return img


os.makedirs(HERE, exist_ok=True)
write_png(os.path.join(HERE, "publish_browse.png"),
          folder((236, 196, 92, 255), (214, 168, 60, 255), (120, 86, 20, 255)))
write_png(os.path.join(HERE, "publish_browse_selected.png"),
          folder((250, 222, 140, 255), (236, 196, 92, 255), (40, 90, 170, 255)))
write_png(os.path.join(HERE, "publish_limit.png"),
          target((60, 60, 70, 255), (200, 40, 40, 255)))
write_png(os.path.join(HERE, "publish_limit_selected.png"),
          target((40, 90, 170, 255), (240, 90, 40, 255)))
