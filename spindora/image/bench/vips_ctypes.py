"""libvips through ctypes for the benchmarks' libvips sides, so that no Python binding is needed.

Shared by the scripts beside the benchmarks (vips_chain.py, vips_dzsave.py, vips_convert.py),
which put this folder on their import path.
"""
import ctypes
import os
import sys
import threading

ACCESS_SEQUENTIAL = 1  # VIPS_ACCESS_SEQUENTIAL


class Vips:
    """libvips started with the operation cache off; vips and gobject are the two libraries."""

    def __init__(self, program):
        self.vips = ctypes.CDLL("libvips.so.42")
        self.gobject = ctypes.CDLL("libgobject-2.0.so.0")
        self.vips.vips_image_new_from_file.restype = ctypes.c_void_p
        self.vips.vips_error_buffer.restype = ctypes.c_char_p
        self.gobject.g_object_unref.argtypes = [ctypes.c_void_p]
        if self.vips.vips_init(program.encode()) != 0:
            raise RuntimeError("vips_init failed")
        self.vips.vips_cache_set_max(0)

    def share_threads(self, in_flight, items):
        """VIPS_CONCURRENCY threads in all, split among the items in flight (at most one per item,
        at least one thread each); returns how many items go at once."""
        total_threads = max(1, int(os.environ.get("VIPS_CONCURRENCY", "1") or 1))
        in_flight = min(max(1, in_flight), max(1, items))
        self.vips.vips_concurrency_set(max(1, total_threads // in_flight))
        return in_flight

    def message(self):
        """The text of libvips' error buffer."""
        text = self.vips.vips_error_buffer() or b""
        return text.decode(errors="replace").strip()

    def load(self, path, *options):
        """An image of the file, or None."""
        image = self.vips.vips_image_new_from_file(path.encode(), *options, None)
        return ctypes.c_void_p(image) if image else None

    def unref(self, *images):
        for image in images:
            if image:
                self.gobject.g_object_unref(image)


def start_vips(program):
    """libvips started for program, or None after saying why on the standard error."""
    try:
        return Vips(program)
    except (OSError, RuntimeError) as error:
        print(error, file=sys.stderr)
        return None


def run_in_flight(items, in_flight, one):
    """Calls one(index, item) for every item, in_flight at once on Python threads (ctypes lets go
    of the interpreter lock while libvips works); one returns None or a message. Returns the first
    message, after which no further item starts, or None."""
    lock = threading.Lock()
    state = {"next": 0, "error": None}

    def worker():
        while True:
            with lock:
                if state["error"] or state["next"] >= len(items):
                    return
                index = state["next"]
                state["next"] += 1
            error = one(index, items[index])
            if error:
                with lock:
                    state["error"] = state["error"] or error

    workers = [threading.Thread(target=worker) for _ in range(in_flight)]
    for thread in workers:
        thread.start()
    for thread in workers:
        thread.join()
    return state["error"]
