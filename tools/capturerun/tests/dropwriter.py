#!/usr/bin/env python3
"""Writes files into a watched folder the ways other programs write them, one after another.

Usage: dropwriter.py DROP MODE SOURCE NAME [MODE SOURCE NAME ...]

Each triple writes the picture SOURCE ("-" for none) into DROP as NAME:
  whole   written at once
  touch   created empty and closed, the data half a second later (touch, then the writer)
  slow    written in three parts, with pauses longer than the watcher's check of a second
  magick  ImageMagick's convert writes SOURCE into the folder
  junk    a file that is no picture
  empty   an empty file that is never filled
Exit code 0 when every file was written, 1 when one could not be, 2 for a wrong command line.
"""

import os
import subprocess
import sys
import time


def write(mode, source, target):
    data = b""
    if source != "-" and mode != "magick":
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
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
