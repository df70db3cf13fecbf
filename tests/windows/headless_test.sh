#!/usr/bin/env bash
# The headless program built for Windows runs the end-to-end key scripts under Wine exactly as
# the native one: the same exit status, standard output and error, trace, WAV and printer
# bytes, and the same pictures (byte for byte: both write them with the same libpng).
#   headless_test.sh SOURCE_DIR NATIVE_BINARY WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
native=$2
out=$3
program=$out/dimmelborg.exe
. "$root/tests/windows/wine_lib.sh"
need_windows_program "$program"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The scripts of the node comparison; a streamed one follows below.
. "$root/tests/support/comparison_scripts.sh"

failures=0
for entry in "${scripts[@]}"; do
  IFS='|' read -r name keys extra <<<"$entry"
  for side in native windows; do
    d=$work/$name/$side
    mkdir -p "$d"
    opts=(--headless --keys "$keys" --trace "$d/trace.jsonl" --screens "$d/screens" --wav "$d/sound.wav")
    [ -n "$extra" ] && opts+=("${extra/FILE/$d/printer.txt}")
    if [ $side = native ]; then
      "$native" "${opts[@]}" >"$d/out" 2>"$d/err" </dev/null
    else
      "$root/tools/windows-run" "$out/wineprefix" "$program" "${opts[@]}" >"$d/out" 2>"$d/err" </dev/null
    fi
    echo $? >"$d/status"
    sed -i "s|$d|RUN|g" "$d/err" "$d/out"
  done
  # A key script streamed through standard input, as a pipe: read as it arrives on both.
  a=$work/$name/native
  b=$work/$name/windows
  bad=
  for f in status out err trace.jsonl sound.wav printer.txt; do
    if [ -e "$a/$f" ] || [ -e "$b/$f" ]; then
      cmp -s "$a/$f" "$b/$f" || bad+=" $f"
    fi
  done
  if [ -d "$a/screens" ] || [ -d "$b/screens" ]; then
    diff -r "$a/screens" "$b/screens" >"$work/pictures" 2>&1 || bad+=" screens ($(head -3 "$work/pictures"))"
  fi
  if [ -n "$bad" ]; then
    echo "FAIL: $name: the Windows program differs in$bad" >&2
    for f in status err; do diff "$a/$f" "$b/$f" | head -5 >&2; done
    failures=$((failures + 1))
  else
    echo "ok: $name (status $(cat "$a/status"), $(ls "$a/screens" 2>/dev/null | wc -l) screens)"
  fi
done

# The script streamed through a pipe (standard input), on both: the Windows form reads a pipe on
# a thread of its own.
for side in native windows; do
  d=$work/stream/$side
  mkdir -p "$d"
  opts=(--headless --script - --trace "$d/trace.jsonl")
  if [ $side = native ]; then
    printf '1\\r2\\r2\\r3\\r2\\r1\\r3\\r2\\r {Wait 10}x' | "$native" "${opts[@]}" >"$d/out" 2>"$d/err"
  else
    printf '1\\r2\\r2\\r3\\r2\\r1\\r3\\r2\\r {Wait 10}x' |
      "$root/tools/windows-run" "$out/wineprefix" "$program" "${opts[@]}" >"$d/out" 2>"$d/err"
  fi
  echo $? >"$d/status"
  sed -i "s|$d|RUN|g" "$d/err" "$d/out"
done
bad=
for f in status out err trace.jsonl; do
  cmp -s "$work/stream/native/$f" "$work/stream/windows/$f" || bad+=" $f"
done
if [ -n "$bad" ]; then
  echo "FAIL: stream: the Windows program differs in$bad" >&2
  failures=$((failures + 1))
else
  echo "ok: stream (status $(cat "$work/stream/native/status"))"
