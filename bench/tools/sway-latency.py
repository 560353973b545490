#!/usr/bin/env python3
"""Latencies on Sway, in the session's Sway (SWAYSOCK, WAYLAND_DISPLAY), one number a line (ms).

  sway-latency.py exec STAMPS N MOD KEY
      N presses of MOD+KEY typed with wtype; each: from just before wtype starts to the
      time the program the binding runs wrote to STAMPS (CLOCK_MONOTONIC, as bench/tools/stamp).
  sway-latency.py raise APP_ID OTHER_APP_ID N [MOD KEY]
      N raises of APP_ID's window: OTHER_APP_ID's window is focused first; then MOD+KEY is
      typed (or, without a key, Sway is asked to focus APP_ID directly: the compositor alone);
      from just before to Sway's focus event for APP_ID's window.
"""
import json, os, select, socket, struct, subprocess, sys, time

MAGIC = b"i3-ipc"


def connect():
    s = socket.socket(socket.AF_UNIX)
    s.connect(os.environ["SWAYSOCK"])
    return s


def send(s, kind, payload=b""):
    s.sendall(MAGIC + struct.pack("=II", len(payload), kind) + payload)


def recv(s):
    head = b""
    while len(head) < 14:
        head += s.recv(14 - len(head))
    length, kind = struct.unpack("=II", head[6:])
    body = b""
    while len(body) < length:
        body += s.recv(length - len(body))
    return kind, json.loads(body)


def command(s, text):
    send(s, 0, text.encode())
    return recv(s)[1]


def now_ms():
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000


def press(mod, key):
    subprocess.run(["wtype", "-M", mod, key, "-m", mod], check=True)


def stamps(path):
    try:
        with open(path) as f:
            return [float(line) * 1000 for line in f if line.strip()]
    except FileNotFoundError:
        return []


def exec_latency(path, n, mod, key):
    for _ in range(n):
        before = len(stamps(path))
        t0 = now_ms()
        press(mod, key)
        deadline = time.monotonic() + 5
        while len(stamps(path)) == before and time.monotonic() < deadline:
            time.sleep(0.001)
        got = stamps(path)
        if len(got) > before:
            print("%.3f" % (got[before] - t0), flush=True)
        time.sleep(0.05)


def wait_focus(events, app_id, timeout=3.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r, _, _ = select.select([events], [], [], max(0.0, deadline - time.monotonic()))
        if not r:
            break
        _, e = recv(events)
        if e.get("change") == "focus" and e.get("container", {}).get("app_id") == app_id:
            return now_ms()
    return None


def raise_latency(app_id, other, n, mod=None, key=None):
    ipc = connect()
    events = connect()
    send(events, 2, b'["window"]')
    recv(events)
    for _ in range(n):
        command(ipc, '[app_id="^%s$"] focus' % other)
        wait_focus(events, other)
        time.sleep(0.03)
        t0 = now_ms()
        if key:
            press(mod, key)
        else:
            command(ipc, '[app_id="^%s$"] focus' % app_id)
        t1 = wait_focus(events, app_id)
        if t1 is not None:
            print("%.3f" % (t1 - t0), flush=True)
        time.sleep(0.03)


def main():
    mode = sys.argv[1]
    if mode == "exec":
        exec_latency(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
    elif mode == "raise":
        raise_latency(sys.argv[2], sys.argv[3], int(sys.argv[4]), *sys.argv[5:7])


main()
