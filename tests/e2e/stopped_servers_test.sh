#!/usr/bin/env bash
# Servers that stop answering, as a frozen one does (SIGSTOP): a PulseAudio server and an Xvfb
# display, both started here. With the sound server stopped while the title music plays, a run
# that has finished ends all the same (closing the sound device is given up after a moment), and
# SIGTERM ends one at once; with the display server stopped, SIGTERM ends a window run at once,
# its trace whole lines. "At once" is the end's grace (0.7 s) with room for a busy machine: a run
# that waits on the stopped server takes the whole 20 s the test gives it.
# Usage: stopped_servers_test.sh path/to/dimmelborg. Exit 77 (skipped) only where Xvfb or the
# sound server cannot start.
set -uo pipefail

bin=${1:?usage: stopped_servers_test.sh path/to/dimmelborg}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/window_lib.sh"
cleanup_servers() {
  exec 3>&- 2>/dev/null
  # A stopped display server is let go on first, so that it can end.
  [ -n "$xvfb_pid" ] && kill -CONT "$xvfb_pid" 2>/dev/null
  cleanup
}
trap cleanup_servers EXIT

need_tools Xvfb xdotool python3 pulseaudio pactl

# ---- The sound server, private to this test.
start_pulse_server
start_xvfb 451 480

# Milliseconds since START (date +%s%N).
at_once_ms=3000
since() { echo $((($(date +%s%N) - $1) / 1000000)); }

# Every line of the trace FILE a whole JSON object; prints what is wrong.
check_trace() {
  python3 - "$1" <<'PY'
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
if text and not text.endswith("\n"):
    print("the trace's last line is not whole")
for line in text.split("\n"):
    if line:
        try:
            json.loads(line)
        except ValueError:
            print("a broken line in the trace: " + line[:80])
PY
}

# The WAV file FILE's header tells the length of its data; prints what is wrong.
check_wav() {
  python3 - "$1" <<'PY'
import struct, sys
w = open(sys.argv[1], "rb").read()
riff, data = struct.unpack_from("<I", w, 4)[0], struct.unpack_from("<I", w, 40)[0]
if w[:4] != b"RIFF" or data == 0 or riff != len(w) - 8 or data != len(w) - 44:
    print(f" WAV header says {riff}/{data} for a file of {len(w)} bytes")
PY
}

# ---- The sound server stops while the title music plays: the lines form, keys on a pipe.
for how in finish TERM; do
  name=pulse-$how
  rm -f "$work/keys"
  mkfifo "$work/keys"
  "$bin" --text=lines --trace "$work/$name.jsonl" <"$work/keys" >"$work/$name.out" \
    2>"$work/$name.err" &
  app_pid=$!
  exec 3>"$work/keys"
  if ! wait_for_count "$work/$name.jsonl" '"ev":"tone"' 3 20; then
    fail "$name: no title music ($(head -c 300 "$work/$name.err"))"
    exec 3>&-
    kill -KILL "$app_pid" 2>/dev/null
    app_pid=
    continue
  fi
  kill -STOP "$pulse_pid"
  start=$(date +%s%N)
  if [ "$how" = finish ]; then
    printf '3\n ' >&3  # leave the game: its farewell, then the end
  else
    kill -TERM "$app_pid"
  fi
  wait_exit 20
  status=$?
  took=$(since "$start")
  exec 3>&-
  kill -CONT "$pulse_pid"
  problems=$(check_trace "$work/$name.jsonl")
  if [ "$how" = finish ]; then
    [ $status -eq 0 ] && [ -z "$problems" ] &&
      pass "stopped sound server: the finished run ends (status 0, $took ms)" ||
      fail "stopped sound server: the finished run: status $status after $took ms $problems"
  else
    { [ $status -eq 0 ] || [ $status -eq 143 ]; } && [ "$took" -lt "$at_once_ms" ] && [ -z "$problems" ] &&
      pass "stopped sound server: SIGTERM ends the run in $took ms (status $status)" ||
      fail "stopped sound server: SIGTERM: status $status after $took ms $problems"
  fi
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  app_pid=
done

# ---- The display server stops under a window at the menu.
SDL_AUDIODRIVER=dummy "$bin" --trace "$work/x.jsonl" --wav "$work/x.wav" </dev/null >"$work/x.out" \
  2>"$work/x.err" &
app_pid=$!
if wait_for_count "$work/x.jsonl" '"for":"entry"' 1 20; then
  sleep 0.3
  kill -STOP "$xvfb_pid"
  sleep 0.2
  start=$(date +%s%N)
  kill -TERM "$app_pid"
  wait_exit 20
  status=$?
  took=$(since "$start")
  kill -CONT "$xvfb_pid"
  problems="$(check_trace "$work/x.jsonl")$(check_wav "$work/x.wav")"
  { [ $status -eq 0 ] || [ $status -eq 143 ]; } && [ "$took" -lt "$at_once_ms" ] && [ -z "$problems" ] &&
    pass "stopped display server: SIGTERM ends the window in $took ms (status $status), its files whole" ||
    fail "stopped display server: SIGTERM: status $status after $took ms $problems"
else
  fail "no window at the menu: $(head -c 300 "$work/x.err")"
fi

[ $failures -eq 0 ]
