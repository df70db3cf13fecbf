#!/usr/bin/env python3
"""The text machine's lines form driven through a pipe by a bot that reads each screen before it
answers, playing the winning run; its transcript must be the rows of the headless run's trace,
in order, once each. Then the end of the input while the program waits: exit status 3; and a
trace on a full disk: exit status 1."""
import json
import os
import select
import subprocess
import sys
import tempfile
import time

binary = sys.argv[1]
answers = ["1", "2", "2", "3", "2", "1", "3", "2"]
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


def play(form, respond, timeout=60, options=()):
    """Runs the lines form; `respond(transcript)` gives what to type once the output has shown
    what the bot waits for (None: nothing yet). Returns (status, transcript)."""
    p = subprocess.Popen([binary, "--text=" + form, "--mute", *options], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = b""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        ready, _, _ = select.select([p.stdout], [], [], 0.1)
        if ready:
            chunk = os.read(p.stdout.fileno(), 65536)
            if not chunk:
                break
            out += chunk
        answer = respond(out.decode("utf-8"))
        if answer is not None and p.stdin:
            if answer == "":  # the end of the input
                p.stdin.close()
                p.stdin = None
            else:
                p.stdin.write(answer.encode("utf-8"))
                p.stdin.flush()
    else:
        p.kill()
    p.wait()
    return p.returncode, out.decode("utf-8"), p.stderr.read().decode("utf-8")


class Bot:
    """Answers each screen once: a number at a prompt, a blank where it says "tryck space", and
    a key for the pause after the congratulation."""

    def __init__(self):
        self.answered = 0  # characters of output already answered

    def __call__(self, text):
        seen = text[self.answered:]
        if text.endswith("? ") and seen:
            self.answered = len(text)
            return answers.pop(0) + "\n" if answers else None
        if seen.endswith(" tryck space\n"):
            self.answered = len(text)
            return " "
        if seen.endswith("där finns alla spel som jag har gjort!\n"):
            self.answered = len(text)
            return "x"
        return None


status, transcript, err = play("lines", Bot())
check(status == 0, f"won through the pipe, status {status} {err.strip()}")
check("\x1b" not in transcript and "\r" not in transcript, "no escape codes")
lines = transcript.split("\n")
check(lines[-1] == "", "the transcript ends with a line end")
lines = lines[:-1]
check(all(line == line.rstrip(" ") for line in lines), "no padding blanks")

# The rows of the headless run of the same keys, page by page (a page: the screens between two
# clears), each prompt row with the entry that answered it.
with tempfile.TemporaryDirectory() as work:
    trace_path = os.path.join(work, "trace.jsonl")
    subprocess.run([binary, "--headless", "--keys", "1\\r2\\r2\\r3\\r2\\r1\\r3\\r2\\r {Wait 10}x",
                    "--trace", trace_path], check=True, stderr=subprocess.DEVNULL)
    events = [json.loads(line) for line in open(trace_path)]

pages = []
for e in events:
    if e["ev"] != "wait":
        continue
    rows = e["screen"][:24]
    while rows and rows[-1] == "":
        rows.pop()
    # The same page when the rows so far stand as they were, the last one perhaps grown (an
    # entry typed after its prompt); a page without text is a page of its own (a drawing).
    page = pages[-1] if pages else None
    same = (page is not None and page and len(rows) >= len(page) and rows[:len(page) - 1] == page[:-1]
            and rows[len(page) - 1].startswith(page[-1]))
    if same:
        pages[-1] = rows
    else:
        pages.append(rows)
expected = []
for i, page in enumerate(pages):
    if i:
        expected.append("")
    if not page:
        expected.append("[a picture: a key]")  # the one screen of the run with no text
    expected.extend(page)

check(lines == expected, "the transcript is the rows of the headless trace, in order, once each")
if lines != expected:
    import difflib
    sys.stderr.writelines(difflib.unified_diff([l + "\n" for l in expected],
                                               [l + "\n" for l in lines], "trace", "transcript"))

# The input ends while the program waits for an entry: exit status 3, with a message.
status, transcript, err = play("lines", lambda text: "" if text.endswith("? ") else None)
check(status == 3 and "input ended" in err, f"end of input at a prompt: status {status}")
check(transcript.endswith("3.AVSLUTA SPELET\n\n        ett spel av Dimmelborgs spelverkstad (c) 2001\n? \n"),
      "the prompt row is closed at the end")

# Named keys and a form feed per cleared screen: {Esc} clears an entry, 2 shows the info.
sent = []


def info_then_quit(text):
    if text.endswith("? ") and not sent:
        sent.append(1)
        return "9{Esc}2\n"
    if "tryck space för att komma till menyn\n" in text and len(sent) == 1:
        sent.append(2)
        return " "
    # (the blank that ended the info screen's pause stands in the entry already)
    if text.endswith("?  ") and len(sent) == 2 and "\f" in text[-200:]:
        sent.append(3)
        return "3\n"
    if text.endswith("tryck på space\n") and len(sent) == 3:
        sent.append(4)
        return " "
    return None


status, transcript, err = play("lines,ff", info_then_quit)
check(status == 0, f"info and farewell with named keys, status {status}")
check("\f\n Info om spelet:" in transcript and "\n\n Info" not in transcript,
      "a form feed on its own line for a cleared screen")
check("? 9\n? 2\n" in transcript, "an edited entry is written again, whole")

# A trace that cannot be written (a full disk) ends the run at the next wait, the file named.
status, transcript, err = play("lines", lambda text: "", options=("--trace", "/dev/full"))
check(status == 1 and "/dev/full" in err and "input ended" not in err,
      f"a trace on a full disk: status {status}, {err.strip()}")

if failures:
    print(f"{len(failures)} failure(s)", file=sys.stderr)
    sys.exit(1)
print("all lines checks passed")
