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
  bitmaps/320-343, 670-673, 700-823  the Auto page's buttons (save, browse, shot, abort, close,
                   close while paused, pause, go back, start): up, down, focus and disabled
  bitmaps/361, 413-422, 804  the pictures of the head models, 96 x 96
  icons/136, 137   the port lamps (idle, busy), 16 x 16
  icons/600-611    the battery gauge: tenths 0 to 9, full, and on mains power, 32 x 16
  sounds/RecEnd.wav  the release click: two short falling tones, 16-bit mono at 22050 Hz
  sounds/MenuPop.wav, Alarm2.wav, type.wav  a click, a rising two-tone chime, a low buzz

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


def write_click(path, tones=((0.0, 1760.0), (0.06, 1320.0)), length=0.05, decay=60):
    rate = 22050
    samples = bytearray()
    for start, pitch in tones:
        for i in range(int(rate * length)):
            t = i / rate
            envelope = math.exp(-t * decay)
            value = int(12000 * envelope * math.sin(2 * math.pi * pitch * t))
            samples.extend(value.to_bytes(2, "little", signed=True))
        samples.extend(bytes(2 * int(rate * 0.01)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(samples))


def glyph_folder(u, v):
    return 14 <= u <= 34 and 8 <= v <= 18 and not (u >= 24 and v <= 9)


def glyph_disk(u, v):
    return 16 <= u <= 32 and 5 <= v <= 19 and not (19 <= u <= 29 and 6 <= v <= 10)


def glyph_cross(u, v):
    return 16 <= u <= 32 and 4 <= v <= 20 and (abs((u - 24) - (v - 12)) <= 1 or abs((u - 24) + (v - 12)) <= 1)


def glyph_moon(u, v):
    return math.hypot(u - 24, v - 12) <= 7 and math.hypot(u - 27, v - 10) > 6


def glyph_square(u, v):
    return 18 <= u <= 30 and 6 <= v <= 18


def glyph_bars(u, v):
    return 6 <= v <= 18 and (17 <= u <= 21 or 27 <= u <= 31)


def glyph_back(u, v):
    return 14 <= u <= 34 and abs(v - 12) <= (u - 14) * 0.45 and u <= 28 or (28 <= u <= 34 and abs(v - 12) <= 2)


def glyph_play(u, v):
    return 18 <= u <= 32 and abs(v - 12) <= (32 - u) * 0.55


def lamp(colour):
    def pixel(x, y):
        d = math.hypot(x - 7.5, y - 7.5)
        if d <= 5.5:
            return colour
        if d <= 7:
            return GREY
        return CLEAR
    return 16, 16, pixel


def gauge(level):
    """The battery: level 0 to 10 tenths filled, or "mains" for a plug."""
    def pixel(x, y):
        if level == "mains":
            if 4 <= y <= 11 and 10 <= x <= 20:
                return GREY
            if (y == 6 or y == 9) and 20 < x <= 26:
                return GREY
            if 7 <= y <= 8 and 2 <= x < 10:
                return GREY
            return CLEAR
        if x in (1, 28) and 2 <= y <= 13 or y in (2, 13) and 1 <= x <= 28:
            return GREY
        if 29 <= x <= 30 and 5 <= y <= 10:
            return GREY
        if 3 <= x <= 26 and 4 <= y <= 11:
            filled = 3 + level * 24 // 10
            if x < filled:
                return RED if level <= 2 else GREEN
            return CLEAR
        return CLEAR
    return 32, 16, pixel


# The head models: their picture numbers and a shade each, so that they can be told apart.
HEAD_MODELS = ((413, BLUE), (361, GREEN), (415, AMBER), (417, RED), (414, DARK), (416, (90, 60, 140, 255)),
               (418, (20, 130, 130, 255)), (422, (150, 90, 40, 255)), (419, (60, 120, 200, 255)),
               (421, (120, 160, 40, 255)), (420, (200, 80, 140, 255)), (804, GREY))


def head_model(shade):
    def pixel(x, y):
        picture = head(x, y, 48, 44, 40)
        if picture == BLUE:
            return shade
        return picture or WHITE
    return 96, 96, pixel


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
            (403, 401, 402, 404, BLUE, glyph_minus),
            (342, 340, 341, 343, BLUE, glyph_folder),
            (322, 320, 321, 323, BLUE, glyph_disk),
            (672, 670, 671, 673, BLUE, glyph_shot),
            (702, 700, 701, 703, RED, glyph_square),
            (722, 720, 721, 723, GREY, glyph_cross),
            (742, 740, 741, 743, BLUE, glyph_moon),
            (762, 760, 761, 763, AMBER, glyph_bars),
            (822, 820, 821, 823, AMBER, glyph_back),
            (782, 780, 781, 783, GREEN, glyph_play)):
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
    for number, shade in HEAD_MODELS:
        yield number, head_model(shade)


def icons():
    yield 136, lamp(PALE)
    yield 137, lamp(GREEN)
    for level in range(11):
        yield 600 + level, gauge(level)
    yield 611, gauge("mains")


if __name__ == "__main__":
    write_png("icons/128.png", 48, 48, icon)
    write_png("bitmaps/135.png", 320, 64, header)
    for number, (width, height, pixel) in pictures():
        write_png("bitmaps/%d.png" % number, width, height, pixel)
    for number, (width, height, pixel) in icons():
        write_png("icons/%d.png" % number, width, height, pixel)
    write_click("sounds/RecEnd.wav")
    write_click("sounds/MenuPop.wav", tones=((0.0, 990.0),), length=0.03, decay=120)
    write_click("sounds/Alarm2.wav", tones=((0.0, 660.0), (0.2, 880.0)), length=0.2, decay=12)
    write_click("sounds/type.wav", tones=((0.0, 220.0),), length=0.25, decay=8)
