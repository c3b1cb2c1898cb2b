#!/usr/bin/env python3
"""An independent reader of SWF movies for the tests: walks the header and the tag records of a
movie written by the program and prints what it found as JSON. It shares no code with the
library, so a movie it accepts is well-formed in the sense of the SWF file format.

Usage: swfwalk.py MOVIE.swf
Prints {"signature", "version", "length", "rect": [xmin, xmax, ymin, ymax], "frame_rate",
"frame_count", "show_frames", "tags": [[code, length], ...], "symbols": {name: id},
"doabc": [{"flags", "name", "minor", "major", "strings"}], "define_sound": [[id, format, samples]],
"exports": {name: id}, "metadata": [text], "bitmaps": [[code, id, width, height]],
"actions": [[["set", name, value] or ["call", object, method, [arguments]], ...] per DoAction]}.
Exits with 1 and a message on anything malformed.
"""

import json
import struct
import sys
import zlib


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def signed(value, bits):
    return value - (1 << bits) if bits and value & (1 << (bits - 1)) else value


def read_rect(body):
    if not body:
        fail("no RECT")
    nbits = body[0] >> 3
    total = 5 + 4 * nbits
    nbytes = (total + 7) // 8
    if len(body) < nbytes:
        fail("RECT runs past the end")
    bits = int.from_bytes(body[:nbytes], "big")
    bits >>= nbytes * 8 - total
    fields = []
    for i in range(4):
        shift = (3 - i) * nbits
        fields.append(signed((bits >> shift) & ((1 << nbits) - 1), nbits))
    return fields, nbytes


def u30(data, at):
    value = 0
    for i in range(5):
        if at >= len(data):
            fail("u30 runs past the end")
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << (7 * i)
        if not byte & 0x80:
            break
    return value, at


def abc_strings(abc):
    """The string constants of an ABC block (after its version)."""
    at = 4
    count, at = u30(abc, at)
    for _ in range(max(count - 1, 0)):
        _, at = u30(abc, at)
    count, at = u30(abc, at)
    for _ in range(max(count - 1, 0)):
        _, at = u30(abc, at)
    count, at = u30(abc, at)
    at += 8 * max(count - 1, 0)
    count, at = u30(abc, at)
    strings = []
    for _ in range(max(count - 1, 0)):
        size, at = u30(abc, at)
        if at + size > len(abc):
            fail("ABC string runs past the end")
        strings.append(abc[at:at + size].decode("utf-8"))
        at += size
    return strings


def jpeg_size(data):
    for marker in (b"\xff\xc0", b"\xff\xc1", b"\xff\xc2"):
        at = data.find(marker)
        if at >= 0 and at + 9 <= len(data):
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
    return 0, 0


