#!/usr/bin/env python3
"""Draws VANTORmodular's own pictures as PNG files, without any imaging library.

  icons/128.png    the program icon: a panoramic head on its tripod, 48 x 48
  bitmaps/135.png  the header of the device-type dialog and the pages: the head beside a horizon,
                   320 x 64
  bitmaps/440-444  the turntable pad (idle, stopping, left, right, locked), 144 x 48
  bitmaps/460-470  the panorama pad (idle, stopping, the eight directions, locked), 144 x 144
  bitmaps/370-373 and the other button quadruples: up, down, focus and disabled pictures of the
                   bitmap buttons ("go", "zero", "shot", the running "shot", "tele"), 48 x 24
  bitmaps/640-643  the traffic light of the release series (idle, recover, pre-shot, release)
  bitmaps/365, 366, 395, 396  the vertical and horizontal axis icons and the zoom scale pictures
  sounds/RecEnd.wav  the release click: two short falling tones, 16-bit mono at 22050 Hz

Run it from this folder to refresh the committed files: python3 make_art.py
"""
import math
import wave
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



RED = (200, 40, 40, 255)
GREEN = (40, 160, 60, 255)
AMBER = (230, 160, 20, 255)
DARK = (40, 40, 48, 255)
PALE = (228, 228, 232, 255)


def arrow(u, v, direction):
    """A filled arrow in a 48-pixel cell (u, v in 0..48) pointing left, right, up or down."""
    if direction in ("up", "down"):
        u, v = v, u
    if direction in ("right", "down"):
        u = 47 - u
    # pointing left: tip at u = 10, base at u = 30, shaft to 38
    if 10 <= u <= 30 and abs(v - 24) <= (u - 10) * 0.8:
        return True
    return 30 <= u <= 38 and abs(v - 24) <= 4


def stop_square(u, v):
    return 15 <= u <= 33 and 15 <= v <= 33


def pad_cell(u, v, glyph, lit, locked, stopping):
    """One cell of a pad: a light frame, a glyph, lit cells in blue (red for stopping)."""
    if u in (0, 47) or v in (0, 47):
        return GREY
    shape = stop_square(u, v) if glyph == "stop" else (glyph and arrow(u, v, glyph))
    if locked:
        return GREY if shape else PALE
    if lit:
        background = RED if glyph == "stop" and stopping else BLUE
        return WHITE if shape else background
    return DARK if shape else WHITE


def pad(width, height, cells, lit, locked=False, stopping=False):
    def pixel(x, y):
        cx, cy = x // 48, y // 48
        glyph = cells.get((cx, cy))
        if glyph is None:
            return WHITE
        return pad_cell(x % 48, y % 48, glyph, glyph in lit, locked, stopping)
    return width, height, pixel


TURNTABLE = {(0, 0): "left", (1, 0): "stop", (2, 0): "right"}
PANORAMA = {(0, 1): "left", (2, 1): "right", (1, 0): "up", (1, 2): "down", (1, 1): "stop"}


def button(colour, glyph, pressed=False, focus=False, disabled=False):
    """A 48 x 24 button face: a frame, the colour band and a glyph drawn in pixels."""
    def pixel(x, y):
        if disabled:
            colour_here = PALE
        else:
            colour_here = colour
        if x in (0, 47) or y in (0, 23):
            return DARK if focus else GREY
        if focus and (x in (2, 45) or y in (2, 21)) and (x + y) % 2 == 0:
            return DARK
        shift = 1 if pressed else 0
        u, v = x - shift, y - shift
        if glyph(u, v):
            return GREY if disabled else WHITE
        return LIGHT if pressed and not disabled else colour_here
    return 48, 24, pixel


def glyph_go(u, v):
    return 16 <= u <= 32 and abs(v - 12) <= (32 - u) * 0.5


def glyph_zero(u, v):
    d = math.hypot(u - 24, v - 12)
    return 5 <= d <= 8


def glyph_shot(u, v):
    return (14 <= u <= 34 and 7 <= v <= 18) and not (math.hypot(u - 24, v - 12) < 4)


