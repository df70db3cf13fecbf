#!/usr/bin/env python3
"""Records a sound server's output and a program's trace on one clock, to tell when each sample
was played and when each trace line was written.

Runs RECORDER (e.g. `parec -d dim.monitor --format=s16le --rate=48000 --channels=1
--latency-msec=2`), writes what it prints (signed 16-bit little-endian mono samples at 48000 Hz)
to RAW, and notes the monotonic clock whenever a piece of it arrives. Meanwhile it reads TRACE
as the program writes it (the program writes and flushes each line at once) and notes when each
line appears. Ends on SIGTERM or SIGINT, or when the recorder ends, and writes TIMES, a JSON
object:

  "sample0_ns": the moment sample 0 of RAW was played: the earliest over all arrivals of the
                arrival's time less the length of what had arrived by then (a sample arrives
                after it was played, never before, so this is the tightest bound the arrivals
                give; the sound server's clock keeps the rate)
  "lines":      [[ns, "t"], ...] when each trace line appeared, with its tick

Usage: timed_record.py RAW TIMES TRACE RECORDER [ARG ...]"""

import json
import os
import signal
import subprocess
import sys
import threading
import time

RATE = 48000
POLL_S = 0.0005


def main():
    if len(sys.argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    raw_path, times_path, trace_path = sys.argv[1:4]
    recorder = subprocess.Popen(sys.argv[4:], stdout=subprocess.PIPE)
    stop = threading.Event()

    def on_signal(_signum, _frame):
        stop.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    lines = []

    def follow_trace():
        pending = b""
        f = None
        while not stop.is_set():
            if f is None:
                try:
                    f = open(trace_path, "rb")
                except OSError:
                    time.sleep(POLL_S)
                    continue
            chunk = f.read()
            if chunk:
                now = time.monotonic_ns()
                pending += chunk
                *complete, pending = pending.split(b"\n")
                for line in complete:
                    try:
                        lines.append([now, json.loads(line)["t"]])
                    except (ValueError, KeyError):
                        pass
            else:
                time.sleep(POLL_S)
        if f is not None:
            f.close()

    tracer = threading.Thread(target=follow_trace, daemon=True)
    tracer.start()

    sample0_ns = None
    received = 0
    fd = recorder.stdout.fileno()
    os.set_blocking(fd, True)
    with open(raw_path, "wb") as out:

        def read_until_stopped():
            nonlocal sample0_ns, received
            while True:
                data = os.read(fd, 4096)
                if not data:
                    break
                now = time.monotonic_ns()
                out.write(data)
                received += len(data)
                start = now - (received // 2) * 1_000_000_000 // RATE
                if sample0_ns is None or start < sample0_ns:
                    sample0_ns = start
            stop.set()

        reader = threading.Thread(target=read_until_stopped, daemon=True)
        reader.start()
        while not stop.is_set():
            stop.wait(0.1)
        recorder.terminate()
        reader.join(5)
        recorder.wait(5)
    tracer.join(5)
    with open(times_path, "w", encoding="utf-8") as f:
        json.dump({"sample0_ns": sample0_ns, "samples": received // 2, "lines": lines}, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