def walk_actions(code):
    """ActionPush, ActionSetVariable, ActionGetVariable, ActionCallMethod and ActionPop records,
    followed on a stack. From the first other action on (a player's own code) only the record
    lengths are checked, and the list ends with ["other"]."""
    stack = []
    found = []
    opaque = False
    at = 0
    while True:
        if at >= len(code):
            fail("DoAction without ActionEnd")
        op = code[at]
        at += 1
        if op == 0:
            break
        length = 0
        if op >= 0x80:
            (length,) = struct.unpack("<H", code[at:at + 2])
            at += 2
        record = code[at:at + length]
        at += length
        if at > len(code):
            fail("action record runs past the end")
        if opaque:
            continue
        if op == 0x96:
            where = 0
            while where < len(record):
                kind = record[where]
                where += 1
                if kind == 0:
                    end = record.index(b"\0", where)
                    stack.append(record[where:end].decode("utf-8"))
                    where = end + 1
                elif kind == 7:
                    stack.append(struct.unpack("<i", record[where:where + 4])[0])
                    where += 4
                elif kind == 1:
                    stack.append(round(struct.unpack("<f", record[where:where + 4])[0], 4))
                    where += 4
                elif kind == 5:
                    stack.append(record[where] != 0)
                    where += 1
                else:
                    opaque = True
                    found.append(["other"])
                    break
        elif op == 0x1D:
            value = stack.pop()
            name = stack.pop()
            found.append(["set", name, value])
        elif op == 0x1C:
            stack.append(("variable", stack.pop()))
        elif op == 0x52:
            method = stack.pop()
            target = stack.pop()
            count = stack.pop()
            arguments = [stack.pop() for _ in range(count)]
            found.append(["call", target[1] if isinstance(target, tuple) else target, method, arguments])
            stack.append(None)
        elif op == 0x17:
            stack.pop()
        else:
            opaque = True
            found.append(["other"])
    if stack and not opaque:
        fail("values left on the stack")
    return found


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    if len(raw) < 8:
        fail("shorter than a header")
    signature = raw[:3].decode("latin-1")
    version = raw[3]
    length = struct.unpack("<I", raw[4:8])[0]
    if signature == "FWS":
        body = raw[8:]
    elif signature == "CWS":
        body = zlib.decompress(raw[8:])
    else:
        fail("unknown signature " + repr(signature))
    if len(body) + 8 != length:
        fail("length field %d, movie of %d bytes" % (length, len(body) + 8))

    rect, pos = read_rect(body)
    if pos + 4 > len(body):
        fail("header runs past the end")
    frame_rate, frame_count = struct.unpack("<HH", body[pos:pos + 4])
    pos += 4
    tags = []
    symbols = {}
    doabc = []
    sounds = []
    exports = {}
    metadata = []
    bitmaps = []
    actions = []
    show_frames = 0
    ended = False
    while pos < len(body):
        if ended:
            fail("a tag follows the End tag")
        if pos + 2 > len(body):
            fail("tag header runs past the end")
        (h,) = struct.unpack("<H", body[pos:pos + 2])
        pos += 2
        code, size = h >> 6, h & 0x3F
        if size == 0x3F:
            if pos + 4 > len(body):
                fail("long tag header runs past the end")
            (size,) = struct.unpack("<I", body[pos:pos + 4])
            pos += 4
        if pos + size > len(body):
            fail("tag %d of type %d runs past the end" % (len(tags), code))
        content = body[pos:pos + size]
        pos += size
        tags.append([code, size])
        if code == 0:
            ended = True
        elif code == 1:
            show_frames += 1
        elif code == 76:
            (count,) = struct.unpack("<H", content[:2])
            at = 2
            for _ in range(count):
                (ident,) = struct.unpack("<H", content[at:at + 2])
                end = content.index(b"\0", at + 2)
                symbols[content[at + 2:end].decode("utf-8")] = ident
                at = end + 1
            if at != len(content):
                fail("SymbolClass with trailing bytes")
        elif code == 82:
            (flags,) = struct.unpack("<I", content[:4])
            end = content.index(b"\0", 4)
            minor, major = struct.unpack("<HH", content[end + 1:end + 5])
            doabc.append({"flags": flags, "name": content[4:end].decode("utf-8"), "minor": minor, "major": major,
                          "strings": abc_strings(content[end + 1:])})
        elif code == 56:
            (count,) = struct.unpack("<H", content[:2])
            at = 2
            for _ in range(count):
                (ident,) = struct.unpack("<H", content[at:at + 2])
                end = content.index(b"\0", at + 2)
                exports[content[at + 2:end].decode("utf-8")] = ident
                at = end + 1
        elif code == 77:
            metadata.append(content.rstrip(b"\0").decode("utf-8"))
        elif code in (20, 36):
            ident, _, width, height = struct.unpack("<HBHH", content[:7])
            bitmaps.append([code, ident, width, height])
        elif code in (21, 35):
            (ident,) = struct.unpack("<H", content[:2])
            data = content[2:] if code == 21 else content[6:6 + struct.unpack("<I", content[2:6])[0]]
            bitmaps.append([code, ident] + list(jpeg_size(data)))
        elif code == 12:
            actions.append(walk_actions(content))
        elif code == 14:
            ident, fmt, samples = struct.unpack("<HBI", content[:7])
            sounds.append([ident, fmt, samples])
    if not ended:
        fail("no End tag")
    print(json.dumps({
        "signature": signature, "version": version, "length": length, "rect": rect,
        "frame_rate": frame_rate, "frame_count": frame_count, "show_frames": show_frames,
        "tags": tags, "symbols": symbols, "doabc": doabc, "define_sound": sounds,
        "exports": exports, "metadata": metadata, "bitmaps": bitmaps, "actions": actions,
    }))


if __name__ == "__main__":
    main()
