#!/usr/bin/env python3
"""HTTP clients for the web server tests, each printing one JSON object on the standard output.

  request PORT METHOD PATH [NAME:VALUE]...   one request through http.client (an HTTP client we
                                             did not write); status, reason, version, headers and
                                             body (Base64)
  raw PORT [--half-close]                    sends the standard input as it is and prints what
                                             comes back until the server closes (Base64)
  idle-then-get PORT IDLE PATH               opens IDLE connections that send nothing, then times
                                             a GET of PATH on a fresh connection
  slow PORT                                  sends a request header one byte every 100 ms and
                                             tells how long the server let it and what it answered
  load PORT SECONDS CLIENTS IDLE SLOW PATH...
                                             CLIENTS threads each GET the paths in turn on fresh
                                             connections for SECONDS, beside IDLE silent
                                             connections and SLOW trickling ones; counts answers
                                             and failures
  serve                                      runs the modes above one after the other, each asked
                                             for by one line of JSON on the standard input,
                                             {"argv": [MODE, PORT, ...], "stdin": BASE64}, and
                                             answered by one line of JSON (its "error" when it
                                             failed); ends at the end of the input. A test starts
                                             one client for all its requests instead of one
                                             interpreter per request.
Only 127.0.0.1 is ever contacted.
"""

import base64
import http.client
import json
import socket
import sys
import threading
import time

HOST = "127.0.0.1"


def request(port, method, path, headers):
    connection = http.client.HTTPConnection(HOST, port, timeout=60)
    connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
    connection.putheader("Host", "%s:%d" % (HOST, port))
    for name, value in headers:
        connection.putheader(name, value)
    connection.endheaders()
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return {
        "status": response.status,
        "reason": response.reason,
        "version": response.version,
        "headers": [[k, v] for k, v in response.getheaders()],
        "body": base64.b64encode(body).decode(),
    }


def raw(port, data, half_close):
    sock = socket.create_connection((HOST, port), timeout=60)
    try:
        sock.sendall(data)
        if half_close:
            sock.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    received = b""
    reset = False
    while True:
        try:
            chunk = sock.recv(65536)
        except ConnectionResetError:
            reset = True
            break
        if not chunk:
            break
        received += chunk
    sock.close()
    return {"response": base64.b64encode(received).decode(), "reset": reset}


def get_status(port, path, timeout=60):
    connection = http.client.HTTPConnection(HOST, port, timeout=timeout)
    connection.request("GET", path)
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, body


def idle_then_get(port, idle, path):
    sockets = [socket.create_connection((HOST, port), timeout=60) for _ in range(idle)]
    start = time.monotonic()
    status, body = get_status(port, path)
    seconds = time.monotonic() - start
    for s in sockets:
        s.close()
    return {"status": status, "seconds": seconds, "length": len(body)}


def slow(port):
    sock = socket.create_connection((HOST, port), timeout=60)
    start = time.monotonic()
    text = b"GET / HTTP/1.1\r\nX-Slow: " + b"a" * 100000
    received = b""
    for byte in text:
        try:
            sock.send(bytes([byte]))
        except OSError:
            break
        sock.settimeout(0.1)
        try:
            chunk = sock.recv(65536)
            if not chunk:
                break
            received += chunk
        except socket.timeout:
            pass
        except OSError:
            break
        if time.monotonic() - start > 120:
            break
    sock.settimeout(5)
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            received += chunk
    except OSError:
        pass
    sock.close()
    first = received.split(b"\r\n", 1)[0].decode("latin-1")
    return {"seconds": time.monotonic() - start, "first_line": first}


def load(port, seconds, clients, idle, slow_count, paths):
    stop = time.monotonic() + seconds
    lock = threading.Lock()
    totals = {"requests": 0, "failures": 0, "errors": []}

    def client(index):
        n = index
        while time.monotonic() < stop:
            path = paths[n % len(paths)]
            n += 1
            try:
                status, body = get_status(port, path, timeout=30)
                ok = status == 200 and len(body) > 0
                error = None if ok else "status %d for %s" % (status, path)
            except Exception as e:  # noqa: BLE001 - every failure counts
                ok = False
                error = "%s for %s" % (e, path)
            with lock:
                totals["requests"] += 1
                if not ok:
                    totals["failures"] += 1
                    if len(totals["errors"]) < 5:
                        totals["errors"].append(error)

    def trickler():
        try:
            sock = socket.create_connection((HOST, port), timeout=10)
            for byte in b"GET / HTTP/1.1\r\nX-Slow: " + b"a" * 1000:
                if time.monotonic() >= stop:
                    break
                sock.send(bytes([byte]))
                time.sleep(0.2)
            sock.close()
        except OSError:
            pass

    idle_sockets = [socket.create_connection((HOST, port), timeout=10) for _ in range(idle)]
    threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
    threads += [threading.Thread(target=trickler) for _ in range(slow_count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for s in idle_sockets:
        s.close()
    totals["rate"] = totals["requests"] / seconds
    return totals


def run(argv, stdin):
    """One mode: argv is [MODE, PORT, ...] as on the command line, stdin the bytes of its input."""
    mode = argv[0]
    port = int(argv[1])
    if mode == "request":
        headers = [tuple(h.split(":", 1)) for h in argv[4:]]
        return request(port, argv[2], argv[3], [(n, v.strip()) for n, v in headers])
    if mode == "raw":
        return raw(port, stdin, "--half-close" in argv[2:])
    if mode == "idle-then-get":
        return idle_then_get(port, int(argv[2]), argv[3])
    if mode == "slow":
        return slow(port)
    if mode == "load":
        return load(port, float(argv[2]), int(argv[3]), int(argv[4]), int(argv[5]), argv[6:])
    raise ValueError("unknown mode " + mode)


def serve():
    for line in sys.stdin.buffer:
        if not line.strip():
            continue
        try:
            command = json.loads(line)
            result = run(command["argv"], base64.b64decode(command.get("stdin", "")))
        except Exception as e:  # noqa: BLE001 - the test reads the failure from the answer
            result = {"error": "%s: %s" % (type(e).__name__, e)}
        sys.stdout.write(json.dumps(result) + "\n")
        sys.stdout.flush()


def main():
    if sys.argv[1] == "serve":
        serve()
        return
    stdin = sys.stdin.buffer.read() if sys.argv[1] == "raw" else b""
    try:
        result = run(sys.argv[1:], stdin)
    except ValueError as e:
        raise SystemExit(str(e))
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
