#!/usr/bin/env python3
"""The text machine's lines form driven through a pipe by a bot that reads each screen before it
answers, playing the winning run; its transcript must be the rows of the headless run's trace,
in order, once each, a row the screen broke joined to the next, and a mark at each wait for
any key. Then the end of the input while the program waits: exit status 3; a byte that is no
UTF-8 before a line end; and a trace on a full disk: exit status 1."""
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
                p.stdin.write(answer if isinstance(answer, bytes) else answer.encode("utf-8"))
                p.stdin.flush()
    else:
        p.kill()
    p.wait()
    return p.returncode, out.decode("utf-8"), p.stderr.read().decode("utf-8")


MARK = "[tryck en tangent]\n"


class Bot:
    """Answers each screen once: a number at a prompt, a blank where the transcript marks a
    wait for any key ("tryck space", the picture, the pause after the congratulation)."""

    def __init__(self):
        self.answered = 0  # characters of output already answered

    def __call__(self, text):
        seen = text[self.answered:]
        if text.endswith("? ") and seen:
            self.answered = len(text)
            return answers.pop(0) + "\n" if answers else None
        if seen.endswith(MARK):
            self.answered = len(text)
            return " "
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
marks = []  # (page, rows of it) where a wait for any key began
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
    if e["for"] not in ("entry", "music"):
        marks.append((len(pages) - 1, len(rows)))
expected = []
for i, page in enumerate(pages):
    if i:
        expected.append("")
    if not page:
        expected.append("[en bild: en nyckel]")  # the one screen of the run with no text
    # A full row goes on in the next: the screen broke a line of the game's there. `ends`: the
    # number of rows of the page each line ends after.
    lines_of_page, ends = [], []
    for r, row in enumerate(page):
        if r and len(page[r - 1]) == 80:
            lines_of_page[-1] += row
            ends[-1] = r + 1
        else:
            lines_of_page.append(row)
            ends.append(r + 1)
    for line, end in zip(lines_of_page, ends):
        expected.append(line)
        expected.extend(MARK[:-1] for page_index, at in marks if page_index == i and at == end)
    expected.extend(MARK[:-1] for page_index, at in marks if page_index == i and at == 0)
check(any(len(line) > 80 for line in expected), "the run has a line the screen broke")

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

# A byte that is no UTF-8 (a Latin-1 ä) just before the Enter of an entry: the Enter is not
# held back by it.
bad_byte_sent = []


def bad_byte_then_farewell(text):
    if text.endswith("? ") and not bad_byte_sent:
        bad_byte_sent.append("entry")
        return b"3\xe4\n"
    if text.endswith(MARK) and len(bad_byte_sent) == 1:
        bad_byte_sent.append("pause")
        return " "
    return None


status, transcript, err = play("lines", bad_byte_then_farewell, timeout=20)
check(status == 0 and "tryck på space\n" + MARK in transcript,
      f"a bad byte before Enter: the farewell, status {status} {err.strip()}")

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
    if text.endswith("tryck på space\n" + MARK) and len(sent) == 3:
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

# Closed standard descriptors: the program opens its own files and pipes on none of them. With
# standard input closed the input has ended at the first prompt (status 3, not a hang); with all
# three closed the trace still goes to its file.
with tempfile.TemporaryDirectory() as work:
    trace = os.path.join(work, "trace.jsonl")
    for closed, what in (("<&-", "standard input"), ("<&- >&- 2>&-", "all three")):
        try:
            status = subprocess.run(["bash", "-c", f'exec "$0" --text=lines --mute --trace "$1" {closed}',
                                     binary, trace], timeout=20).returncode
        except subprocess.TimeoutExpired:
            status = "a hang"
        with open(trace) as f:
            events = [json.loads(line) for line in f]
        check(status == 3 and any(e["ev"] == "wait" and e["for"] == "entry" for e in events),
              f"{what} closed: the input ended at the prompt, status {status}")

# The screen form cannot take its keys from a pipe: a bad use, said, with the way that works.
p = subprocess.run([binary, "--text=screen", "--mute"], input=b"3\n ", capture_output=True,
                   timeout=20)
check(p.returncode == 2 and b"needs a terminal" in p.stderr and b"--text=lines" in p.stderr and
      not p.stdout, f"--text=screen with piped keys: status {p.returncode}, {p.stderr.strip()}")

# The printer copy on standard output (the default) comes after the transcript, whole, never
# inside it: the printer key on, the farewell's rows printed, the pause ended.
printed = []


def print_farewell(text):
    if text.endswith("? ") and not printed:
        printed.append(1)
        return "{Ctrl+PrintScreen}3\n"
    if text.endswith(MARK) and len(printed) == 1:
        printed.append(2)
        return " "
    return None


status, transcript, err = play("lines", print_farewell, timeout=20)
lines, copy = transcript.split("(fuck you)\n", 1) if "(fuck you)\n" in transcript else (transcript, "")
check(status == 0 and "\r" not in lines and "tryck på space\n" + MARK in lines and
      "tryck på space\r\n" in copy and MARK not in copy,
      f"the printer copy after the transcript, apart: status {status}, copy {copy!r}")

if failures:
    print(f"{len(failures)} failure(s)", file=sys.stderr)
    sys.exit(1)
print("all lines checks passed")
