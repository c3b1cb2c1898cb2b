#!/usr/bin/env python3
"""Draws the images of the skin editor's properties panel and its tables into this folder
(PNG, RGBA): row handle, add and delete buttons, the group triangle, the warning sign and the
expand and remove actions. Run it in its folder and commit the PNG files it writes."""

import struct
import zlib

INK = (40, 48, 64, 255)
GREY = (150, 150, 150, 255)
LIGHT = (200, 200, 200, 255)
RED = (210, 50, 40, 255)
GREEN = (91, 161, 73, 255)
YELLOW = (240, 200, 60, 255)


class Picture:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def dot(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(self.height):
            for x in range(self.width):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.dot(x, y, colour)

    def save(self, name):
        raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in self.pixels)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        with open(name, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def handle():
    p = Picture(12, 24)
    for y in (8, 11, 14):
        for x in (3, 7):
            p.fill(x, y, x + 1, y + 1, GREY)
    p.save("rowhandle.png")


def button(name, colour, plus):
    p = Picture(16, 24)
    p.disc(8, 12, 6.5, colour)
    p.fill(4, 11, 11, 12, (255, 255, 255, 255))
    if plus:
        p.fill(7, 8, 8, 15, (255, 255, 255, 255))
    p.save(name)


def triangle():
    p = Picture(12, 12)
    for x in range(3, 10):
        half = (9 - x) * 5 // 6
        p.fill(x, 6 - half, x, 5 + half, INK)
    p.save("triangle.png")


def warning():
    p = Picture(32, 32)
    for y in range(3, 29):
        half = (y - 3) * 14 // 26
        p.fill(16 - half - 1, y, 15 + half + 1, y, YELLOW)
    p.fill(15, 10, 16, 21, INK)
    p.fill(15, 24, 16, 25, INK)
    p.save("warning.png")


def expand():
    p = Picture(32, 32)
    p.fill(6, 4, 25, 27, LIGHT)
    p.fill(8, 6, 23, 25, (250, 250, 245, 255))
    for i in range(6):
        p.fill(15 - i, 12 + i, 16 + i, 12 + i, INK)
    p.save("actions/expand.png")


def remove():
    p = Picture(32, 32)
    p.disc(16, 16, 12, RED)
    p.fill(9, 14, 22, 17, (255, 255, 255, 255))
    p.save("actions/remove.png")


if __name__ == "__main__":
    handle()
    button("deleterow_inactive.png", LIGHT, False)
    button("deleterow_active.png", RED, False)
    button("addrow_inactive.png", LIGHT, True)
    button("addrow_active.png", GREEN, True)
    triangle()
    warning()
    expand()
    remove()
