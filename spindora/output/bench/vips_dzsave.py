#!/usr/bin/env python3
"""The level tiles of bench_leveltiles as libvips' dzsave, every frame in one process.

Calls libvips (libvips.so.42, installed with libvips-tools) through ctypes, so that no Python
binding is needed. For every frame: load (sequential access, as the vips command loads the input
of a saver) and dzsave with 256-pixel tiles, overlap 1, depth "one tile" and JPEG tiles of the
given quality, into OUTDIR/frame_<index>. The operation cache is off.
Threads: VIPS_CONCURRENCY in all. With --in-flight N, N frames go through dzsave at once (N Python
threads; ctypes lets go of the interpreter lock while libvips works), each with
VIPS_CONCURRENCY / N threads (at least 1): the same total threads as one frame at a time, spread
as a program that keeps several frames in flight spreads them. One process for all frames, so no
process start is paid per frame.

Usage: vips_dzsave.py [--in-flight N] OUTDIR TILE_SIZE OVERLAP QUALITY FRAME...
Prints "ok <count>" and "work_ms <milliseconds>" (the frames' time, without the start of Python and
libvips) on success; on a failure the libvips message and exit code 1.
"""
import ctypes
import os
import sys
import threading
import time

DEPTH_ONETILE = 1  # VIPS_FOREIGN_DZ_DEPTH_ONETILE
ACCESS_SEQUENTIAL = 1  # VIPS_ACCESS_SEQUENTIAL


def main(argv):
    if len(argv) > 1 and argv[1] in ("--help", "-h"):
        print(__doc__)
        return 0
    in_flight = 1
    if len(argv) > 2 and argv[1] == "--in-flight":
        try:
            in_flight = max(1, int(argv[2]))
        except ValueError:
            print(__doc__, file=sys.stderr)
            return 2
        argv = argv[:1] + argv[3:]
    if len(argv) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir = argv[1]
    try:
        tile_size, overlap, quality = (int(v) for v in argv[2:5])
    except ValueError:
        print(__doc__, file=sys.stderr)
        return 2
    frames = argv[5:]

    vips = ctypes.CDLL("libvips.so.42")
    gobject = ctypes.CDLL("libgobject-2.0.so.0")
    vips.vips_image_new_from_file.restype = ctypes.c_void_p
    vips.vips_error_buffer.restype = ctypes.c_char_p
    gobject.g_object_unref.argtypes = [ctypes.c_void_p]

    if vips.vips_init(b"vips_dzsave") != 0:
        print("vips_init failed", file=sys.stderr)
        return 1
    vips.vips_cache_set_max(0)
    total_threads = max(1, int(os.environ.get("VIPS_CONCURRENCY", "1") or 1))
    in_flight = min(in_flight, max(1, len(frames)))
    vips.vips_concurrency_set(max(1, total_threads // in_flight))
    suffix = (".jpg[Q=%d]" % quality).encode()

    def message():
        text = vips.vips_error_buffer() or b""
        return text.decode(errors="replace").strip()

    def one(index, frame):
        """dzsave of one frame; None on success, else the message."""
        image = vips.vips_image_new_from_file(frame.encode(), b"access", ACCESS_SEQUENTIAL, None)
        if not image:
            return "%s: %s" % (frame, message())
        image = ctypes.c_void_p(image)
        target = os.path.join(out_dir, "frame_%d" % index).encode()
        ok = vips.vips_dzsave(image, target, b"tile_size", tile_size, b"overlap", overlap,
                              b"depth", DEPTH_ONETILE, b"suffix", suffix, None) == 0
        gobject.g_object_unref(image)
        return None if ok else "%s: %s" % (frame, message())

    lock = threading.Lock()
    state = {"next": 0, "error": None}

    def worker():
        while True:
            with lock:
                if state["error"] or state["next"] >= len(frames):
                    return
                index = state["next"]
                state["next"] += 1
            error = one(index, frames[index])
            if error:
                with lock:
                    state["error"] = state["error"] or error

    start = time.monotonic()
    workers = [threading.Thread(target=worker) for _ in range(in_flight)]
    for thread in workers:
        thread.start()
    for thread in workers:
        thread.join()
    if state["error"]:
        print(state["error"], file=sys.stderr)
        return 1
    print("ok %d" % len(frames))
    print("work_ms %.1f" % ((time.monotonic() - start) * 1000.0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
