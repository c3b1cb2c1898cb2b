#!/usr/bin/env python3
"""Draws VANTORmodular's own pictures as PNG files, without any imaging library.

  icons/128.png    the program icon: a panoramic head on its tripod, 48 x 48
  bitmaps/135.png  the header of the device-type dialog: the head beside a horizon, 320 x 64

Run it from this folder to refresh the committed files: python3 make_art.py
"""
import math
import struct
import zlib


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        out.write(chunk(b"IEND", b""))


BLUE = (32, 86, 160, 255)
GREY = (70, 70, 78, 255)
LIGHT = (200, 214, 232, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def head(x, y, cx, cy, s):
    """The head drawn around (cx, cy) at scale s: a camera block on an arm, a rotary base and legs."""
    u, v = (x - cx) / s, (y - cy) / s
    if -0.35 <= u <= 0.35 and -0.95 <= v <= -0.45:
        return BLUE                                  # camera
    if abs(u - 0.0) <= 0.12 and -0.95 <= v <= -0.85 + 0.0:
        return LIGHT
    if 0.35 <= u <= 0.5 and -0.8 <= v <= 0.05:
        return GREY                                  # upright arm
    if -0.5 <= u <= 0.5 and -0.05 <= v <= 0.15:
        return GREY                                  # rotary base
    for slope in (-0.45, 0.0, 0.45):                 # three legs
        if 0.15 <= v <= 1.0 and abs(u - slope * (v - 0.15)) <= 0.06:
            return GREY
    return None


def icon(x, y):
    return head(x, y, 24, 22, 22) or CLEAR


def header(x, y):
    picture = head(x, y, 36, 30, 28)
    if picture:
        return picture
    horizon = 40 + 4 * math.sin(x / 23.0)
    if x > 80 and y > horizon:
        return LIGHT
    return WHITE


if __name__ == "__main__":
    write_png("icons/128.png", 48, 48, icon)
    write_png("bitmaps/135.png", 320, 64, header)
