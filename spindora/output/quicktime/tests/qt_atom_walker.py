#!/usr/bin/env python3
"""An atom walker of our own for QuickTime movies, independent of the C++ reader.

Prints one JSON document: the atom tree (type, offset, size), the movie header, every track
(ID, flags, handler, sample description, sample tables, track references, the first bytes of
each sample found through the tables), the user data, the QuickTime VR node and object info
read from the samples, and a list of layout errors (sizes that do not add up, chunks that do
not lie inside the media data).

Usage: qt_atom_walker.py MOVIE
"""

import json
import struct
import sys

CONTAINERS = {b"moov", b"trak", b"edts", b"mdia", b"minf", b"stbl", b"tref", b"gmhd", b"dinf", b"udta"}


def u16(data, at):
    return struct.unpack_from(">H", data, at)[0]


def u32(data, at):
    return struct.unpack_from(">I", data, at)[0]


def f32(data, at):
    return struct.unpack_from(">f", data, at)[0]


def walk(data, start, end, errors, depth=0):
    atoms = []
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, at)
        if size < 8 or at + size > end:
            errors.append(f"atom {kind!r} at {at} has size {size} beyond {end}")
            break
        atom = {"type": kind.decode("latin-1"), "offset": at, "size": size}
        if kind in CONTAINERS and depth < 20:
            atom["children"] = walk(data, at + 8, at + size, errors, depth + 1)
        atoms.append(atom)
        at += size
    if at != end:
        errors.append(f"atoms from {start} end at {at}, not at {end}")
    return atoms


def child(atom, kind):
    for c in atom.get("children", []):
        if c["type"] == kind:
            return c
    return None


def find(atom, kind):
    for c in atom.get("children", []):
        if c["type"] == kind:
            return c
        found = find(c, kind)
        if found:
            return found
    return None


def qt_atoms(data, at, end):
    """A QT atom container's children: type, ID and, for leaves, their payload."""
    result = []
    count = u16(data, at + 14)
    pos = at + 20
    for _ in range(count):
        size = u32(data, pos)
        kind = data[pos + 4:pos + 8].decode("latin-1")
        entry = {"type": kind, "id": u32(data, pos + 8), "size": size}
        if kind in ("sean", "hspa", "hots", "vrnp", "vrni"):
            entry["children"] = qt_atoms(data, pos, pos + size)
        result.append(entry)
        pos += size
    if pos != end:
        raise ValueError(f"QT atoms end at {pos}, not at {end}")
    return result


def table(data, atom, width, first):
    if atom is None:
        return None
    at = atom["offset"]
    count = u32(data, at + first)
    values = []
    for i in range(count):
        row = struct.unpack_from(">" + "I" * width, data, at + first + 4 + 4 * width * i)
        values.append(list(row) if width > 1 else row[0])
    return values


