#!/usr/bin/env bash
# The window's figures under Xvfb: the time from the process's start to its first picture on the
# X server's screen, the menu prompt's wake-ups per thread and CPU over PROMPT_SECONDS (default
# 10), resident memory, the latency and CPU of a key's echo, the time from SIGTERM and from the
# window's close button to the end, and the title's tone onsets as SDL's disk audio driver recorded them, in player ticks; then the
# sound's latency through a PulseAudio server.
# Usage: bench/window.sh path/to/dimmelborg [path/to/window_probe] (a release build with the
# benchmarks: make bench-window). FIRST_PICTURE_RUNS (default 5) starts are timed to the first
# picture; ECHO_KEYS (default 50) digits are typed for the echo.
#
# Run as root, it runs as the user nobody (BENCH_AS_ROOT=1 keeps root): a player is not root,
# and libX11 keeps no compiled Compose table for root, which would leave a cost in the first
# picture that no player pays.
set -uo pipefail

if [ "$(id -u)" = 0 ] && [ -z "${BENCH_AS_ROOT:-}" ] && [ -z "${BENCH_USER_HOME:-}" ] &&
  id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
  exec setpriv --reuid=nobody --regid=nogroup --init-groups env BENCH_USER_HOME=1 bash "$0" "$@"
fi

bin=${1:?usage: bench/window.sh path/to/dimmelborg [path/to/window_probe]}
probe=${2:-$(dirname "$bin")/bench/window_probe}
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tests/e2e/window_lib.sh"
need_tools Xvfb xdotool python3
# A home of its own for the user the benchmark runs as: its caches start empty, as a new
# player's do, and are made on the first start.
if [ -n "${BENCH_USER_HOME:-}" ]; then
  export HOME=$work/home
  mkdir -p "$HOME"
fi
if [ ! -x "$probe" ]; then
  echo "FAIL: $probe is missing (built with -DDIM_BENCH=ON where libxtst-dev and libxdamage-dev are installed)" >&2
  exit 1
fi
start_xvfb 151 180
seconds=${PROMPT_SECONDS:-10}
hz=$(getconf CLK_TCK)

