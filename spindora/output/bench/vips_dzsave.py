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
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "image", "bench"))
from vips_ctypes import ACCESS_SEQUENTIAL, start_vips, run_in_flight  # noqa: E402

DEPTH_ONETILE = 1  # VIPS_FOREIGN_DZ_DEPTH_ONETILE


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

    lib = start_vips("vips_dzsave")
    if not lib:
        return 1
    vips = lib.vips
    in_flight = lib.share_threads(in_flight, len(frames))
    suffix = (".jpg[Q=%d]" % quality).encode()

    def one(index, frame):
        """dzsave of one frame; None on success, else the message."""
        image = lib.load(frame, b"access", ACCESS_SEQUENTIAL)
        if not image:
            return "%s: %s" % (frame, lib.message())
        target = os.path.join(out_dir, "frame_%d" % index).encode()
        ok = vips.vips_dzsave(image, target, b"tile_size", tile_size, b"overlap", overlap,
                              b"depth", DEPTH_ONETILE, b"suffix", suffix, None) == 0
        lib.unref(image)
        return None if ok else "%s: %s" % (frame, lib.message())

    start = time.monotonic()
    error = run_in_flight(frames, in_flight, one)
    if error:
        print(error, file=sys.stderr)
        return 1
    print("ok %d" % len(frames))
    print("work_ms %.1f" % ((time.monotonic() - start) * 1000.0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