fi
# An output that cannot be opened stops the run before any is touched, on both: a trace that was
# there keeps its bytes, one the run made is taken back, and the message is the same.
for side in native windows; do
  d=$work/outputs/$side
  mkdir -p "$d"
  printf 'kept\n' >"$d/kept.jsonl"
  for trace in kept made; do
    opts=(--headless --keys '3\r ' --trace "$d/$trace.jsonl" --wav "$d/missing/sound.wav")
    if [ $side = native ]; then
      "$native" "${opts[@]}" >/dev/null 2>"$d/$trace.err" </dev/null
    else
      "$root/tools/windows-run" "$out/wineprefix" "$program" "${opts[@]}" >/dev/null \
        2>"$d/$trace.err" </dev/null
    fi
    echo $? >"$d/$trace.status"
    sed -i "s|$d|RUN|g" "$d/$trace.err"
  done
done
a=$work/outputs/native
b=$work/outputs/windows
if [ "$(cat "$b/kept.status" "$b/made.status")" = "$(printf '1\n1')" ] && [ "$(cat "$b/kept.jsonl")" = kept ] &&
  [ ! -e "$b/made.jsonl" ] && [ ! -e "$a/made.jsonl" ] && cmp -s "$a/kept.err" "$b/kept.err" &&
  cmp -s "$a/made.err" "$b/made.err" && [ -s "$b/made.err" ]; then
  echo "ok: an output that cannot be opened leaves the others as they were"
else
  echo "FAIL: outputs: status $(cat "$b/kept.status" "$b/made.status" | tr '\n' ' ')," \
    "kept trace '$(head -c 100 "$b/kept.jsonl")', made trace $([ -e "$b/made.jsonl" ] && echo left || echo gone)," \
    "$(diff "$a/made.err" "$b/made.err" | head -3)" >&2
  failures=$((failures + 1))
fi
# A screens folder used before: its old pictures go, everything else in it stays, on both.
for side in native windows; do
  d=$work/again/$side
  mkdir -p "$d/screens"
  printf 'old' >"$d/screens/0099.png"
  printf 'mine' >"$d/screens/notes.txt"
  opts=(--headless --keys '3\r ' --screens "$d/screens")
  if [ $side = native ]; then
    "$native" "${opts[@]}" >/dev/null 2>&1 </dev/null
  else
    "$root/tools/windows-run" "$out/wineprefix" "$program" "${opts[@]}" >/dev/null 2>&1 </dev/null
  fi
done
a=$work/again/native/screens
b=$work/again/windows/screens
if [ ! -e "$b/0099.png" ] && [ "$(cat "$b/notes.txt" 2>/dev/null)" = mine ] && [ -e "$b/0001.png" ] &&
  diff -r "$a" "$b" >/dev/null; then
  echo "ok: a screens folder used before keeps only this run's pictures and the rest"
else
  echo "FAIL: a screens folder used before: $(ls "$b" | head -5 | tr '\n' ' ')" >&2
  failures=$((failures + 1))
fi
# A settings file that cannot be read is refused with the native program's words and status.
mkdir -p "$work/settings/folder.ini"
head -c 70000 /dev/zero | tr '\0' a >"$work/settings/huge.ini"
for config in folder.ini huge.ini missing.ini; do
  opts=(--headless --keys '3\r ' --config "$work/settings/$config")
  "$native" "${opts[@]}" >/dev/null 2>"$work/settings/native.err" </dev/null
  native_status=$?
  "$root/tools/windows-run" "$out/wineprefix" "$program" "${opts[@]}" >/dev/null \
    2>"$work/settings/windows.err" </dev/null
  windows_status=$?
  if [ $windows_status -eq $native_status ] && [ $native_status -ne 0 ] &&
    cmp -s "$work/settings/native.err" "$work/settings/windows.err"; then
    echo "ok: settings $config refused (status $native_status)"
  else
    echo "FAIL: settings $config: status $windows_status (native $native_status);" \
      "$(diff "$work/settings/native.err" "$work/settings/windows.err" | head -3)" >&2
    failures=$((failures + 1))
  fi
