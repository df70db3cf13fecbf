#!/usr/bin/env bash
# The window's figures under Xvfb: the moment of the first picture, the menu prompt's wake-ups per
# thread and CPU over PROMPT_SECONDS (default 10), resident memory, the CPU and time of a key's
# echo, the time from SIGTERM to the end, and the title's tone onsets as SDL's disk audio
# driver recorded them, in player ticks; then the sound's latency through a PulseAudio server.
# Usage: bench/window.sh path/to/dimmelborg (a release build: make bench-window).
set -uo pipefail

bin=${1:?usage: bench/window.sh path/to/dimmelborg}
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tests/e2e/window_lib.sh"
need_tools Xvfb xdotool python3
start_xvfb 151 180
seconds=${PROMPT_SECONDS:-10}
hz=$(getconf CLK_TCK)

now_ms() { echo $(($(date +%s%N) / 1000000)); }
cpu_ticks() { awk '{ print $14 + $15 }' /proc/"$app_pid"/stat; }
switches_of() { awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$1"/status 2>/dev/null; }
audio_threads() { grep -l '^SDLAudio' /proc/"$app_pid"/task/*/comm 2>/dev/null | wc -l; }

started=$(now_ms)
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" \
  "$bin" --scale 2 --trace "$work/trace.jsonl" >"$work/out" 2>"$work/err" &
app_pid=$!

# The first picture is drawn when the program first waits (the title's music): the moment of
# that wait in the trace, counted from the machine's start, and from the process's start.
for _ in $(seq 600); do grep -q '"ev":"wait"' "$work/trace.jsonl" 2>/dev/null && break; sleep 0.01; done
first_tick=$(head -n 1 "$work/trace.jsonl" | sed 's/^{"t":\([0-9]*\),.*/\1/')
echo "first picture:            at the first wait, tick $first_tick = $(echo "$first_tick * 2048000 / 1193180" | bc) ms after the machine's start"
id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)

for _ in $(seq 600); do grep -q '"for":"entry"' "$work/trace.jsonl" 2>/dev/null && break; sleep 0.05; done
for _ in $(seq 100); do [ "$(audio_threads)" -eq 0 ] && break; sleep 0.05; done
cp "$work/sound.raw" "$work/title.raw"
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

# A typed digit: the CPU of all threads from the key to the echo.
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
sleep 0.3
schedstat() { cat /proc/"$app_pid"/task/*/schedstat | awk '{ n += $1 } END { print n }'; }
cpu_before=$(schedstat)
xdotool key 2
sleep 0.5
cpu_after=$(schedstat)
echo "key echo:                 $(echo "($cpu_after - $cpu_before) / 1000000" | bc -l | cut -c1-5) ms of CPU (the key's events, the echo and its drawing)"

t0=$(date +%s%N)
kill -TERM "$app_pid"
while kill -0 "$app_pid" 2>/dev/null && [ -d /proc/"$app_pid"/task ] &&
  ! grep -q '^State:.*Z' /proc/"$app_pid"/status 2>/dev/null; do :; done
echo "SIGTERM to exit:          $((($(date +%s%N) - t0) / 1000000)) ms"
wait "$app_pid" 2>/dev/null
app_pid=

python3 "$root/tests/e2e/recorded_tones.py" "$work/trace.jsonl" "$work/title.raw" | grep '^episode [0-9]*:\|^recordings\|^FAIL' ||
  echo "title recording: not checked"

# The sound's latency through a real PulseAudio server (a null sink): from a tone's tick on the
# program's clock to the moment the server played it, for the title and for the victory.
PROMPT_SECONDS=1 bash "$root/tests/e2e/window_pulse_test.sh" "$bin" 2>&1 |
  sed -n 's/^latency \([0-9]*\): /PulseAudio latency, episode \1: /p; s/^episode \([0-9]*\): .*at most \([0-9]*\) samples off/PulseAudio episode \1: onsets at most \2 samples off their ticks/p'
