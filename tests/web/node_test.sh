#!/usr/bin/env bash
# The headless program built for node runs the end-to-end key scripts exactly as the native
# one: the same exit status, standard output and error, trace, WAV and printer bytes, and the
# same pictures in its screens.
#   node_test.sh NATIVE_BINARY WEB_BUILD_DIR
set -uo pipefail
native=$1
program=$2/node/dimmelborg.js
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$program" ]; then
  echo "SKIPPED: no node build of the program (emscripten missing?): $program" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | key script | further options
scripts=(
  "win|1\\r2\\r2\\r3\\r2\\r1\\r3\\r2\\r {Wait 10}x|"
  "break-title|{Wait 0.5}{Ctrl+Break}x|"
  "pause-shift|{Wait 0.5}{Ctrl+NumLock}{Shift}{Ctrl}a3\\r |"
  "pause-break|{Wait 0.5}{Pause}{Ctrl+Break}{Wait 0.5}{Ctrl+Break}x|"
  "printer|{Ctrl+PrintScreen}2\\r {Ctrl+PrintScreen}3\\r |--printer=FILE"
  "printer-full|{Ctrl+PrintScreen}2\\rx|--printer=/dev/full"
  "rejections|abc\\r1e39\\r3\\r |"
  "edited|19{Left}{Del}{Home}{Ins}2{End}{Backspace}{Esc}3{Left}{Right}{Tab}\\r{Wait 1}2\\r\\r |"
  "death|1\\r3\\r1\\r{Wait 6}x|"
  "fridge|1\\r2\\r2\\r1\\r 2\\r1\\r 4\\r|"
  "ran-out|1\\r|"
  "bad-key|{Nope}|"
)

failures=0
for entry in "${scripts[@]}"; do
  IFS='|' read -r name keys extra <<<"$entry"
  for side in native node; do
    d=$work/$name/$side
    mkdir -p "$d"
    opts=(--headless --keys "$keys" --trace "$d/trace.jsonl" --screens "$d/screens" --wav "$d/sound.wav")
    [ -n "$extra" ] && opts+=("${extra/FILE/$d/printer.txt}")
    if [ $side = native ]; then
      "$native" "${opts[@]}" >"$d/out" 2>"$d/err" </dev/null
    else
      node --no-experimental-fetch "$program" "${opts[@]}" >"$d/out" 2>"$d/err" </dev/null
    fi
    echo $? >"$d/status"
    # The printer file's name is the run's own; what it says must be the same.
    sed -i "s|$d|RUN|g" "$d/err" "$d/out"
  done
  a=$work/$name/native
  b=$work/$name/node
  bad=
  for f in status out err trace.jsonl sound.wav printer.txt; do
    if [ -e "$a/$f" ] || [ -e "$b/$f" ]; then
      cmp -s "$a/$f" "$b/$f" || bad+=" $f"
    fi
  done
  if [ -d "$a/screens" ] || [ -d "$b/screens" ]; then
    python3 "$here/same_pixels.py" "$a/screens" "$b/screens" >"$work/pixels" 2>&1 || bad+=" screens ($(cat "$work/pixels"))"
  fi
  if [ -n "$bad" ]; then
    echo "FAIL: $name: node differs in$bad" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name (status $(cat "$a/status"), $(ls "$a/screens" 2>/dev/null | wc -l) screens)"
  fi
done
[ $failures -eq 0 ]
