#!/usr/bin/env python3
"""Writes files into a watched folder the ways other programs write them, one after another.

Usage: dropwriter.py DROP MODE SOURCE NAME [MODE SOURCE NAME ...]

Each triple writes the picture SOURCE ("-" for none) into DROP as NAME, or does something to files
that are there already. A NAME given as an absolute path names a file outside DROP instead: another
name of a file in DROP (a hard link), or the file as the server of a share that DROP is on keeps it
(written there, it is written by another machine).
  whole       written at once
  touch       created empty and closed, the data half a second later (touch, then the writer)
  slow        written in three parts, with pauses longer than the watcher's check of a second
  parts       written in three parts, the file closed after each and opened again to append the
              next after a pause longer than the watcher's check (a transfer over a slow link)
  magick      ImageMagick's convert writes SOURCE into the folder
  junk        a file that is no picture
  empty       an empty file that is never filled
  damagedpng  a PNG whose header is good and whose compressed data is damaged (the CRCs right)
  badcrc      a PNG whose data chunk has a wrong CRC
  fifo        a FIFO made at SOURCE (outside DROP), and NAME a link to it; never written
  renamed     written whole under the temporary name ".NAME.tmp", closed, and renamed to NAME a
              second and a half later (a tool that adds metadata first, a busy sync client)
  symlink     NAME a symbolic link to SOURCE (outside DROP), which is not written again
  hardlink    NAME a hard link to SOURCE
  partlate    written whole as "NAME.part", closed, and renamed to NAME two and a half seconds
              later, once the watcher took it under its temporary name
  quick       written as "NAME.part" in two parts a moment apart (a save takes a while), closed
              and renamed to NAME at once, then a pause of about a second before the next file
              (a camera's tethering tool)
  exiftool    NAME, there already, tagged in place by exiftool (-overwrite_original): exiftool
              writes "NAME_exiftool_tmp" and renames it over NAME; SOURCE is "-"
  exchange    NAME and SOURCE, both there already, swap names in one step (renameat2 with
              RENAME_EXCHANGE, as "mv --exchange" does)
  wait        nothing is written for SOURCE seconds (until the files before were taken); NAME "-"
  until       nothing is written until the file SOURCE exists (a picture the capture stored), for
              two minutes at most; NAME "-"
  rename      the file SOURCE of DROP, there already, renamed to NAME (as mv does)
  remove      NAME, there already, removed; SOURCE is "-"
  retime      NAME, there already, given new times by touch(1), which opens it for writing and
              writes nothing: to now where SOURCE is "now", else to the date SOURCE (touch -d)
  stop, cont  the process SOURCE stopped (SIGSTOP) or let go on (SIGCONT), so that what is done in
              between reaches it all at once; NAME "-"
  part        written whole as "NAME.part", closed and left so (another program renames it)
  wander      NAME, there already, renamed four times ("NAME_w1" ... before its suffix) at random
              moments within two seconds once the file SOURCE exists (a picture the capture
              stored), while the writer goes on with its next steps
  storm       NAME, there already, renamed a thousand times through hidden names within a few
              seconds, at last to "r_NAME"; SOURCE is "-"
  churn       for SOURCE seconds another program makes a temporary file ".churn_N.tmp" every 5 ms
              and removes each 300 ms later, while the writer goes on with its next steps;
              "dropwriter: the churn is over" is printed once the last one is removed; NAME "-"
  calm        nothing is written until the churn is over; SOURCE and NAME "-"
  half        the first half of SOURCE written into NAME and flushed, the file left open (a writer
              that stalls)
  finish      the rest of the file NAME that "half" began written, and the file closed; SOURCE "-"
  flood       another program makes, writes, closes and removes temporary files ".flood_N.tmp"
              one after the other, for twice as many events as the kernel holds for a watcher
              that does not read them (fs.inotify.max_queued_events); SOURCE and NAME "-"
  padded      SOURCE, padded with comment segments to the size of NAME (there already), written
              into NAME from its start without truncating it: the file keeps its size throughout
  mapped      as padded, but written through a shared mapping of NAME (mmap MAP_SHARED, then
              msync), which makes no write call at all
  chmod       NAME, there already, given the permissions SOURCE (octal, as chmod(1) takes them)
  nudge       another program makes a hidden folder ".nudge_N" in DROP and removes it at once: the
              folder's listing changed, and no file that a look could find half written came;
              SOURCE and NAME "-"
Exit code 0 when every file was written, 1 when one could not be, 2 for a wrong command line.
"""

import ctypes
import mmap
import os
import random
import signal
import struct
import subprocess
import sys
import threading
import time
import zlib

# The renames and churns going on beside the writer's steps, and whether one of them failed.
wanderers = []
wander_failures = []
churns = []
# The files "half" began, by name: the open file and the rest of its data.
half_written = {}
# The hidden folders "nudge" made and removed, in order.
nudges = []


