#!/usr/bin/env python3
"""The processing chain of bench_chain as one libvips pipeline in one process.

Calls libvips (libvips.so.42, installed with libvips-tools) through ctypes, so that no Python
binding is needed. For every picture: load (sequential access), crop, levels through a lookup
table, resize, sharpen, the feathered mask (the hard mask blurred, then blended toward the mask
colour) and JPEG writing. Every picture shares the mask: it is blurred once, into memory, as our
chain computes one distance map for the cells that share a mask. The operation cache is off.
Threads: VIPS_CONCURRENCY in all. With --in-flight N, N pictures go through their pipelines at
once (N Python threads; ctypes lets go of the interpreter lock while libvips works), each
pipeline with VIPS_CONCURRENCY / N threads (at least 1): the same total threads as one picture at a
time, spread as a program that keeps several pictures in flight spreads them.

Usage: vips_chain.py [--in-flight N] LUT MASK COLOUR OUTDIR LEFT TOP WIDTH HEIGHT SCALE SHARPEN_SIGMA
                     FEATHER_SIGMA QUALITY PICTURE...
Prints one line "ok <count>" on success; on a failure the libvips message and exit code 1.
"""
import ctypes
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "image", "bench"))
from vips_ctypes import ACCESS_SEQUENTIAL, start_vips, run_in_flight  # noqa: E402


def main(argv):
    in_flight = 1
    if len(argv) > 2 and argv[1] == "--in-flight":
        in_flight = max(1, int(argv[2]))
        argv = argv[:1] + argv[3:]
    if len(argv) < 14:
        print(__doc__, file=sys.stderr)
        return 2
    lut_path, mask_path, colour_path, out_dir = argv[1:5]
    left, top, width, height = (int(v) for v in argv[5:9])
    scale, sharpen_sigma, feather_sigma = (float(v) for v in argv[9:12])
    quality = int(argv[12])
    pictures = argv[13:]

    lib = start_vips("vips_chain")
    if not lib:
        return 1
    vips = lib.vips
    in_flight = lib.share_threads(in_flight, len(pictures))

    def fail(what):
        print("%s: %s" % (what, lib.message()), file=sys.stderr)
        return 1

    load = lib.load

    lut = load(lut_path)
    mask = load(mask_path)
    colour = load(colour_path)
    if not lut or not mask or not colour:
        return fail("loading the table, mask or colour picture")
    blurred = ctypes.c_void_p()
    if vips.vips_gaussblur(mask, ctypes.byref(blurred), ctypes.c_double(feather_sigma), None) != 0:
        return fail("blurring the mask")
    vips.vips_image_copy_memory.restype = ctypes.c_void_p
    copied = vips.vips_image_copy_memory(blurred)
    lib.unref(blurred)
    if not copied:
        return fail("blurring the mask")
    feathered = ctypes.c_void_p(copied)

    def one(index, picture):
        """Runs the pipeline of one picture; None on success, else the message."""
        held = []

        image = load(picture, b"access", ACCESS_SEQUENTIAL)
        if not image:
            return "%s: %s" % (picture, lib.message())
        held.append(image)
        out = ctypes.c_void_p()
        ok = vips.vips_extract_area(image, ctypes.byref(out), left, top, width, height, None) == 0
        cropped = out
        held.append(cropped)
        levelled = ctypes.c_void_p()
        ok = ok and vips.vips_maplut(cropped, ctypes.byref(levelled), lut, None) == 0
        held.append(levelled)
        resized = ctypes.c_void_p()
        ok = ok and vips.vips_resize(levelled, ctypes.byref(resized), ctypes.c_double(scale),
                                     None) == 0
        held.append(resized)
        sharpened = ctypes.c_void_p()
        ok = ok and vips.vips_sharpen(resized, ctypes.byref(sharpened), b"sigma",
                                      ctypes.c_double(sharpen_sigma), None) == 0
        held.append(sharpened)
        masked = ctypes.c_void_p()
        ok = ok and vips.vips_ifthenelse(feathered, colour, sharpened, ctypes.byref(masked),
                                         b"blend", 1, None) == 0
        held.append(masked)
        target = os.path.join(out_dir, "%02d.jpg" % index).encode()
        ok = ok and vips.vips_image_write_to_file(masked, target, b"Q", quality, None) == 0
        lib.unref(*reversed(held))
        if not ok:
            return "%s: %s" % (picture, lib.message())
        return None

    error = run_in_flight(pictures, in_flight, one)
    if error:
        print(error, file=sys.stderr)
        return 1

    lib.unref(lut, mask, colour, feathered)
    print("ok %d" % len(pictures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
