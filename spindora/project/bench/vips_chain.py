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
import threading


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

    vips = ctypes.CDLL("libvips.so.42")
    gobject = ctypes.CDLL("libgobject-2.0.so.0")
    vips.vips_image_new_from_file.restype = ctypes.c_void_p
    vips.vips_error_buffer.restype = ctypes.c_char_p
    gobject.g_object_unref.argtypes = [ctypes.c_void_p]

    if vips.vips_init(b"vips_chain") != 0:
        print("vips_init failed", file=sys.stderr)
        return 1
    vips.vips_cache_set_max(0)
    total_threads = max(1, int(os.environ.get("VIPS_CONCURRENCY", "1") or 1))
    in_flight = min(in_flight, max(1, len(pictures)))
    vips.vips_concurrency_set(max(1, total_threads // in_flight))

    def fail(what):
        message = vips.vips_error_buffer() or b""
        print("%s: %s" % (what, message.decode(errors="replace").strip()), file=sys.stderr)
        return 1

    def load(path, *options):
        image = vips.vips_image_new_from_file(path.encode(), *options, None)
        return ctypes.c_void_p(image) if image else None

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
    gobject.g_object_unref(blurred)
    if not copied:
        return fail("blurring the mask")
    feathered = ctypes.c_void_p(copied)

    sequential = 1  # VIPS_ACCESS_SEQUENTIAL

    def one(index, picture):
        """Runs the pipeline of one picture; None on success, else the message."""
        held = []

        image = load(picture, b"access", sequential)
        if not image:
            message = vips.vips_error_buffer() or b""
            return "%s: %s" % (picture, message.decode(errors="replace").strip())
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
        for image in reversed(held):
            if image:
                gobject.g_object_unref(image)
        if not ok:
            message = vips.vips_error_buffer() or b""
            return "%s: %s" % (picture, message.decode(errors="replace").strip())
        return None

    lock = threading.Lock()
    state = {"next": 0, "error": None}

    def worker():
        while True:
            with lock:
                if state["error"] or state["next"] >= len(pictures):
                    return
                index = state["next"]
                state["next"] += 1
            error = one(index, pictures[index])
            if error:
                with lock:
                    state["error"] = state["error"] or error

    workers = [threading.Thread(target=worker) for _ in range(in_flight)]
    for thread in workers:
        thread.start()
    for thread in workers:
        thread.join()
    if state["error"]:
        print(state["error"], file=sys.stderr)
        return 1

    for image in (lut, mask, colour, feathered):
        gobject.g_object_unref(image)
    print("ok %d" % len(pictures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
