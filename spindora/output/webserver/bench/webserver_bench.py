#!/usr/bin/env python3
"""Benchmark of the local web server (not a test): a 36-frame export served to many parallel
clients on 127.0.0.1 by webserve, and the same files by Python's threaded http.server as the peer.

Prints requests per second, failed requests, and the peak memory (VmHWM) and peak thread count of
each server process. The clients are Python processes (http.client, a fresh connection per
request, as both servers close after each answer); with --ab and ApacheBench installed (Debian
apache2-utils), ab is used instead.

usage: webserver_bench.py --webserve PATH [--seconds 5] [--clients 32] [--ab]
"""

import argparse
import http.client
import multiprocessing
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"


def make_export(folder):
    """36 frames of about 40 kB, the player files and the page, as an HTML5 export lays them out."""
    rng = random.Random(36)
    os.makedirs(os.path.join(folder, "images"))
    paths = []
    for column in range(36):
        name = "images/c%d_r0.jpg" % column
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"\xff\xd8\xff\xe0" + bytes(rng.getrandbits(8) for _ in range(40000)) + b"\xff\xd9")
        paths.append(name)
    for name, text in (("index.html", "<html><body><div id='container'></div></body></html>\n" * 20),
                       ("object.xml", "<vrobject columns='36' rows='1'/>\n" * 50),
                       ("rotavue_player.js", "var rotavuePlayer = function () {};\n" * 2000),
                       ("skin.js", "var rotavueSkin = function () {};\n" * 500)):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
        paths.append(name)
    return paths


def client(port, base, paths, stop_at, results):
    done = failed = 0
    i = random.randrange(len(paths))
    while time.monotonic() < stop_at:
        path = base + paths[i % len(paths)]
        i += 1
        try:
            connection = http.client.HTTPConnection(HOST, port, timeout=30)
            connection.request("GET", path)
            response = connection.getresponse()
            body = response.read()
            connection.close()
            if response.status == 200 and body:
                done += 1
            else:
                failed += 1
        except Exception:  # noqa: BLE001 - every failure counts
            failed += 1
    results.put((done, failed))


class Sampler(threading.Thread):
    """Peak resident memory and peak thread count of a process, from /proc."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak_threads = 0
        self.peak_memory_kb = 0
        self.running = True

    def read(self):
        try:
            with open("/proc/%d/status" % self.pid) as f:
                status = f.read()
        except OSError:
            return
        threads = int(re.search(r"^Threads:\s+(\d+)", status, re.M).group(1))
        hwm = int(re.search(r"^VmHWM:\s+(\d+)", status, re.M).group(1))
        self.peak_threads = max(self.peak_threads, threads)
        self.peak_memory_kb = max(self.peak_memory_kb, hwm)

    def run(self):
        while self.running:
            self.read()
            time.sleep(0.02)


def run_load(name, pid, port, base, paths, seconds, clients, use_ab):
    sampler = Sampler(pid)
    sampler.read()
    idle_threads = sampler.peak_threads
    sampler.start()
    start = time.monotonic()
    if use_ab:
        url = "http://%s:%d%s%s" % (HOST, port, base, paths[0])
        out = subprocess.run(["ab", "-q", "-t", str(seconds), "-n", "10000000", "-c", str(clients), url],
                             capture_output=True, text=True).stdout
        done = int(re.search(r"Complete requests:\s+(\d+)", out).group(1))
        failed = int(re.search(r"Failed requests:\s+(\d+)", out).group(1))
    else:
        stop_at = time.monotonic() + seconds
        results = multiprocessing.Queue()
        workers = [multiprocessing.Process(target=client, args=(port, base, paths, stop_at, results))
                   for _ in range(clients)]
        for w in workers:
            w.start()
        done = failed = 0
        for _ in workers:
            d, f = results.get()
            done += d
            failed += f
        for w in workers:
            w.join()
    elapsed = time.monotonic() - start
    sampler.running = False
    sampler.join()
    time.sleep(0.5)
    sampler.read()
    return {"name": name, "rate": done / elapsed, "done": done, "failed": failed,
            "memory_mb": sampler.peak_memory_kb / 1024.0, "threads": sampler.peak_threads,
            "idle_threads": idle_threads}


def start_webserve(program, folder):
    process = subprocess.Popen([program, "--port", "0", "--speed-limit", "0", folder], stdout=subprocess.PIPE, text=True,
                               env=dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, ".config")))
    port = int(process.stdout.readline().split()[1])
    prefix = process.stdout.readline().split()[1]
    return process, port, "/%s/" % prefix


def start_python_server(folder):
    process = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", HOST, "--directory", folder],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    port = int(re.search(r"port (\d+)", line).group(1))
    return process, port, "/"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--webserve", required=True)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--clients", type=int, default=32)
    parser.add_argument("--ab", action="store_true", help="use ApacheBench (one file) instead of Python clients")
    args = parser.parse_args()
    use_ab = args.ab and shutil.which("ab") is not None

    folder = tempfile.mkdtemp(prefix="webserver-bench-")
    try:
        paths = make_export(folder)
        rows = []
        for name, starter in (("webserve", lambda: start_webserve(args.webserve, folder)),
                              ("python http.server", lambda: start_python_server(folder))):
            process, port, base = starter()
            try:
                rows.append(run_load(name, process.pid, port, base, paths, args.seconds, args.clients, use_ab))
            finally:
                process.terminate()
                process.wait(30)
        print("%d parallel clients for %.0f s, %s, %d files of a 36-frame export"
              % (args.clients, args.seconds, "ab" if use_ab else "Python http.client", len(paths)))
        print("%-20s %12s %10s %8s %14s %14s" % ("server", "requests/s", "requests", "failed", "peak memory", "peak threads"))
        for r in rows:
            print("%-20s %12.0f %10d %8d %11.1f MB %8d (idle %d)"
                  % (r["name"], r["rate"], r["done"], r["failed"], r["memory_mb"], r["threads"], r["idle_threads"]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
