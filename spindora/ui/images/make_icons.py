#!/usr/bin/env python3
"""Draws the project window's icons (32 x 32 RGBA PNGs) into this folder. Run it after a change;
the pictures are committed so that the build needs no Python. New, Save and Save as show the skin
editor's pictures, which already serve ":/images/filenew.png", "filesave.png" and "filesaveas.png"."""
import math
import os
import struct
import zlib

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]

    def put(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, fill, edge=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                border = x in (x0, x1) or y in (y0, y1)
                self.put(x, y, edge if (edge and border) else fill)

    def disc(self, cx, cy, r, fill, inner=0.0):
        for y in range(SIZE):
            for x in range(SIZE):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if inner <= d <= r:
                    self.put(x, y, fill)

    def line(self, x0, y0, x1, y1, c, w=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            t = i / n
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for dy in range(-(w // 2), w - w // 2):
                for dx in range(-(w // 2), w - w // 2):
                    self.put(int(round(x)) + dx, int(round(y)) + dy, c)

    def save(self, name):
        raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png)


PAPER, INK, BLUE, GREEN, GREY, YELLOW, RED = (250, 250, 245, 255), (60, 60, 70, 255), (40, 110, 200, 255), \
    (50, 160, 70, 255), (130, 130, 140, 255), (240, 190, 60, 255), (200, 60, 50, 255)



def project_open():
    c = Canvas()
    c.rect(3, 9, 27, 26, YELLOW, INK)
    c.rect(3, 6, 13, 9, YELLOW, INK)
    c.disc(16, 18, 5, BLUE, 3)
    c.save("project_open.png")




def gear(c, cx, cy, r, colour):
    c.disc(cx, cy, r * 0.72, colour)
    for k in range(8):
        a = k * math.pi / 4
        c.line(cx + math.cos(a) * r * 0.5, cy + math.sin(a) * r * 0.5, cx + math.cos(a) * r, cy + math.sin(a) * r,
               colour, 3)
    c.disc(cx, cy, r * 0.3, (0, 0, 0, 0))


def settings():
    c = Canvas(); gear(c, 16, 16, 13, GREY); c.save("settings.png")


def help_icon():
    c = Canvas()
    c.disc(16, 16, 14, BLUE)
    c.disc(16, 12, 6, PAPER, 3.5)
    c.rect(9, 12, 15, 17, BLUE)
    c.rect(15, 17, 17, 21, PAPER)
    c.rect(15, 24, 17, 26, PAPER)
    c.save("help.png")


def add():
    c = Canvas()
    c.disc(16, 16, 14, GREEN)
    c.rect(8, 14, 23, 17, PAPER)
    c.rect(14, 8, 17, 23, PAPER)
    c.save("actions/add.png")


def gears3():
    c = Canvas()
    gear(c, 11, 20, 10, GREY)
    gear(c, 23, 10, 8, BLUE)
    gear(c, 25, 25, 6, GREEN)
    c.save("actions/gears3.png")


def tool():
    c = Canvas()
    c.line(7, 25, 19, 13, GREY, 4)
    c.disc(22, 10, 7, GREY)
    c.disc(25, 7, 3.5, (0, 0, 0, 0))
    c.save("actions/tool.png")


def gears():
    c = Canvas()
    gear(c, 13, 18, 11, GREY)
    gear(c, 25, 9, 7, BLUE)
    c.save("actions/gears.png")


def display():
    c = Canvas()
    c.rect(3, 5, 28, 22, INK, INK)
    c.rect(5, 7, 26, 20, BLUE)
    c.rect(14, 23, 17, 26, INK)
    c.rect(9, 27, 22, 28, INK)
    c.save("actions/display.png")


def remove():
    c = Canvas()
    c.disc(16, 16, 14, RED)
    c.rect(8, 14, 23, 17, PAPER)
    c.save("actions/remove.png")


if __name__ == "__main__":
    os.makedirs(os.path.join(HERE, "actions"), exist_ok=True)
    for draw in (project_open, settings, help_icon, add, gears3, tool, gears, display, remove):
        draw()
