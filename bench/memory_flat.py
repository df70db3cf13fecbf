#!/usr/bin/env python3
"""Peak memory of headless runs that type 1,000 and 100,000 entries.

Each entry is "x" and Enter, which the program answers with "Redo from start" and asks again, so
the run stays at the menu's prompt for all of them; then "3" and Enter lead to the farewell,
whose wait for a key is left waiting. There the program's peak resident set (VmHWM, its own
since it started) is read, and the script is closed, which ends the run with status 3.

The script arrives on standard input (--script -) and through a named pipe (--script FIFO),
written in pieces as the program reads it. (A --keys text of 100,000 entries would be longer
than the 128 KiB the system allows one argument.) The figures should not grow with the number
of entries.

  memory_flat.py BINARY
"""

import os
import sys
import tempfile
import time


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return fields[0], int(fields[11]) + int(fields[12])


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def wait_idle(pid):
    """Until the program sleeps and uses no more time: it waits for a key."""
    last, calm = None, 0
    while calm < 5:
        state, ticks = cpu_ticks(pid)
        calm = calm + 1 if state == "S" and ticks == last else 0
        last = ticks
        time.sleep(0.05)


def measure(binary, script, fifo):
    null = os.open(os.devnull, os.O_RDWR)
    if fifo:
        args = [binary, "--headless", "--script", fifo]
        pid = os.posix_spawn(binary, args, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 0),
                                           (os.POSIX_SPAWN_DUP2, null, 1),
                                           (os.POSIX_SPAWN_DUP2, null, 2)])
        out = os.open(fifo, os.O_WRONLY)
    else:
        read_end, out = os.pipe()
        args = [binary, "--headless", "--script", "-"]
        pid = os.posix_spawn(binary, args, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, read_end, 0),
                                           (os.POSIX_SPAWN_DUP2, null, 1),
                                           (os.POSIX_SPAWN_DUP2, null, 2)])
        os.close(read_end)
    os.close(null)
    data = script.encode()
    for at in range(0, len(data), 65536):
        os.write(out, data[at:at + 65536])
    wait_idle(pid)
    peak = peak_kib(pid)
    os.close(out)
    _, status = os.waitpid(pid, 0)
    return peak, os.waitstatus_to_exitcode(status)


def main():
    binary = os.path.abspath(sys.argv[1])
    results = {}
    with tempfile.TemporaryDirectory() as d:
        fifo = os.path.join(d, "script.fifo")
        os.mkfifo(fifo)
        for n in (1000, 100000):
            script = "x\\r" * n + "3\\r"
            results[("--script -", n)] = measure(binary, script, None)
            results[("--script FIFO", n)] = measure(binary, script, fifo)
    flat = True
    print("peak resident memory (VmHWM), KiB, and exit status")
    print(f"{'script':<15}{'1,000 entries':>16}{'100,000 entries':>18}{'growth':>10}")
    for way in ("--script -", "--script FIFO"):
        (a, sa), (b, sb) = results[(way, 1000)], results[(way, 100000)]
        print(f"{way:<15}{a:>12} ({sa}){b:>14} ({sb}){b - a:>+10}")
        if sa != 3 or sb != 3 or b - a > 256:  # some pages of noise
            flat = False
    print("memory flat" if flat else "MEMORY GROWS WITH THE NUMBER OF ENTRIES")
    return 0 if flat else 1


if __name__ == "__main__":
    sys.exit(main())
