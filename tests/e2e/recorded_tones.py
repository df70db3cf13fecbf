#!/usr/bin/env python3
"""The tones of raw recordings (signed 16-bit little-endian mono samples at 48000 Hz, as SDL's
disk audio driver and `parec` write them) against the run's trace.

The sound device is open only while something sounds, so a run's sound comes in episodes: tones
apart by less than half a second of silence belong to one. The episodes found in the recordings,
taken in order, must be the trace's episodes: the same sounding tones, each at the pitch of its
divisor, as long as its ticks, and beginning exactly where its tick falls counted from the
episode's first tone (within one sample: every tone starts from silence, so its edge is found
at the same distance from its sample in every tone).

With --times TIMES (written by timed_record.py, which recorded the one RECORDING and followed the
trace as it was written), it also prints each episode's latency: from the moment of its first
tone's tick on the program's clock to the moment the sound server played that tone's onset. The
tick's moment is the earliest over the episode's tones of the moment its trace line appeared
less its tick's time (the player's tick grid keeps one phase while it runs, and each line is
written at its tick, never before).

With --lost-start, a stream may lose its start to the sound driver, as Wine's PulseAudio driver
has it: as a stream starts it drops samples, or runs dry and puts in tens of milliseconds of
silence, until its queue has filled, some hundreds of milliseconds in. The tones that begin in
an episode's first second are then checked as a whole: every piece of them that has a pitch has
one of theirs (over its steady half periods, as samples dropped inside a piece shorten the one
that spans the drop), and together they hold no more sound than their ticks; the onsets are
counted from the first tone after them.

Usage: recorded_tones.py [--times TIMES] [--lost-start] TRACE RECORDING [RECORDING ...]
Prints one line per tone and a summary line per episode; exit status 1 if any check fails, 2 if
the input cannot be read."""

import json
import struct
import sys

RATE = 48000
TIMER_INPUT = 1193180
TICK_DIVISOR = 2048
PITCH_TOLERANCE = 0.01
LOWEST_AUDIBLE_DIVISOR = 60
# A quiet stretch at least this long separates two tones: well under the shortest rest of the
# game (9 ticks, 741 samples), well over the few near-zero samples of a sign change.
MIN_GAP = 200
# Silence that separates two episodes (the device may have closed in between).
EPISODE_GAP = RATE // 2
# The edges of a band-limited step ring for some samples; the pitch is measured inside them.
EDGE = 40
# With --lost-start: the stream's first second, whose tones are checked as a whole.
START_SAMPLES = RATE
# How far a tone's onset may lie from its tick's sample, relative to the episode's first tone.
ONSET_TOLERANCE = 1


