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

. "$here/../support/comparison_scripts.sh"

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
