#!/usr/bin/env python3
"""An independent reader of SWF movies for the tests: walks the header and the tag records of a
movie written by the program and prints what it found as JSON. It shares no code with the
library, so a movie it accepts is well-formed in the sense of the SWF file format.

Usage: swfwalk.py MOVIE.swf
Prints {"signature", "version", "length", "rect": [xmin, xmax, ymin, ymax], "frame_rate",
"frame_count", "show_frames", "tags": [[code, length], ...], "symbols": {name: id},
"doabc": [{"flags", "name", "minor", "major"}], "define_sound": [[id, format, samples]]}.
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
            doabc.append({"flags": flags, "name": content[4:end].decode("utf-8"), "minor": minor, "major": major})
        elif code == 14:
            ident, fmt, samples = struct.unpack("<HBI", content[:7])
            sounds.append([ident, fmt, samples])
    if not ended:
        fail("no End tag")
    print(json.dumps({
        "signature": signature, "version": version, "length": length, "rect": rect,
        "frame_rate": frame_rate, "frame_count": frame_count, "show_frames": show_frames,
        "tags": tags, "symbols": symbols, "doabc": doabc, "define_sound": sounds,
    }))


if __name__ == "__main__":
    main()