def png(width, height, damage_data=False, bad_crc=False):
    """An 8-bit RGB PNG of a gradient, its data chunk damaged or its CRC wrong when asked."""
    def chunk(kind, data, crc_xor=0):
        crc = zlib.crc32(kind + data) ^ crc_xor
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc & 0xFFFFFFFF)

    rows = b"".join(b"\0" + b"".join(bytes((x * 4 % 256, y * 6 % 256, 128)) for x in range(width))
                    for y in range(height))
    data = bytearray(zlib.compress(rows))
    if damage_data:
        data[2] = 0x07  # a reserved block type right after the stream header
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", bytes(data), 0x55 if bad_crc else 0) + chunk(b"IEND", b""))


AT_FDCWD = -100
RENAME_EXCHANGE = 2


def exchange(first, second):
    """Swaps the names of two files in one step; Python has no wrapper of its own for this."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.renameat2(AT_FDCWD, os.fsencode(first), AT_FDCWD, os.fsencode(second), RENAME_EXCHANGE) != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error), first)


def wait_for(path):
    deadline = time.monotonic() + 120
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise OSError("%s did not come" % path)
        time.sleep(0.05)


def wander(source, target, seed):
    """Renames target four times at random moments once source exists."""
    moments = random.Random(seed)
    try:
        wait_for(source)
        stem, suffix = os.path.splitext(target)
        name = target
        for step in range(1, 5):
            time.sleep(moments.uniform(0, 0.5))
            renamed = "%s_w%d%s" % (stem, step, suffix)
            os.rename(name, renamed)
            name = renamed
    except OSError as error:
        wander_failures.append("%s: %s" % (target, error))


def churn(folder, seconds):
    """Makes a temporary file every 5 ms and removes each 300 ms later, for seconds."""
    made = []
    count = 0
    try:
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            name = os.path.join(folder, ".churn_%d.tmp" % count)
            count += 1
            with open(name, "wb") as out:
                out.write(b"temporary")
            made.append((name, time.monotonic()))
            while made and time.monotonic() - made[0][1] > 0.3:
                os.remove(made.pop(0)[0])
            time.sleep(0.005)
        for name, _ in made:
            os.remove(name)
        print("dropwriter: the churn is over (%d files)" % count, flush=True)
    except OSError as error:
        wander_failures.append("churn: %s" % error)


def padded(data, size):
    """The JPEG data with comment segments (FF FE, a length that counts itself, the comment) after
    its start of image marker, so that it is size bytes long."""
    if data[:2] != b"\xff\xd8":
        raise OSError("the picture to pad is no JPEG")
    rest = size - len(data)
    segments = []
    while rest > 0:
        # A segment holds at most 65533 bytes of comment, and 4 bytes at least in all; no remainder
        # of 1 to 3 bytes is left for a last one.
        length = min(rest, 65537)
        if rest - length in (1, 2, 3):
            length -= 4
        if length < 4:
            raise OSError("a picture of %d bytes cannot be padded to %d" % (len(data), size))
        segments.append(b"\xff\xfe" + struct.pack(">H", length - 2) + b"p" * (length - 4))
        rest -= length
    if rest < 0:
        raise OSError("a picture of %d bytes is larger than %d" % (len(data), size))
    return data[:2] + b"".join(segments) + data[2:]


def write(mode, source, target):
    data = b""
    if source != "-" and mode not in ("magick", "fifo", "symlink", "hardlink", "exchange", "wait", "until", "rename",
                                      "stop", "cont", "wander", "churn", "retime", "chmod"):
        with open(source, "rb") as picture:
            data = picture.read()
    if mode == "whole":
        with open(target, "wb") as out:
            out.write(data)
    elif mode == "touch":
        open(target, "wb").close()
        time.sleep(0.5)
        with open(target, "r+b") as out:
            out.write(data)
    elif mode == "slow":
        with open(target, "wb") as out:
            part = len(data) // 3 + 1
            for i in range(3):
                out.write(data[i * part:(i + 1) * part])
                out.flush()
                if i < 2:
                    time.sleep(1.5)
    elif mode == "parts":
        part = len(data) // 3 + 1
        for i in range(3):
            with open(target, "wb" if i == 0 else "ab") as out:
                out.write(data[i * part:(i + 1) * part])
            if i < 2:
                time.sleep(1.5)
    elif mode == "damagedpng" or mode == "badcrc":
        with open(target, "wb") as out:
            out.write(png(60, 40, damage_data=mode == "damagedpng", bad_crc=mode == "badcrc"))
    elif mode == "fifo":
        os.mkfifo(source)
        os.symlink(source, target)
    elif mode == "renamed":
        temporary = os.path.join(os.path.dirname(target), "." + os.path.basename(target) + ".tmp")
        with open(temporary, "wb") as out:
            out.write(data)
        time.sleep(1.5)
        os.rename(temporary, target)
    elif mode == "partlate" or mode == "quick":
        temporary = target + ".part"
        with open(temporary, "wb") as out:
            if mode == "quick":
                out.write(data[:len(data) // 2])
                out.flush()
                time.sleep(0.05)
                out.write(data[len(data) // 2:])
            else:
                out.write(data)
        if mode == "partlate":
            time.sleep(2.5)
        os.rename(temporary, target)
        if mode == "quick":
            time.sleep(1.0)
    elif mode == "exiftool":
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Artist=dropwriter", target], check=True)
    elif mode == "exchange":
        exchange(os.path.join(os.path.dirname(target), source), target)
    elif mode == "wait":
        time.sleep(float(source))
    elif mode == "until":
        wait_for(source)
    elif mode == "part":
        with open(target + ".part", "wb") as out:
            out.write(data)
    elif mode == "wander":
        seed = random.randrange(1 << 30)
        print("dropwriter: %s wanders with seed %d" % (os.path.basename(target), seed), file=sys.stderr)
        thread = threading.Thread(target=wander, args=(source, target, seed))
        thread.start()
        wanderers.append(thread)
    elif mode == "churn":
        thread = threading.Thread(target=churn, args=(os.path.dirname(target), float(source)))
        thread.start()
        churns.append(thread)
    elif mode == "half":
        out = open(target, "wb")
        out.write(data[:len(data) // 2])
        out.flush()
        half_written[target] = (out, data[len(data) // 2:])
    elif mode == "finish":
        out, rest = half_written.pop(target)
        out.write(rest)
        out.close()
    elif mode == "flood":
        with open("/proc/sys/fs/inotify/max_queued_events") as limit:
            events = int(limit.read())
        folder = os.path.dirname(target)
        # Four events each: made, written, closed, removed.
        for count in range(events // 2 + 1):
            name = os.path.join(folder, ".flood_%d.tmp" % count)
            with open(name, "wb") as out:
                out.write(b"temporary")
            os.remove(name)
        print("dropwriter: the flood is over (%d files)" % (events // 2 + 1), flush=True)
    elif mode == "padded":
        data = padded(data, os.path.getsize(target))
        with open(target, "r+b") as out:
            out.write(data)
    elif mode == "mapped":
        with open(target, "r+b") as out:
            data = padded(data, os.fstat(out.fileno()).st_size)
            with mmap.mmap(out.fileno(), len(data), mmap.MAP_SHARED, mmap.PROT_READ | mmap.PROT_WRITE) as mapping:
                mapping[:] = data
                mapping.flush()
    elif mode == "chmod":
        os.chmod(target, int(source, 8))
    elif mode == "nudge":
        folder = os.path.join(os.path.dirname(target), ".nudge_%d" % len(nudges))
        nudges.append(folder)
        os.mkdir(folder)
        os.rmdir(folder)
    elif mode == "calm":
        for thread in churns:
            thread.join()
    elif mode == "storm":
        folder, base = os.path.split(target)
        name = target
        for step in range(1000):
            renamed = os.path.join(folder, ".%s.s%d" % (base, step))
            os.rename(name, renamed)
            name = renamed
            time.sleep(0.002)
        os.rename(name, os.path.join(folder, "r_" + base))
    elif mode == "rename":
        os.rename(os.path.join(os.path.dirname(target), source), target)
    elif mode == "remove":
        os.remove(target)
    elif mode == "retime":
        subprocess.run(["touch", target] if source == "now" else ["touch", "-d", source, target], check=True)
    elif mode == "stop" or mode == "cont":
        os.kill(int(source), signal.SIGSTOP if mode == "stop" else signal.SIGCONT)
    elif mode == "symlink":
        os.symlink(source, target)
    elif mode == "hardlink":
        os.link(source, target)
    elif mode == "magick":
        subprocess.run(["convert", source, target], check=True)
    elif mode == "junk":
        with open(target, "wb") as out:
            out.write(b"this is no picture\n")
    elif mode == "empty":
        open(target, "wb").close()
    else:
        return False
    return True


def main(argv):
    if len(argv) < 5 or (len(argv) - 2) % 3 != 0:
        print(__doc__, file=sys.stderr)
        return 2
    drop = argv[1]
    steps = argv[2:]
    for i in range(0, len(steps), 3):
        mode, source, name = steps[i:i + 3]
        try:
            if not write(mode, source, os.path.join(drop, name)):
                print("dropwriter: unknown mode %s" % mode, file=sys.stderr)
                return 2
        except (OSError, subprocess.CalledProcessError) as error:
            print("dropwriter: %s: %s" % (name, error), file=sys.stderr)
            return 1
    for thread in wanderers + churns:
        thread.join()
    for failure in wander_failures:
        print("dropwriter: %s" % failure, file=sys.stderr)
    return 1 if wander_failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
