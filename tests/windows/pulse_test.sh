#!/usr/bin/env bash
# The Windows program's music heard under Wine through a PulseAudio server this test starts
# itself (a null sink whose monitor parec records): SDL's Windows sound (WASAPI, through Wine's
# PulseAudio driver) plays the title's jingles and the victory's scale, each tone at its pitch
# and length and at its tick counted from the others. Wine's driver does not play the start of a
# stream steadily (it drops samples, or runs dry and puts in tens of milliseconds of silence,
# until its queue has filled some hundreds of milliseconds in), and under Wine the device starts
# its stream just before the first tone of each episode: the tones of an episode's first second
# are checked as a whole (their pitches, no more sound than their ticks hold), the onsets from
# the first tone after them. The disk driver's recording in window_test.sh checks every tick to
# the sample.
#   pulse_test.sh SOURCE_DIR WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
out=$2
program=$out/dimmelborg.exe
here=$root/tests/e2e
. "$root/tests/windows/wine_lib.sh"
need_windows_program "$program"
. "$here/window_lib.sh"
recorder_pid=
# The window tests' prefix (window_test.sh says why), its server stopped before and after.
prefix=$out/wineprefix-window
stop_server
cleanup_pulse() {
  stop_server
  [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null && wait "$recorder_pid" 2>/dev/null
  cleanup
}
trap cleanup_pulse EXIT
need_tools Xvfb xdotool python3 pulseaudio parec pactl

# ---- The sound server, private to this test. Wine's prefix keeps its own home.
start_pulse_server keep-home
start_xvfb 141 149

# ---- The winning run in the window, its keys from a script, recorded from before it starts:
# the sink plays continuously once a stream has begun, so one recording holds every episode
# (the title's jingles, the victory's music) at its place in time. parec with a short latency:
# a killed parec loses what it buffered.
winning='1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x'
# Wine's PulseAudio driver keeps about 30 ms queued in the server; when its timer thread wakes
# late the stream runs dry, and the driver puts in silence (or drops what overflows its own
# buffer) in the middle of a tone. The server's queue for its stream is made larger here, through
# what the PulseAudio library in Wine reads (the program's own setting of it does not reach Wine's
# side), so that only a stream's start is left to chance.
export PULSE_LATENCY_MSEC=100
trace=$work/win.jsonl
"$root/tools/windows-run" "$prefix" cmd /c exit >/dev/null 2>&1
parec -d dim.monitor --format=s16le --rate=48000 --channels=1 --latency-msec=20 \
  >"$work/sound.raw" 2>"$work/recorder.err" &
recorder_pid=$!
"$root/tools/windows-run" "$prefix" "$program" --keys "{Wait 5}$winning" --trace "$trace" \
  >"$work/window.out" 2>"$work/window.err" </dev/null &
app_pid=$!
wait_exit 120
status=$?
sleep 1
kill "$recorder_pid" 2>/dev/null
wait "$recorder_pid" 2>/dev/null
recorder_pid=
[ $status -eq 0 ] || fail "the winning run in the window: exit $status: $(head -c 300 "$work/window.err")"
if python3 "$here/recorded_tones.py" --lost-start "$trace" "$work/sound.raw" >"$work/tones.log" 2>&1; then
  pass "the title and the victory heard through PulseAudio: $(head -n 1 "$work/tones.log"), each at its pitch, length and tick"
else
  fail "the title and the victory heard through PulseAudio: $(grep -v '^ok' "$work/tones.log" | head -n 10)"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "Windows sound test passed"
