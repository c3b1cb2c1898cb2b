#!/usr/bin/env python3
"""Draws the skin editor's 32 x 32 icons into this folder (PNG, RGBA).

The icons are simple shapes drawn here, so that they can be redrawn or changed without an image
editor: run this script in its folder and commit the PNG files it writes.
"""

import math
import struct
import zlib

SIZE = 32

INK = (40, 48, 64, 255)
BLUE = (38, 117, 197, 255)
RED = (210, 50, 40, 255)
GREEN = (91, 161, 73, 255)
PAPER = (250, 250, 245, 255)
YELLOW = (240, 200, 60, 255)
GREY = (150, 150, 150, 255)


class Icon:
    def __init__(self):
        self.pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.pixels[int(y)][int(x)] = colour

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour, width=2):
        self.fill(x0, y0, x1, y0 + width - 1, colour)
        self.fill(x0, y1 - width + 1, x1, y1, colour)
        self.fill(x0, y0, x0 + width - 1, y1, colour)
        self.fill(x1 - width + 1, y0, x1, y1, colour)

    def line(self, x0, y0, x1, y1, colour, width=2):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            for dx in range(width):
                for dy in range(width):
                    self.dot(round(x - width / 2 + dx + 0.5), round(y - width / 2 + dy + 0.5), colour)

    def disc(self, cx, cy, r, colour):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.dot(x, y, colour)

    def ring(self, cx, cy, r, colour, width=2):
        for y in range(SIZE):
            for x in range(SIZE):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r - width <= d <= r:
                    self.dot(x, y, colour)

    def triangle(self, points, colour):
        (ax, ay), (bx, by), (cx, cy) = points

        def side(px, py, qx, qy, x, y):
            return (qx - px) * (y - py) - (qy - py) * (x - px)

        for y in range(SIZE):
            for x in range(SIZE):
                px, py = x + 0.5, y + 0.5
                s1 = side(ax, ay, bx, by, px, py)
                s2 = side(bx, by, cx, cy, px, py)
                s3 = side(cx, cy, ax, ay, px, py)
                if (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0):
                    self.dot(x, y, colour)

    def save(self, path):
        raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as out:
            out.write(png)


def page(icon):
    icon.fill(7, 3, 24, 28, PAPER)
    icon.frame(7, 3, 24, 28, INK, 1)


def arrow(icon, x0, y0, x1, y1, colour):
    icon.line(x0, y0, x1, y1, colour, 3)
    angle = math.atan2(y1 - y0, x1 - x0)
    left = (x1 - 7 * math.cos(angle - 0.6), y1 - 7 * math.sin(angle - 0.6))
    right = (x1 - 7 * math.cos(angle + 0.6), y1 - 7 * math.sin(angle + 0.6))
    icon.triangle([(x1 + 2 * math.cos(angle), y1 + 2 * math.sin(angle)), left, right], colour)


def curved_arrow(icon, mirror, colour):
    for degrees in range(200, 340, 4):
        a = math.radians(degrees)
        x = 16 + 10 * math.cos(a)
        y = 20 + 10 * math.sin(a)
        icon.line(x if not mirror else 32 - x, y, x if not mirror else 32 - x, y, colour, 3)
    tip = (6, 17) if not mirror else (26, 17)
    icon.triangle([(tip[0] - 5, tip[1]), (tip[0] + 5, tip[1]), (tip[0], tip[1] + 7)], colour)


