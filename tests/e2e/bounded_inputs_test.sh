#!/usr/bin/env bash
# What the program reads is bounded, whatever file it is handed:
#  - a device, a FIFO nobody writes to or a 1 GB file as the settings file is refused at once
#    with one line and exit 2, and as the remembered window is left out with a note;
#  - a 1 GB --script (a winning script, then zeros) is read as it is played, by the headless
#    machine, the lines form and the window alike: the game ends after the first keys of it, in
#    the memory of a short script, as does a script of millions of waits in a row.
# Usage: bounded_inputs_test.sh path/to/dimmelborg
set -uo pipefail

bin=${1:?usage: bounded_inputs_test.sh path/to/dimmelborg}
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/window_lib.sh"
need_tools Xvfb xdotool

mkfifo "$work/fifo"
truncate -s 1G "$work/sparse"

# Runs the rest of the line with standard input from /dev/null; sets `status` and `rss_mb`, the
# largest resident size the run reached.
measured() {
  local out
  out=$(python3 - "$@" <<'PY'
import os, subprocess, sys
with open(os.devnull) as null, open(os.environ["OUT"], "wb") as out, open(os.environ["ERR"], "wb") as err:
    child = subprocess.Popen(sys.argv[1:], stdin=null, stdout=out, stderr=err)
    _, status, usage = os.wait4(child.pid, 0)
print(os.waitstatus_to_exitcode(status), usage.ru_maxrss // 1024)
PY
)
  read -r status rss_mb <<<"$out"
}
export OUT=$work/out ERR=$work/err
# A sanitizer build keeps freed memory aside for a while, which would hide what is kept.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0

# ---- The settings file.
for f in /dev/zero /dev/urandom "$work/fifo" "$work/sparse"; do
  case $f in *sparse) why="larger than 64 KiB" ;; *) why="not a regular file" ;; esac
  measured "$bin" --headless --config "$f" --keys x
  if [ "$status" -eq 2 ] && [ "$(cat "$ERR")" = "dimmelborg: $f: cannot read: $why" ]; then
    pass "--config $f: exit 2, $(cat "$ERR")"
  else
    fail "--config $f: exit $status, $rss_mb MB, stderr: $(head -c 300 "$ERR")"
  fi
done

# The default settings file and the remembered window of the window, where a FIFO was planted.
mkdir -p "$XDG_CONFIG_HOME/dimmelborg" "$XDG_STATE_HOME/dimmelborg"
start_xvfb 140 199
mkfifo "$XDG_CONFIG_HOME/dimmelborg/dimmelborg.conf"
measured "$bin" --keys x
[ "$status" -eq 2 ] && grep -q "dimmelborg.conf: cannot read: not a regular file" "$ERR" &&
  pass "the default settings file as a FIFO: exit 2" ||
  fail "the default settings file as a FIFO: exit $status, stderr: $(head -c 300 "$ERR")"
rm "$XDG_CONFIG_HOME/dimmelborg/dimmelborg.conf"

winning='1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x'
printf '%s' "$winning" >"$work/win"
mkfifo "$XDG_STATE_HOME/dimmelborg/window.conf"
measured "$bin" --mute --script "$work/win"
[ "$status" -eq 0 ] && grep -q "window.conf: the remembered window is not a regular file" "$ERR" &&
  pass "the remembered window as a FIFO: left out with a note, the game played" ||
  fail "the remembered window as a FIFO: exit $status, stderr: $(head -c 300 "$ERR")"
rm -f "$XDG_STATE_HOME/dimmelborg/window.conf"

# ---- A 1 GB key script: the winning keys, then zeros (one of which ends the last key wait).
cp "$work/win" "$work/script"
truncate -s 1G "$work/script"
for machine in "--headless" "--text=lines" "--mute"; do
  measured "$bin" $machine --script "$work/script" --trace "$work/trace.jsonl"
  end=$(tail -n 1 "$work/trace.jsonl" 2>/dev/null)
  if [ "$status" -eq 0 ] && [ "$rss_mb" -lt 400 ] && [[ $end == *'"ev":"end","code":0'* ]]; then
    pass "$machine --script of 1 GB: the game won, at most $rss_mb MB"
  else
    fail "$machine --script of 1 GB: exit $status, $rss_mb MB, last trace line $end, stderr: $(head -c 300 "$ERR")"
  fi
done

# Waits in a row, four million of them before the winning keys: taken together as they come.
{ yes '{Wait 0}' | head -n 4000000; cat "$work/win"; } >"$work/waits"
measured "$bin" --headless --script "$work/waits" --trace "$work/trace.jsonl"
end=$(tail -n 1 "$work/trace.jsonl" 2>/dev/null)
if [ "$status" -eq 0 ] && [ "$rss_mb" -lt 80 ] && [[ $end == *'"ev":"end","code":0'* ]]; then
  pass "a script of four million waits: the game won, at most $rss_mb MB"
else
  fail "a script of four million waits: exit $status, $rss_mb MB, last trace line $end"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
