#!/usr/bin/env bash
# The Windows program's music heard under Wine through a PulseAudio server this test starts
# itself (a null sink whose monitor parec records): SDL's Windows sound (WASAPI, through Wine's
# PulseAudio driver) plays the victory's tones, each at its pitch and length and at its tick
# counted from the first.
#   pulse_test.sh SOURCE_DIR WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
out=$2
program=$out/dimmelborg.exe
here=$root/tests/e2e
if [ ! -f "$program" ]; then
  echo "SKIPPED: no Windows build of the program (mingw-w64 or Wine missing?): $program" >&2
  exit 77
fi
. "$here/window_lib.sh"
pulse_pid=
recorder_pid=
# The window tests' prefix (window_test.sh says why), its server stopped before and after.
prefix=$out/wineprefix-window
stop_server() { [ -d "$prefix" ] && WINEPREFIX=$(cd "$prefix" && pwd) /usr/lib/wine/wineserver -k 2>/dev/null; }
stop_server
cleanup_pulse() {
  stop_server
  [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null && wait "$recorder_pid" 2>/dev/null
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  cleanup
}
trap cleanup_pulse EXIT
need_tools Xvfb xdotool python3 pulseaudio parec pactl

# ---- The sound server, private to this test (as tests/e2e/window_pulse_test.sh starts it).
mkdir -p "$work/pulse/home" "$work/pulse/run"
chmod 700 "$work/pulse/run"
cat >"$work/pulse/dim.pa" <<EOF2
load-module module-null-sink sink_name=dim rate=48000 channels=1 format=s16le
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
set-default-sink dim
EOF2
# Wine's prefix keeps its own home: only the server's variables change.
export XDG_RUNTIME_DIR=$work/pulse/run PULSE_SERVER=unix:$work/pulse/native
HOME=$work/pulse/home pulseaudio -n -F "$work/pulse/dim.pa" --daemonize=no --exit-idle-time=-1 \
  --disallow-exit --use-pid-file=no --system=false --log-target=stderr >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 100); do
  pactl list short sinks 2>/dev/null | grep -q '[[:space:]]dim[[:space:]]' && break
  kill -0 "$pulse_pid" 2>/dev/null || break
  sleep 0.05
done
if ! pactl list short sinks 2>/dev/null | grep -q '[[:space:]]dim[[:space:]]'; then
  echo "SKIPPED: the PulseAudio server cannot start here: $(grep -v '^W:' "$work/pulse.log" | tail -n 3 | tr '\n' ' ')" >&2
  exit 77
fi
start_xvfb 441 480

# ---- The winning run in the window, its keys from a script. The title's first tones are
# lost under Wine, whose PulseAudio driver takes about a second to start the first stream of a
# process: what is heard is the victory's music, recorded from after the title (parec with a
# short latency: a killed parec loses what it buffered).
winning='1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x'
trace=$work/win.jsonl
"$root/tools/windows-run" "$prefix" cmd /c exit >/dev/null 2>&1
"$root/tools/windows-run" "$prefix" "$program" --keys "{Wait 5}$winning" --trace "$trace" \
  >"$work/window.out" 2>"$work/window.err" </dev/null &
app_pid=$!
wait_for_count "$trace" '"for":"entry"' 1 90 || {
  fail "the window never reached the menu prompt: $(head -c 300 "$work/window.err")"
  exit 1
}
sleep 2  # the title's last tone played and its stream closed
title_lines=$(wc -l <"$trace")
parec -d dim.monitor --format=s16le --rate=48000 --channels=1 --latency-msec=20 \
  >"$work/sound.raw" 2>"$work/recorder.err" &
recorder_pid=$!
wait_exit 90
status=$?
sleep 1
kill "$recorder_pid" 2>/dev/null
wait "$recorder_pid" 2>/dev/null
recorder_pid=
[ $status -eq 0 ] || fail "the winning run in the window: exit $status: $(head -c 300 "$work/window.err")"
tail -n +"$((title_lines + 1))" "$trace" >"$work/victory.jsonl"
if python3 "$here/recorded_tones.py" "$work/victory.jsonl" "$work/sound.raw" >"$work/tones.log" 2>&1; then
  pass "the victory heard through PulseAudio: $(head -n 1 "$work/tones.log"), each at its pitch, length and tick"
else
  fail "the victory heard through PulseAudio: $(grep -v '^ok' "$work/tones.log" | head -n 10)"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "Windows sound test passed"