cpu_ticks() { awk '{ print $14 + $15 }' /proc/"$app_pid"/stat; }
switches_of() { awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$1"/status 2>/dev/null; }
audio_threads() { grep -l '^SDLAudio' /proc/"$app_pid"/task/*/comm 2>/dev/null | wc -l; }
probe_pid=

# Starts the program in the window under the probe, which notes the moments of its window and
# first picture in $work/NAME.probe; sets app_pid once the program runs.
launch() {
  local name=$1
  shift
  rm -f "$work/$name.probe"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" \
    "$probe" launch "$work/$name.probe" -- "$bin" --scale 2 "$@" >"$work/$name.out" 2>"$work/$name.err" &
  probe_pid=$!
  app_pid=
  for _ in $(seq 500); do
    app_pid=$(sed -n 's/^pid //p' "$work/$name.probe" 2>/dev/null)
    [ -n "$app_pid" ] && break
    sleep 0.01
  done
  [ -n "$app_pid" ] || { echo "FAIL: the probe did not start the program: $(cat "$work/$name.err")" >&2; exit 1; }
}
# The probe's figure NAME (ms from just before the fork), once it is there.
probe_figure() {
  for _ in $(seq 2000); do
    grep -q "^$2 " "$work/$1.probe" 2>/dev/null && break
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.01
  done
  sed -n "s/^$2 //p" "$work/$1.probe"
}
# Median and worst of the numbers on standard input.
median_worst() { sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "median %.1f ms, worst %.1f ms over %d starts", m, v[NR], NR }'; }

# The first picture as a user sees it: from the process's start (just before its fork) to the
# damage event of the first drawing on the X server that is not all black; over several starts.
runs=${FIRST_PICTURE_RUNS:-5}
: >"$work/first.txt"
for n in $(seq "$runs"); do
  launch "start$n"
  picture=$(probe_figure "start$n" first-picture)
  echo "$picture $(probe_figure "start$n" created) $(probe_figure "start$n" mapped)" >>"$work/first.txt"
  kill -TERM "$app_pid" 2>/dev/null
  wait "$probe_pid" 2>/dev/null
done
echo "first picture:            $(cut -d' ' -f1 "$work/first.txt" | median_worst) from the process's start"
echo "  the window created at:  $(cut -d' ' -f2 "$work/first.txt" | median_worst)"
echo "  and mapped at:          $(cut -d' ' -f3 "$work/first.txt" | median_worst)"

launch main --trace "$work/trace.jsonl"
probe_figure main first-picture >/dev/null
# The program's own count: the first picture is drawn when it first waits (the title's music).
for _ in $(seq 600); do grep -q '"ev":"wait"' "$work/trace.jsonl" 2>/dev/null && break; sleep 0.01; done
first_tick=$(head -n 1 "$work/trace.jsonl" | sed 's/^{"t":\([0-9]*\),.*/\1/')
echo "  in the program's trace: the first wait at tick $first_tick = $(echo "$first_tick * 2048000 / 1193180" | bc) ms after the machine's start"
id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)

for _ in $(seq 600); do grep -q '"for":"entry"' "$work/trace.jsonl" 2>/dev/null && break; sleep 0.05; done
for _ in $(seq 100); do [ "$(audio_threads)" -eq 0 ] && break; sleep 0.05; done
cp "$work/main.raw" "$work/title.raw"
sleep 0.5

declare -A before
for t in /proc/"$app_pid"/task/*; do before[$t]=$(switches_of "$t"); done
cpu0=$(cpu_ticks)
sleep "$seconds"
cpu1=$(cpu_ticks)
echo "at the menu prompt over $seconds s:"
for t in /proc/"$app_pid"/task/*; do
  n=$(($(switches_of "$t") - ${before[$t]:-0}))
  printf '  thread %-16s %6.2f wake-ups/s\n' "$(cat "$t/comm")" "$(echo "$n / $seconds" | bc -l)"
done
printf '  CPU                     %6.3f %%\n' "$(echo "($cpu1 - $cpu0) * 100 / $hz / $seconds" | bc -l)"
echo "resident memory:          $(awk '/VmRSS/ { print $2 / 1024 " MB" }' /proc/"$app_pid"/status)"
echo "threads:                  $(ls /proc/"$app_pid"/task | wc -l)"

# Typed digits, each taken away again with Backspace: from the key press sent to the X server
# to the echo on its screen, and the CPU of all the program's threads for the key (its X events,
# the echo and its drawing).
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
sleep 0.3
if "$probe" keys "$app_pid" "${ECHO_KEYS:-50}" >"$work/keys.txt"; then
  sed -n 's/^echo latency over \([0-9]*\) keys: /key echo latency:         /p; s/^echo CPU over \([0-9]*\) keys: /key echo CPU:             /p' "$work/keys.txt"
else
  echo "FAIL: key echo not measured: $(tail -n 1 "$work/keys.txt")" >&2
fi

t0=$(date +%s%N)
kill -TERM "$app_pid"
while kill -0 "$app_pid" 2>/dev/null && [ -d /proc/"$app_pid"/task ] &&
  ! grep -q '^State:.*Z' /proc/"$app_pid"/status 2>/dev/null; do :; done
echo "SIGTERM to exit:          $((($(date +%s%N) - t0) / 1000000)) ms"
wait "$probe_pid" 2>/dev/null
app_pid=

# The window's close button, as a window manager passes it on (WM_DELETE_WINDOW): during the
# title's music (the sound device open) and at the menu prompt (closed), from the message to the
# end of the process.
need_xlib_python
for moment in music prompt; do
  launch "close-$moment" --trace "$work/close-$moment.jsonl"
  probe_figure "close-$moment" first-picture >/dev/null
  if [ "$moment" = prompt ]; then
    for _ in $(seq 600); do grep -q '"for":"entry"' "$work/close-$moment.jsonl" 2>/dev/null && break; sleep 0.05; done
    for _ in $(seq 100); do [ "$(audio_threads)" -eq 0 ] && break; sleep 0.05; done
  else
    sleep 0.5
  fi
  t0=$($xpython "$root/tests/e2e/close_window.py" "$app_pid") || t0=
  while kill -0 "$app_pid" 2>/dev/null && [ -d /proc/"$app_pid"/task ] &&
    ! grep -q '^State:.*Z' /proc/"$app_pid"/status 2>/dev/null; do :; done
  [ -n "$t0" ] && echo "closing to exit ($moment): $((($(date +%s%N) - t0) / 1000000)) ms"
  wait "$probe_pid" 2>/dev/null
  app_pid=
done

python3 "$root/tests/e2e/recorded_tones.py" "$work/trace.jsonl" "$work/title.raw" | grep '^episode [0-9]*:\|^recordings\|^FAIL' ||
  echo "title recording: not checked"

# The sound's latency through a real PulseAudio server (a null sink): from a tone's tick on the
# program's clock to the moment the server played it, for the title and for the victory.
PROMPT_SECONDS=1 bash "$root/tests/e2e/window_pulse_test.sh" "$bin" 2>&1 |
  sed -n 's/^latency \([0-9]*\): /PulseAudio latency, episode \1: /p; s/^episode \([0-9]*\): .*at most \([0-9]*\) samples off/PulseAudio episode \1: onsets at most \2 samples off their ticks/p'
