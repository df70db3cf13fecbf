#!/usr/bin/env python3
"""The tones in a raw recording (signed 16-bit little-endian mono samples at 48000 Hz, as SDL's
disk audio driver writes them) against the run's trace: the sounding stretches of the recording,
found from the samples alone, must be the trace's sounding tone entries in order, each at the
pitch of its divisor and as long as its ticks.

Usage: window_game_sound.py RECORDING TRACE
Prints one line per check; exit status 1 if any fails, 2 if the input cannot be read."""

import json
import struct
import sys

RATE = 48000
TIMER_INPUT = 1193180
TICK_DIVISOR = 2048
PITCH_TOLERANCE = 0.01
# A quiet stretch at least this long separates two tones: well under the shortest rest of the
# run (9 ticks, 741 samples), well over the few near-zero samples of a sign change.
MIN_GAP = 200
# The edges of a band-limited step ring for some samples; the pitch is measured inside them.
EDGE = 40


def read_samples(path):
    with open(path, "rb") as f:
        data = f.read()
    data = data[: len(data) - len(data) % 2]
    return struct.unpack("<%dh" % (len(data) // 2), data)


def segments(x, threshold):
    """(first, end) sample ranges where the sound is on, split at quiet stretches."""
    found = []
    start = None
    last_loud = None
    for i, v in enumerate(x):
        if abs(v) > threshold:
            if start is None:
                start = i
            elif i - last_loud > MIN_GAP:
                found.append((start, last_loud + 1))
                start = i
            last_loud = i
    if start is not None:
        found.append((start, last_loud + 1))
    return found


def pitch(x, first, end):
    """Hertz, from the sign changes between the ringing edges; None if too few."""
    changes = []
    for i in range(first + EDGE, end - EDGE - 1):
        if (x[i] >= 0) != (x[i + 1] >= 0):
            changes.append(i)
    if len(changes) < 3:
        return None
    return (len(changes) - 1) / 2.0 * RATE / (changes[-1] - changes[0])


def samples_of_ticks(ticks):
    return ticks * TICK_DIVISOR * RATE / TIMER_INPUT


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        x = read_samples(sys.argv[1])
        with open(sys.argv[2], encoding="utf-8") as f:
            events = [json.loads(line) for line in f if line.strip()]
    except (OSError, ValueError) as e:
        print("cannot read the input: %s" % e, file=sys.stderr)
        return 2

    tones = [e for e in events if e["ev"] == "tone" and e["kind"] == 1]
    failures = []
    peak = max((abs(v) for v in x), default=0)
    if peak < 1000:
        print("FAIL: the recording is silent (%d samples, peak %d)" % (len(x), peak))
        return 1
    found = segments(x, peak / 20)
    print("recording: %d samples (%.2f s), peak %d, %d tones; the trace: %d tones"
          % (len(x), len(x) / RATE, peak, len(found), len(tones)))
    if len(found) != len(tones):
        failures.append("%d tones recorded, the trace has %d" % (len(found), len(tones)))

    # The recording starts with the sound device, the trace's clock with the program; the first
    # tone ties the two together.
    offset = found[0][0] - samples_of_ticks(tones[0]["t"]) if found and tones else 0
    for n, ((first, end), tone) in enumerate(zip(found, tones)):
        expected = TIMER_INPUT / tone["divisor"]
        measured = pitch(x, first, end)
        length = samples_of_ticks(tone["ticks"])
        start = samples_of_ticks(tone["t"]) + offset
        line = "tone %2d: divisor %5d, %8.2f Hz expected, %s measured; %6d samples, %6.0f expected" % (
            n, tone["divisor"], expected, "%8.2f Hz" % measured if measured else "no pitch", end - first, length)
        if measured is None or abs(measured - expected) > expected * PITCH_TOLERANCE:
            failures.append(line + ": wrong pitch")
        elif abs((end - first) - length) > 2 * EDGE:
            failures.append(line + ": wrong length")
        elif abs(first - start) > 2 * EDGE:
            failures.append(line + ": starts at sample %d, %d samples off its tick" % (first, first - start))
        else:
            print("ok: " + line)

    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