def read_samples(path):
    with open(path, "rb") as f:
        data = f.read()
    data = data[: len(data) - len(data) % 2]
    return struct.unpack("<%dh" % (len(data) // 2), data)


def sample_of_tick(t):
    """The sample at which player tick t begins, as the speaker counts it (exact)."""
    return t * TICK_DIVISOR * RATE // TIMER_INPUT


def segments(x, threshold):
    """(first, end) sample ranges where the sound is on, split at quiet stretches."""
    found = []
    start = None
    last_loud = None
    for i, v in enumerate(x):
        if v > threshold or v < -threshold:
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
    changes = [i for i in range(first + EDGE, end - EDGE - 1) if (x[i] >= 0) != (x[i + 1] >= 0)]
    if len(changes) < 3:
        return None
    return (len(changes) - 1) / 2.0 * RATE / (changes[-1] - changes[0])


def steady_pitch(x, first, end):
    """Hertz, from the half periods between the ringing edges that are of the piece's common
    length: where a driver dropped samples inside a piece, the one half period that spans the drop
    is left out. None if too few, or if most are not of one length."""
    changes = [i for i in range(first + EDGE, end - EDGE - 1) if (x[i] >= 0) != (x[i + 1] >= 0)]
    halves = sorted(b - a for a, b in zip(changes, changes[1:]))
    if len(halves) < 2:
        return None
    common = halves[len(halves) // 2]
    steady = [h for h in halves if 0.75 * common <= h <= 1.25 * common]
    if len(steady) < 4 or 4 * len(steady) < 3 * len(halves):
        return None  # no tone: a click, the ringing of a stream's first step
    return RATE / (2.0 * sum(steady) / len(steady))


def episodes(items, start_of, end_of, gap):
    """Items grouped where the distance from one's end to the next one's start reaches gap."""
    groups = []
    for item in items:
        if groups and start_of(item) - end_of(groups[-1][-1]) < gap:
            groups[-1].append(item)
        else:
            groups.append([item])
    return groups


def ns_of_tick(t):
    return t * TICK_DIVISOR * 1_000_000_000 / TIMER_INPUT


def main():
    args = sys.argv[1:]
    times = None
    lost_start = False
    try:
        if args[:1] == ["--times"] and len(args) >= 2:
            with open(args[1], encoding="utf-8") as f:
                times = json.load(f)
            args = args[2:]
        if args[:1] == ["--lost-start"]:
            lost_start = True
            args = args[1:]
        if len(args) < 2 or (times is not None and len(args) != 2):
            print(__doc__, file=sys.stderr)
            return 2
        with open(args[0], encoding="utf-8") as f:
            events = [json.loads(line) for line in f if line.strip()]
        recordings = [read_samples(p) for p in args[1:]]
    except (OSError, ValueError) as e:
        print("cannot read the input: %s" % e, file=sys.stderr)
        return 2

    tones = [e for e in events
             if e["ev"] == "tone" and e["kind"] == 1 and e["divisor"] >= LOWEST_AUDIBLE_DIVISOR]
    expected = episodes(tones, lambda e: sample_of_tick(e["t"]),
                        lambda e: sample_of_tick(e["t"] + e["ticks"]), EPISODE_GAP)
    found = []  # (samples, [(first, end)]) per episode
    for x in recordings:
        peak = max((abs(v) for v in x), default=0)
        if peak < 1000:
            continue  # a silent recording holds no episode
        for group in episodes(segments(x, peak / 20), lambda s: s[0], lambda s: s[1], EPISODE_GAP):
            found.append((x, group))

    failures = []
    print("recordings: %s samples; %d episodes recorded, the trace has %d (%s tones)" % (
        "+".join(str(len(x)) for x in recordings), len(found), len(expected),
        "+".join(str(len(g)) for g in expected)))
    if len(found) != len(expected):
        failures.append("%d episodes recorded, the trace has %d" % (len(found), len(expected)))

    for k, ((x, got), want) in enumerate(zip(found, expected)):
        # With --lost-start, the tones of the stream's first moments are checked as a whole: the
        # recording's last segments are the later tones, one each, and what comes before them
        # the pieces of the early ones.
        early = 0
        if lost_start:
            early = sum(1 for tone in want
                        if sample_of_tick(tone["t"]) - sample_of_tick(want[0]["t"]) < START_SAMPLES)
            early = min(early, len(want) - 1)
            if len(got) < len(want) - early:
                early = 0  # too few tones for that: each is checked on its own
        if early:
            later = len(got) - (len(want) - early)
            pieces, got = got[:later], [None] * early + got[later:]
            hz = [TIMER_INPUT / tone["divisor"] for tone in want[:early]]
            measured = [m for m in (steady_pitch(x, a, b) for a, b in pieces) if m is not None]
            sound = sum(b - a for a, b in pieces)
            length = sum(tone["ticks"] for tone in want[:early]) * TICK_DIVISOR * RATE / TIMER_INPUT
            line = ("episode %d tones 0 to %d (the stream's start): %d pieces, %d samples, at most %.0f "
                    "expected; pitches %s Hz, expected among %s Hz") % (
                k, early - 1, len(pieces), sound, length,
                " ".join("%.2f" % m for m in measured) or "none", " ".join("%.2f" % h for h in hz))
            strange = [m for m in measured if all(abs(m - h) > h * PITCH_TOLERANCE for h in hz)]
            if strange:
                failures.append(line + ": a wrong pitch")
            elif sound > length + 2 * EDGE * early:
                failures.append(line + ": too long")
            else:
                print("ok: " + line)
        if len(got) != len(want):
            failures.append("episode %d: %d tones recorded, the trace has %d" % (k, len(got), len(want)))
        first_sample, first_tick = got[early][0], want[early]["t"]
        worst = 0
        onsets = ["-"] * early
        for n, (span, tone) in enumerate(zip(got, want)):
            if n < early:
                continue
            first, end = span
            expected_hz = TIMER_INPUT / tone["divisor"]
            measured = pitch(x, first, end)
            length = tone["ticks"] * TICK_DIVISOR * RATE / TIMER_INPUT
            offset = (first - first_sample) - (sample_of_tick(tone["t"]) - sample_of_tick(first_tick))
            onsets.append("%.2f" % ((first - first_sample) * TIMER_INPUT / (TICK_DIVISOR * RATE)))
            worst = max(worst, abs(offset))
            line = ("episode %d tone %2d: tick %5d, divisor %5d, %8.2f Hz expected, %s measured; "
                    "%6d samples, %6.0f expected; onset %+d samples off its tick") % (
                k, n, tone["t"], tone["divisor"], expected_hz,
                "%8.2f Hz" % measured if measured else "no pitch", end - first, length, offset)
            if measured is None or abs(measured - expected_hz) > expected_hz * PITCH_TOLERANCE:
                failures.append(line + ": wrong pitch")
            elif abs((end - first) - length) > 2 * EDGE:
                failures.append(line + ": wrong length")
            elif abs(offset) > ONSET_TOLERANCE:
                failures.append(line + ": wrong onset")
            else:
                print("ok: " + line)
        print("episode %d: %d tones from tick %d; onsets at ticks %s after %s; "
              "at most %d samples off" % (k, len(got), want[0]["t"], " ".join(onsets),
                                          "tone %d" % early if early else "the first", worst))
        if times is not None:
            ticks = {tone["t"] for tone in want}
            written = [ns - ns_of_tick(t) for ns, t in times["lines"] if t in ticks]
            if not written or times["sample0_ns"] is None:
                failures.append("episode %d: the times hold neither its trace lines nor the recording's start" % k)
                continue
            tick_ns = min(written) + ns_of_tick(first_tick)
            played_ns = times["sample0_ns"] + first_sample * 1_000_000_000 / RATE
            print("latency %d: %.1f ms from the tick of the episode's first tone to its sound" % (
                k, (played_ns - tick_ns) / 1e6))

    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
