#!/usr/bin/env python3
"""Many random games through the headless program, spread over the cores.

Each game is a random key script: answers (the choices, but also 0, 4, 1.5, -1, 1e40, &HFFFF,
letters, long and empty entries), editing keys, bursts typed ahead past the 16 keys the buffer
holds, Ctrl+C, Ctrl+Break, the pause key, Ctrl+Print Screen with the printer copy going to a file
or to /dev/full, and {Wait S} of every length. The script reaches the program through --keys,
--script FILE or --script - (a pipe), at random.

Every run must end with exit status 0, 1 (an error was reported) or 3 (its script ran out), within
its time limit, without a signal and without a sanitizer report or a leak. A status of 1 is right
only when the printer copy went to /dev/full; the trace, when kept, must end with its end event
and agree with the status.

  soak.py BINARY            SOAK_GAMES (default 10000), SOAK_JOBS (default: the cores),
                            SOAK_SEED (default: from the clock), SOAK_TIMEOUT seconds a game
A failing game is kept under SOAK_KEEP (default build/soak-failures) with the command that
repeats it.
"""

import json
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor, as_completed

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "UndefinedBehaviorSanitizer", "==ABORTING", "AddressSanitizer:DEADLYSIGNAL")

ANSWERS = ["1", "2", "3"] * 12 + [
    "0", "4", "1.5", "-1", "1e40", "&HFFFF", "&H8000", "&O7", "&H", "abc", "x", "", " ", " 1 ",
    "1 2", "1,2", "1e39", "3.4028236e38", "1.5%", "70000%", "3000000000&", "1d0", ".1e1", "+1",
    "--1", "1..2", "\u00e5\u00e4\u00f6", "9" * 300, "1" * 254, " " * 80,
]

EDITING = ["{Left}", "{Right}", "{Home}", "{End}", "{Backspace}", "{Del}", "{Esc}", "{Ins}",
           "{Tab}", "{Ctrl+Left}", "{Ctrl+Right}", "{Ctrl+End}", "{Up}", "{Down}", "{PgUp}",
           "{F1}", "{F11}", "{Alt+A}", "{Alt+1}", "{Shift+Tab}", "{Ctrl+T}", "{Ctrl+2}",
           "{Ctrl+E}", "{Ctrl+K}", "{Ctrl+N}", "{Ctrl+R}", "{Ctrl+U}", "{Ctrl+J}", "{Ctrl+H}",
           "{Shift}", "{Ctrl}", "{Alt}", "{CapsLock}", "{Shift+F2}"]

SPECIAL = ["{Ctrl+C}", "{Ctrl+Break}", "{Break}", "{Ctrl+ScrollLock}", "{Pause}",
           "{Ctrl+NumLock}", "{Ctrl+PrintScreen}", "{Alt+Ctrl+Break}", "{PrintScreen}"]

WAITS = ["0", "0.001", "0.01", "0.05", "0.1", "0.3", "0.5", "1", "1.5", "2", "3", "3.1", "5",
         "10", "30", "120", "1000", "100000"]


def random_wait(rng, recording):
    w = rng.choice(WAITS)
    if recording and float(w) > 30:
        w = "3"  # the sound of a long wait would only fill the disk
    return "{Wait " + w + "}"


def burst(rng):
    """Keys typed ahead at one moment, often more than the buffer holds."""
    n = rng.choice([2, 5, 15, 16, 17, 20, 40])
    keys = [rng.choice("0123456789 .e&H-") for _ in range(n)]
    if rng.random() < 0.5:
        keys[rng.randrange(n)] = "\\r"
    return "{Wait " + rng.choice(["0", "0.2", "0.5"]) + "}" + "{Wait 0}".join(keys)


# The way through the house to the key; games often follow it part of the way, so that the
# deeper scenes, the deaths and the victory are played too.
ROUTE = ["1", "2", "2", "3", "2", "1", "3", "2"]


def random_script(rng, recording):
    items = []
    if rng.random() < 0.6:
        for answer in ROUTE[:rng.randint(1, len(ROUTE))]:
            items.append(answer + "\\r")
            if rng.random() < 0.3:
                items.append(" ")
    for _ in range(rng.randint(1, 30)):
        r = rng.random()
        if r < 0.45:
            answer = rng.choice(ANSWERS)
            if answer and rng.random() < 0.2:
                at = rng.randrange(len(answer) + 1)
                answer = answer[:at] + rng.choice(EDITING) + answer[at:]
            items.append(answer.replace("\\", "\\\\").replace("{", "\\{") + "\\r")
        elif r < 0.60:
            items.append(" ")
        elif r < 0.72:
            items.append(rng.choice(EDITING))
        elif r < 0.80:
            items.append(random_wait(rng, recording))
        elif r < 0.87:
            items.append(burst(rng))
        elif r < 0.95:
            items.append(rng.choice(SPECIAL))
        else:
            items.append(rng.choice(["x", "\\e", "\\t", "{Enter}", "\\b"]))
    if rng.random() < 0.7:
        items.append(rng.choice(["x", " ", "\\r", "3\\r "]))  # often enough for the last wait
    return "".join(items)


