#!/usr/bin/env bash
# SIGTERM, SIGHUP and the window's close button (the window manager's WM_DELETE_WINDOW) at random
# moments of a windowed run that records its trace, its screens and its sound: the program ends
# within a second with status 0, the trace has its end event and
# only whole lines, the WAV header matches its data, every PNG is whole.
# Usage: window_signals_test.sh path/to/dimmelborg. Exit 77 (skipped) only where Xvfb cannot start.
set -uo pipefail

bin=${1:?usage: window_signals_test.sh path/to/dimmelborg}
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/window_lib.sh"

need_tools Xvfb xdotool identify python3
need_xlib_python
start_xvfb 121 150

# Checks what a run left in DIR; prints what is wrong, nothing when all is whole.
check_files() {
  python3 - "$1" <<'PY'
import json, os, struct, sys
d = sys.argv[1]
lines = open(os.path.join(d, "trace.jsonl"), encoding="utf-8").read().split("\n")
if lines[-1] != "":
    print("the trace's last line is not whole")
events = [json.loads(l) for l in lines if l]
if sum(e["ev"] == "end" for e in events) != 1:
    print("not one end event in the trace")
w = open(os.path.join(d, "run.wav"), "rb").read()
riff, data = struct.unpack_from("<I", w, 4)[0], struct.unpack_from("<I", w, 40)[0]
if w[:4] != b"RIFF" or riff != len(w) - 8 or data != len(w) - 44:
    print(f"WAV header says {riff}/{data} for a file of {len(w)} bytes")
PY
  local png
  for png in "$1"/shots/*.png; do
    [ -e "$png" ] || continue
    identify -regard-warnings "$png" >/dev/null 2>&1 || echo "$png is not a whole PNG"
  done
}

for sig in TERM HUP CLOSE; do
  for round in 1 2 3; do
    dir="$work/$sig$round"
    mkdir -p "$dir"
    # Somewhere in the title music, the menu or a short game: counted from the trace's first
    # line, since before that the program has no files to keep whole and a loaded machine may
    # take a while to get there.
    delay=$(python3 -c 'import random; print(round(random.uniform(0.0, 2.8), 2))')
    SDL_AUDIODRIVER=dummy "$bin" --keys '1\r2\r' --trace "$dir/trace.jsonl" --screens "$dir/shots" \
      --wav "$dir/run.wav" </dev/null >"$dir/out" 2>"$dir/err" &
    app_pid=$!
    for ((i = 0; i < 200; i++)); do
      [ -s "$dir/trace.jsonl" ] && break
      sleep 0.05
    done
    sleep "$delay"
    if [ "$sig" = CLOSE ]; then
      start=$($xpython "$(dirname "$0")/close_window.py" "$app_pid") || start=$(date +%s%N)
    else
      start=$(date +%s%N)
      kill -"$sig" "$app_pid"
    fi
    wait_exit 10
    status=$?
    took=$((($(date +%s%N) - start) / 1000000))
    problems=$(check_files "$dir")
    if [ $status -eq 0 ] && [ $took -lt 1000 ] && [ -z "$problems" ]; then
      pass "$sig $delay s after the trace began: ended in $took ms, files whole"
    else
      fail "$sig $delay s after the trace began: exit $status in $took ms; $problems $(head -c 300 "$dir/err")"
    fi
  done
done

[ $failures -eq 0 ]
