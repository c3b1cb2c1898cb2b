#!/usr/bin/env python3
"""Draws the element tree's state, expander and kind icons into the folder "tree" (PNG, RGBA).

Uses the shapes of make_icons.py; run it in this folder and commit the PNG files it writes.
"""

import os

from make_icons import BLUE, GREY, INK, PAPER, RED, YELLOW, Icon


def eye(icon, colour):
    for x in range(3, 29):
        half = int(9 * (1 - ((x - 16) / 13.0) ** 2))
        icon.dot(x, 16 - half, colour)
        icon.dot(x, 16 + half, colour)
        icon.dot(x, 15 - half, colour)
        icon.dot(x, 17 + half, colour)
    icon.disc(16, 16, 4, colour)


def draw_all():
    icons = {}

    def new(name):
        icons[name] = Icon()
        return icons[name]

    eye(new("visible.png"), INK)
    i = new("invisible.png")
    eye(i, GREY)
    i.line(5, 27, 27, 5, RED, 3)
    i = new("locked.png")
    i.fill(7, 15, 24, 28, YELLOW)
    i.frame(7, 15, 24, 28, INK, 2)
    i.ring(16, 12, 7, INK, 3)
    i.fill(8, 13, 23, 14, (0, 0, 0, 0))
    i.fill(15, 19, 16, 24, INK)
    i = new("triangle.png")
    i.triangle([(8, 4), (8, 28), (26, 16)], INK)
    i = new("remove.png")
    i.disc(16, 16, 13, RED)
    i.fill(8, 14, 23, 17, PAPER)
    i = new("element_marker.png")
    i.disc(16, 12, 9, BLUE)
    i.triangle([(8, 15), (24, 15), (16, 30)], BLUE)
    i.disc(16, 12, 3, PAPER)
    i = new("skin_svg.png")
    i.fill(4, 4, 27, 27, PAPER)
    i.frame(4, 4, 27, 27, INK, 1)
    i.ring(13, 13, 6, BLUE, 2)
    i.triangle([(16, 26), (26, 26), (21, 16)], RED)
    return icons


if __name__ == "__main__":
    for name, icon in draw_all().items():
        icon.save(os.path.join("tree", name))