def draw_all():
    icons = {}

    def new(name):
        icons[name] = Icon()
        return icons[name]

    i = new("filenew.png")
    page(i)
    i.fill(18, 5, 27, 14, YELLOW)
    i = new("fileopen.png")
    i.fill(3, 9, 28, 26, YELLOW)
    i.frame(3, 9, 28, 26, INK, 1)
    i.fill(3, 6, 13, 9, YELLOW)
    i = new("filesave.png")
    i.fill(4, 4, 27, 27, BLUE)
    i.fill(9, 4, 22, 12, PAPER)
    i.fill(8, 18, 23, 27, INK)
    i = new("filesaveas.png")
    i.fill(4, 4, 23, 23, BLUE)
    i.fill(8, 4, 19, 10, PAPER)
    i.line(17, 28, 29, 16, RED, 3)
    i = new("actions/undo.png")
    curved_arrow(i, False, BLUE)
    i = new("actions/redo.png")
    curved_arrow(i, True, BLUE)
    i = new("actions/undo_mono.png")
    curved_arrow(i, False, INK)
    i = new("cut.png")
    i.ring(9, 23, 5, INK)
    i.ring(23, 23, 5, INK)
    i.line(11, 19, 22, 3, GREY, 2)
    i.line(21, 19, 10, 3, GREY, 2)
    i = new("copy.png")
    i.fill(4, 4, 19, 21, PAPER)
    i.frame(4, 4, 19, 21, INK, 1)
    i.fill(12, 11, 27, 28, PAPER)
    i.frame(12, 11, 27, 28, INK, 1)
    i = new("paste.png")
    i.fill(6, 5, 25, 28, (170, 120, 60, 255))
    i.fill(11, 3, 20, 8, GREY)
    i.fill(10, 12, 22, 26, PAPER)
    i = new("lock.png")
    i.ring(16, 13, 8, INK, 3)
    i.fill(7, 14, 24, 28, YELLOW)
    i.fill(15, 18, 16, 24, INK)

    # Align: a line at the edge and two bars against it; distribute: three bars at even steps.
    for name, vertical, where in (
        ("top", True, 0),
        ("middle", True, 1),
        ("bottom", True, 2),
        ("left", False, 0),
        ("center", False, 1),
        ("right", False, 2),
    ):
        a = new("align_%s.png" % name)
        edge = (4, 16, 27)[where]
        if vertical:
            a.fill(2, edge - 1 + (where == 0) - (where == 2), 29, edge + (where == 0) - (where == 2), RED)
            for x0, length in ((6, 16), (18, 10)):
                y0 = {0: edge + 1, 1: edge - length // 2, 2: edge - length}[where]
                a.fill(x0, y0, x0 + 7, y0 + length - 1, BLUE)
        else:
            a.fill(edge - 1 + (where == 0) - (where == 2), 2, edge + (where == 0) - (where == 2), 29, RED)
            for y0, length in ((6, 16), (18, 10)):
                x0 = {0: edge + 1, 1: edge - length // 2, 2: edge - length}[where]
                a.fill(x0, y0, x0 + length - 1, y0 + 7, BLUE)
        d = new("distribute_%s.png" % name)
        for k, offset in enumerate((3, 13, 23)):
            if vertical:
                shift = (0, 2, 4)[where]
                d.fill(4 + 9 * k, offset + shift - 2, 10 + 9 * k, offset + shift + 2, BLUE)
                d.fill(2, offset + shift, 29, offset + shift, RED)
            else:
                shift = (0, 2, 4)[where]
                d.fill(offset + shift - 2, 4 + 9 * k, offset + shift + 2, 10 + 9 * k, BLUE)
                d.fill(offset + shift, 2, offset + shift, 29, RED)

    i = new("element_select.png")
    i.triangle([(8, 3), (8, 26), (24, 18)], INK)
    i.line(15, 20, 20, 29, INK, 3)
    i = new("element_container.png")
    for x in range(3, 29, 4):
        i.fill(x, 4, x + 1, 5, INK)
        i.fill(x, 26, x + 1, 27, INK)
    for y in range(4, 28, 4):
        i.fill(3, y, 4, y + 1, INK)
        i.fill(27, y, 28, y + 1, INK)
    i.fill(9, 10, 22, 21, BLUE)
    i = new("element_rectangle.png")
    i.fill(4, 7, 27, 24, PAPER)
    i.frame(4, 7, 27, 24, INK, 2)
    i = new("element_text.png")
    i.fill(7, 5, 24, 8, INK)
    i.fill(14, 5, 17, 27, INK)
    i = new("element_image.png")
    i.fill(3, 5, 28, 26, (170, 210, 240, 255))
    i.frame(3, 5, 28, 26, INK, 1)
    i.triangle([(4, 25), (13, 12), (22, 25)], GREEN)
    i.disc(22, 11, 3, YELLOW)
    i = new("element_button.png")
    i.fill(3, 9, 28, 22, BLUE)
    i.frame(3, 9, 28, 22, INK, 1)
    i.fill(9, 15, 22, 16, PAPER)
    i = new("element_svg.png")
    i.ring(16, 16, 12, GREEN, 3)
    i.triangle([(9, 22), (16, 8), (23, 22)], BLUE)
    i = new("element_swf.png")
    i.fill(3, 3, 28, 28, RED)
    i.line(20, 8, 12, 24, PAPER, 3)
    i.fill(9, 14, 21, 16, PAPER)
    i = new("element_external.png")
    i.ring(16, 16, 12, BLUE, 2)
    i.fill(4, 15, 27, 16, BLUE)
    i.fill(15, 4, 16, 27, BLUE)
    i = new("element_hotspot.png")
    i.ring(16, 16, 12, RED, 3)
    i.disc(16, 16, 5, RED)
    i = new("skin_sound.png")
    i.fill(4, 12, 10, 20, INK)
    i.triangle([(9, 12), (18, 4), (18, 28)], INK)
    i.triangle([(9, 20), (18, 4), (18, 28)], INK)
    i.ring(16, 16, 12, BLUE, 2)
    i = new("zoomin.png")
    i.ring(13, 13, 10, INK, 3)
    i.line(20, 20, 28, 28, INK, 4)
    i.fill(8, 12, 18, 14, INK)
    i.fill(12, 8, 14, 18, INK)
    i = new("zoomout.png")
    i.ring(13, 13, 10, INK, 3)
    i.line(20, 20, 28, 28, INK, 4)
    i.fill(8, 12, 18, 14, INK)
    for name, colour in (("normal", GREY), ("mouseover", BLUE), ("selected", GREEN)):
        i = new("skinstate_%s.png" % name)
        i.fill(3, 8, 28, 23, colour)
        i.frame(3, 8, 28, 23, INK, 1)
    i = new("preview.png")
    i.fill(3, 5, 28, 23, INK)
    i.fill(5, 7, 26, 21, (170, 210, 240, 255))
    i.fill(12, 24, 19, 27, INK)
    i.triangle([(13, 10), (13, 18), (20, 14)], RED)
    # The canvas's tiled placeholders of SWF and external elements (repeating every 32 pixels).
    i = new("skin_swf_bg.png")
    i.fill(0, 0, SIZE - 1, SIZE - 1, (128, 128, 128, 255))
    for k in range(-SIZE, SIZE, 8):
        i.line(k, 0, k + SIZE, SIZE, (104, 104, 104, 255), 2)
    i = new("skin_external_bg.png")
    i.fill(0, 0, SIZE - 1, SIZE - 1, (128, 128, 128, 255))
    for k in range(0, SIZE, 8):
        i.fill(k, 0, k, SIZE - 1, (150, 150, 150, 255))
        i.fill(0, k, SIZE - 1, k, (150, 150, 150, 255))
    return icons


if __name__ == "__main__":
    for name, icon in draw_all().items():
        icon.save(name)