def sanitizer_options():
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:halt_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    env.setdefault("LSAN_OPTIONS", "")
    return env


def play(binary, seed, work, timeout, env):
    rng = random.Random(seed)
    d = os.path.join(work, str(seed))
    os.makedirs(d)
    trace = rng.random() < 0.5
    screens = rng.random() < 0.05
    wav = rng.random() < 0.05
    printer = rng.choice(["file", "file", "/dev/full"])
    script = random_script(rng, wav)
    how = rng.choice(["keys", "keys", "file", "stdin"])

    args = [binary, "--headless"]
    args += ["--printer", os.path.join(d, "printer.txt") if printer == "file" else printer]
    if trace:
        args += ["--trace", os.path.join(d, "trace.jsonl")]
    if screens:
        args += ["--screens", os.path.join(d, "screens")]
    if wav:
        args += ["--wav", os.path.join(d, "run.wav")]
    stdin_text = None
    if how == "keys":
        args += ["--keys", script]
    else:
        path = os.path.join(d, "script.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(script)
        if how == "file":
            args += ["--script", path]
        else:
            args += ["--script", "-"]
            stdin_text = script.encode("utf-8")

    started = time.monotonic()
    problem = None
    try:
        p = subprocess.run(args, input=stdin_text, stdin=None if stdin_text is not None else
                           subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout, env=env)
        status, out, err = p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        status, err = None, ""
        problem = f"no end within {timeout} s"
    elapsed = time.monotonic() - started

    if problem is None:
        mark = next((m for m in SANITIZER_MARKS if m in err), None)
        if mark:
            problem = "sanitizer: " + mark
        elif status < 0:
            problem = f"signal {-status}"
        elif status not in (0, 1, 3):
            problem = f"exit status {status}"
        elif status == 1 and printer != "/dev/full":
            problem = "an error was reported although the printer could write"
        elif trace:
            problem = check_trace(os.path.join(d, "trace.jsonl"), status)

    if problem is None:
        shutil.rmtree(d, ignore_errors=True)
        return status, None
    with open(os.path.join(d, "command"), "w", encoding="utf-8") as f:
        f.write(shlex.join(args) + ("  < script.txt" if stdin_text is not None else "") + "\n")
    with open(os.path.join(d, "stderr"), "w", encoding="utf-8") as f:
        f.write(err)
    return status, f"game {seed}: {problem} ({elapsed:.1f} s); kept in {d}"


def check_trace(path, status):
    try:
        with open(path, encoding="utf-8") as f:
            events = [json.loads(line) for line in f if line.strip()]
    except (OSError, ValueError) as e:
        return f"trace unreadable: {e}"
    ends = [e for e in events if e.get("ev") == "end"]
    if status == 3 and not ends:
        return None  # ran out before the end (or in its last wait for a key, after the event)
    if len(ends) != 1:
        return f"{len(ends)} end events"
    code = ends[0].get("code")
    if status != 3 and (status == 0) != (code in (0, 32781)):
        return f"end code {code} with exit status {status}"
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = os.path.abspath(sys.argv[1])
    games = int(os.environ.get("SOAK_GAMES", "10000"))
    jobs = int(os.environ.get("SOAK_JOBS", str(os.cpu_count() or 2)))
    seed = int(os.environ.get("SOAK_SEED", str(int(time.time()) % 1000000 * 100000)))
    timeout = float(os.environ.get("SOAK_TIMEOUT", "120"))
    keep = os.path.abspath(os.environ.get("SOAK_KEEP", "build/soak-failures"))
    os.makedirs(keep, exist_ok=True)
    work = tempfile.mkdtemp(prefix="soak-", dir=keep)
    env = sanitizer_options()

    print(f"soak: {games} games, {jobs} at a time, seeds {seed} to {seed + games - 1}",
          flush=True)
    started = time.monotonic()
    failures = []
    statuses = {}
    done = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(play, binary, seed + i, work, timeout, env) for i in range(games)]
        for f in as_completed(futures):
            done += 1
            status, result = f.result()
            statuses[status] = statuses.get(status, 0) + 1
            if result:
                failures.append(result)
                print(result, flush=True)
            if done % 1000 == 0:
                print(f"soak: {done} games, {time.monotonic() - started:.0f} s", flush=True)
    elapsed = time.monotonic() - started
    counts = ", ".join(f"{n} ended {s}" for s, n in sorted(statuses.items(), key=str))
    print(f"soak: {games} games in {elapsed:.0f} s ({counts}), {len(failures)} failed")
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
