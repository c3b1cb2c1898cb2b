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

    vips = ctypes.CDLL("libvips.so.42")
    gobject = ctypes.CDLL("libgobject-2.0.so.0")
    vips.vips_image_new_from_file.restype = ctypes.c_void_p
    vips.vips_error_buffer.restype = ctypes.c_char_p
    gobject.g_object_unref.argtypes = [ctypes.c_void_p]
    if vips.vips_init(b"vips_convert") != 0:
        print("vips_init failed", file=sys.stderr)
        return 1
    vips.vips_cache_set_max(0)

    def fail(what):
        message = vips.vips_error_buffer() or b""
        print("%s: %s" % (what, message.decode(errors="replace").strip()), file=sys.stderr)
        return 1

    lut_path = os.path.join(out_dir, "levels.pgm")
    levels_table(lut_path, black, gamma, white)
    lut = vips.vips_image_new_from_file(lut_path.encode(), None)
    if not lut:
        return fail(lut_path)
    lut = ctypes.c_void_p(lut)

    sequential = 1  # VIPS_ACCESS_SEQUENTIAL
    for index, picture in enumerate(pictures):
        image = vips.vips_image_new_from_file(picture.encode(), b"access", sequential, None)
        if not image:
            return fail(picture)
        image = ctypes.c_void_p(image)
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
        for held in (levelled, cropped, image):
            if held:
                gobject.g_object_unref(held)
        if not ok:
            return fail(picture)
    print("ok %d" % len(pictures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
