#!/usr/bin/env python3
"""Convert's work as one libvips pipeline per picture in one process.

Calls libvips (libvips.so.42) through ctypes, so that no Python binding is needed. For every
picture: load (sequential access), crop, levels through a lookup table, and the save at full
size: an uncompressed TIFF, or a JPEG of the given quality with chroma subsampling. The operation
cache is off. Threads: VIPS_CONCURRENCY.

Usage: vips_convert.py OUTDIR SUFFIX QUALITY LEFT TOP WIDTH HEIGHT BLACK GAMMA WHITE PICTURE...
Prints one line "ok <count>" on success; on a failure the libvips message and exit code 1.
"""
import ctypes
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "image", "bench"))
from vips_ctypes import ACCESS_SEQUENTIAL, start_vips  # noqa: E402


def levels_table(path, black, gamma, white):
    """A 256 x 1 grey PGM: the levels curve of every input value."""
    values = bytearray()
    for v in range(256):
        t = min(max((v - black) / float(max(1, white - black)), 0.0), 1.0)
        values.append(int(round(255.0 * t ** (1.0 / gamma))))
    with open(path, "wb") as out:
        out.write(b"P5\n256 1\n255\n" + bytes(values))


def main(argv):
    if len(argv) < 12:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir, suffix = argv[1], argv[2]
    quality = int(argv[3])
    left, top, width, height, black = (int(v) for v in argv[4:9])
    gamma = float(argv[9])
    white = int(argv[10])
    pictures = argv[11:]

    lib = start_vips("vips_convert")
    if not lib:
        return 1
    vips = lib.vips

    def fail(what):
        print("%s: %s" % (what, lib.message()), file=sys.stderr)
        return 1

    lut_path = os.path.join(out_dir, "levels.pgm")
    levels_table(lut_path, black, gamma, white)
    lut = lib.load(lut_path)
    if not lut:
        return fail(lut_path)

    for index, picture in enumerate(pictures):
        image = lib.load(picture, b"access", ACCESS_SEQUENTIAL)
        if not image:
            return fail(picture)
        cropped = ctypes.c_void_p()
        levelled = ctypes.c_void_p()
        ok = vips.vips_extract_area(image, ctypes.byref(cropped), left, top, width, height, None) == 0
        ok = ok and vips.vips_maplut(cropped, ctypes.byref(levelled), lut, None) == 0
        target = os.path.join(out_dir, "out_%d.%s" % (index, suffix)).encode()
        if ok and suffix == "jpg":
            # VIPS_FOREIGN_SUBSAMPLE_ON, as our writer subsamples.
            ok = vips.vips_jpegsave(levelled, target, b"Q", quality, b"subsample_mode", 1, None) == 0
        elif ok:
            ok = vips.vips_tiffsave(levelled, target, None) == 0
        lib.unref(levelled, cropped, image)
        if not ok:
            return fail(picture)
    print("ok %d" % len(pictures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