def glyph_running(u, v):
    return 18 <= u <= 30 and 6 <= v <= 18


def glyph_plus(u, v):
    return (abs(u - 24) <= 1 and 5 <= v <= 19) or (abs(v - 12) <= 1 and 17 <= u <= 31)


def glyph_minus(u, v):
    return abs(v - 12) <= 1 and 17 <= u <= 31


def traffic(lit):
    lamps = {"recover": (10, RED), "preshot": (24, AMBER), "release": (38, GREEN)}

    def pixel(x, y):
        if x in (0, 47) or y in (0, 23):
            return GREY
        for name, (cx, colour) in lamps.items():
            if math.hypot(x - cx, y - 12) <= 6:
                return colour if name == lit else PALE
        return DARK
    return 48, 24, pixel


def axis_icon(vertical):
    def pixel(x, y):
        u, v = (y, x) if vertical else (x, y)
        if abs(v - 8) <= 1 and 2 <= u <= 29:
            return BLUE
        if (u <= 6 or u >= 25) and abs(v - 8) <= 6 - min(u, 31 - u):
            return BLUE
        return CLEAR
    return (16, 32, pixel) if vertical else (32, 16, pixel)


def scale(tele):
    def pixel(x, y):
        if y % 8 == 0 and x < (14 if tele else 8):
            return GREY
        return CLEAR
    return 16, 64, pixel


def write_click(path):
    rate = 22050
    samples = bytearray()
    for start, pitch in ((0.0, 1760.0), (0.06, 1320.0)):
        for i in range(int(rate * 0.05)):
            t = i / rate
            envelope = math.exp(-t * 60)
            value = int(12000 * envelope * math.sin(2 * math.pi * pitch * t))
            samples.extend(value.to_bytes(2, "little", signed=True))
        samples.extend(bytes(2 * int(rate * 0.01)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(samples))


def pictures():
    yield 440, pad(144, 48, TURNTABLE, ())
    yield 441, pad(144, 48, TURNTABLE, ("stop",), stopping=True)
    yield 442, pad(144, 48, TURNTABLE, ("left",))
    yield 443, pad(144, 48, TURNTABLE, ("right",))
    yield 444, pad(144, 48, TURNTABLE, (), locked=True)
    for number, lit in ((460, ()), (462, ("down",)), (463, ("left",)), (464, ("down", "left")),
                        (465, ("up", "left")), (466, ("right",)), (467, ("down", "right")),
                        (468, ("up", "right")), (469, ("up",))):
        yield number, pad(144, 144, PANORAMA, lit)
    yield 461, pad(144, 144, PANORAMA, ("stop",), stopping=True)
    yield 470, pad(144, 144, PANORAMA, (), locked=True)
    # Bitmap buttons: up, down, focus, disabled.
    for up, down, focus, disabled, colour, glyph in (
            (372, 370, 371, 373, GREEN, glyph_go),
            (682, 680, 681, 683, BLUE, glyph_zero),
            (662, 660, 661, 663, BLUE, glyph_shot),
            (666, 664, 665, 667, RED, glyph_running),
            (399, 397, 398, 400, BLUE, glyph_plus),
            (403, 401, 402, 404, BLUE, glyph_minus)):
        yield up, button(colour, glyph)
        yield down, button(colour, glyph, pressed=True)
        yield focus, button(colour, glyph, focus=True)
        yield disabled, button(colour, glyph, disabled=True)
    for number, lit in ((640, None), (641, "recover"), (642, "preshot"), (643, "release")):
        yield number, traffic(lit)
    yield 365, axis_icon(True)
    yield 366, axis_icon(False)
    yield 395, scale(True)
    yield 396, scale(False)


if __name__ == "__main__":
    write_png("icons/128.png", 48, 48, icon)
    write_png("bitmaps/135.png", 320, 64, header)
    for number, (width, height, pixel) in pictures():
        write_png("bitmaps/%d.png" % number, width, height, pixel)
    write_click("sounds/RecEnd.wav")