def main():
    data = open(sys.argv[1], "rb").read()
    errors = []
    top = walk(data, 0, len(data), errors)
    moov = next((a for a in top if a["type"] == "moov"), None)
    mdat = next((a for a in top if a["type"] == "mdat"), None)
    out = {"top": [a["type"] for a in top], "errors": errors}
    if moov is None:
        print(json.dumps(out))
        return
    out["moov"] = [a["type"] for a in moov["children"]]
    mvhd = child(moov, "mvhd")["offset"]
    out["mvhd"] = {"timescale": u32(data, mvhd + 20), "duration": u32(data, mvhd + 24),
                   "rate": u32(data, mvhd + 28), "volume": u16(data, mvhd + 32),
                   "next_track_id": u32(data, mvhd + 104)}
    payload = (mdat["offset"] + 8, mdat["offset"] + mdat["size"]) if mdat else (0, 0)
    tracks = []
    for trak in (a for a in moov["children"] if a["type"] == "trak"):
        tkhd = child(trak, "tkhd")["offset"]
        mdia = child(trak, "mdia")
        hdlr = child(mdia, "hdlr")["offset"]
        name_length = data[hdlr + 32]
        stbl = find(trak, "stbl")
        stsd = child(stbl, "stsd")["offset"]
        stsz = child(stbl, "stsz")
        fixed = u32(data, stsz["offset"] + 12)
        sizes = [fixed] * u32(data, stsz["offset"] + 16) if fixed else table(data, stsz, 1, 16)
        chunks = table(data, child(stbl, "stco"), 1, 12)
        samples = []
        for chunk, size in zip(chunks, sizes):   # one sample per chunk, as we write them
            if not (payload[0] <= chunk and chunk + size <= payload[1]):
                errors.append(f"track {u32(data, tkhd + 20)}: chunk at {chunk} size {size} outside the media data")
            samples.append(data[chunk:chunk + 4].hex())
        track = {
            "id": u32(data, tkhd + 20), "flags": u32(data, tkhd + 8) & 0xFFFFFF,
            "width": u32(data, tkhd + 84) / 65536, "height": u32(data, tkhd + 88) / 65536,
            "children": [a["type"] for a in trak["children"]],
            "handler": data[hdlr + 12:hdlr + 20].decode("latin-1"),
            "handler_name": data[hdlr + 33:hdlr + 33 + name_length].decode("latin-1"),
            "media_timescale": u32(data, child(mdia, "mdhd")["offset"] + 20),
            "format": data[stsd + 20:stsd + 24].decode("latin-1"),
            "stts": table(data, child(stbl, "stts"), 2, 12),
            "stsc": table(data, child(stbl, "stsc"), 3, 12),
            "stsz": sizes, "stco": chunks, "sample_heads": samples,
        }
        tref = child(trak, "tref")
        if tref:
            track["tref"] = {r["type"]: u32(data, r["offset"] + 8) for r in tref["children"]}
        if track["format"] == "jpeg" or track["format"] == "png ":
            track["compressor"] = data[stsd + 67:stsd + 67 + data[stsd + 66]].decode("latin-1")
            # The image description begins after the 16-byte entry header, at stsd + 32.
            track["size"] = [u16(data, stsd + 48), u16(data, stsd + 50)]
            track["resolution"] = [u32(data, stsd + 52), u32(data, stsd + 56)]
            track["depth"] = u16(data, stsd + 98)
        if track["format"] == "qtvr":
            entry_size = u32(data, stsd + 16)
            track["vr_world"] = qt_atoms(data, stsd + 32 + 12, stsd + 16 + entry_size)
        if track["handler"] in ("mhlrqtvr", "mhlrobje") and chunks:
            at = chunks[0] + 12
            track["sample"] = qt_atoms(data, at, chunks[0] + sizes[0])
            if track["handler"] == "mhlrobje":
                obji = at + 20
                out["obji"] = {
                    "type": data[obji + 4:obji + 8].decode("latin-1"),
                    "version": u16(data, obji + 20), "movie_type": u16(data, obji + 24),
                    "states": u16(data, obji + 26), "default_state": u16(data, obji + 28),
                    "columns": u32(data, obji + 36), "rows": u32(data, obji + 40),
                    "pan": [f32(data, obji + 48), f32(data, obji + 52), f32(data, obji + 56)],
                    "tilt": [f32(data, obji + 60), f32(data, obji + 64), f32(data, obji + 68)],
                    "control": u32(data, obji + 104),
                }
        tracks.append(track)
    out["tracks"] = tracks
    udta = child(moov, "udta")
    if udta:
        texts = {}
        for a in udta["children"]:
            at = a["offset"]
            kind = data[at + 4:at + 8]
            if kind[0] == 0xA9:
                texts[kind[1:].decode("latin-1")] = data[at + 12:at + 12 + u16(data, at + 8)].hex()
            else:
                texts[kind.decode("latin-1")] = data[at + 8:at + a["size"]].decode("latin-1")
        out["udta"] = texts
    print(json.dumps(out))


if __name__ == "__main__":
    main()