done
# The lines form through pipes, on the wall clock: the winning run's transcript and messages
# the same. Both sides at once, as each waits out the game's pauses.
mkdir -p "$work/lines"
winning='1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x'
SDL_AUDIODRIVER=dummy "$native" --text=lines --mute --keys "$winning" </dev/null \
  >"$work/lines/native.txt" 2>"$work/lines/native.err" &
native_pid=$!
SDL_AUDIODRIVER=dummy "$root/tools/windows-run" "$out/wineprefix" "$program" --text=lines --mute \
  --keys "$winning" </dev/null >"$work/lines/windows.txt" 2>"$work/lines/windows.err"
windows_status=$?
wait "$native_pid"
native_status=$?
if [ $windows_status -eq $native_status ] && cmp -s "$work/lines/native.txt" "$work/lines/windows.txt" &&
  cmp -s "$work/lines/native.err" "$work/lines/windows.err" &&
  grep -q 'där finns alla spel som jag har gjort!' "$work/lines/windows.txt"; then
  echo "ok: the lines form's winning run (status $native_status, $(wc -l <"$work/lines/native.txt") lines)"
else
  echo "FAIL: the lines form: status $windows_status (native $native_status); $(diff "$work/lines/native.txt" "$work/lines/windows.txt" | head -n 5); standard error: $(diff "$work/lines/native.err" "$work/lines/windows.err" | head -n 5)" >&2
  failures=$((failures + 1))
fi
# The same run typed through standard input, a pipe, and its transcript read from a pipe: each
# key read for a key wait of its own.
typed='1\n2\n2\n3\n2\n1\n3\n2\n xx'
(printf "$typed" | SDL_AUDIODRIVER=dummy "$native" --text=lines --mute 2>"$work/lines/native-piped.err" |
  cat >"$work/lines/native-piped.txt"; echo "${PIPESTATUS[1]}" >"$work/lines/native-piped.status") &
native_pid=$!
printf "$typed" | SDL_AUDIODRIVER=dummy "$root/tools/windows-run" "$out/wineprefix" "$program" \
  --text=lines --mute 2>"$work/lines/windows-piped.err" | cat >"$work/lines/windows-piped.txt"
windows_status=${PIPESTATUS[1]}
wait "$native_pid"
native_status=$(cat "$work/lines/native-piped.status")
if [ "$windows_status" = 0 ] && [ "$native_status" = 0 ] &&
  cmp -s "$work/lines/native-piped.txt" "$work/lines/windows-piped.txt" &&
  cmp -s "$work/lines/native-piped.err" "$work/lines/windows-piped.err" &&
  grep -q 'där finns alla spel som jag har gjort!' "$work/lines/windows-piped.txt"; then
  echo "ok: the lines form's winning run through pipes"
else
  echo "FAIL: the lines form through pipes: status $windows_status (native $native_status); $(diff "$work/lines/native-piped.txt" "$work/lines/windows-piped.txt" | head -n 5); standard error: $(diff "$work/lines/native-piped.err" "$work/lines/windows-piped.err" | head -n 5)" >&2
  failures=$((failures + 1))
fi
# --speak: this build has no speech, which it says in one line; the game goes on.
SDL_AUDIODRIVER=dummy "$root/tools/windows-run" "$out/wineprefix" "$program" --speak --mute \
  --keys '3\r ' </dev/null >"$work/speak.out" 2>"$work/speak.err"
status=$?
if [ $status -eq 0 ] && [ "$(cat "$work/speak.err")" = "dimmelborg: no speech service (this build of the program has no speech); the game goes on without speech" ]; then
  echo "ok: --speak says in one line that this build has no speech"
else
  echo "FAIL: --speak: status $status, $(head -c 300 "$work/speak.err")" >&2
  failures=$((failures + 1))
fi
[ $failures -eq 0 ]
