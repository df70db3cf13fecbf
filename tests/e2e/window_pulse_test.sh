#!/usr/bin/env bash
# The winning run in a real window under Xvfb with its sound played through a real PulseAudio
# server that this test starts itself (a null sink, its monitor recorded by parec). The
# recording holds the title's twelve tones and the victory's 98, each at its pitch, length and
# tick counted from the first of its episode (so no gap between the two title jingles and none
# in the scale); at the menu prompt, after the title music, no thread of the program wakes and
# the server keeps no stream of it open. Prints the sound's latency: from a tone's tick on the
# program's clock to the moment the server played it.
# Usage: window_pulse_test.sh path/to/dimmelborg. Exit 77 (skipped) only where Xvfb or the
# sound server cannot start.
set -uo pipefail

bin=${1:?usage: window_pulse_test.sh path/to/dimmelborg}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/window_lib.sh"
recorder_pid=
cleanup_recorder() {
  [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null && wait "$recorder_pid" 2>/dev/null
  cleanup
}
trap cleanup_recorder EXIT
give_up() {
  fail "$*"
  [ -f "$work/win.err" ] && echo "program's stderr: $(head -c 500 "$work/win.err")" >&2
  [ -f "$work/pulse.log" ] && echo "sound server's log: $(grep -v '^W:' "$work/pulse.log" | tail -n 5)" >&2
  exit 1
}

need_tools Xvfb xdotool python3 pulseaudio parec pactl
seconds=${PROMPT_SECONDS:-10}

# Waits until the program has closed its sound device: no audio thread, no stream in the server.
wait_closed() {
  local _
  for _ in $(seq 100); do
    [ "$(audio_threads)" -eq 0 ] && [ -z "$(pactl list short sink-inputs 2>/dev/null)" ] && return 0
    sleep 0.05
  done
  return 1
}

# ---- The sound server, private to this test.
start_pulse_server

start_xvfb 401 440

# ---- The recording, running through the whole game: the sink plays continuously (silence when
# nothing sounds), so one recording holds every episode at its place in time.
trace=$work/win.jsonl
python3 "$here/timed_record.py" "$work/sound.raw" "$work/times.json" "$trace" \
  parec -d dim.monitor --format=s16le --rate=48000 --channels=1 --latency-msec=2 \
  2>"$work/recorder.err" &
recorder_pid=$!
for _ in $(seq 100); do [ -s "$work/sound.raw" ] && break; sleep 0.05; done
[ -s "$work/sound.raw" ] || give_up "parec records nothing: $(head -c 300 "$work/recorder.err")"

# ---- The window run.
SDL_AUDIODRIVER=pulseaudio "$bin" --scale 2 --trace "$trace" >"$work/win.out" 2>"$work/win.err" &
app_pid=$!

wait_for_count "$trace" '"for":"entry"' 1 60 || give_up "the window run never reached the menu prompt"
id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)
[ -n "$id" ] || give_up "there is no window titled Dimmelborg"
if wait_closed; then
  pass "the sound device closes after the title music: no audio thread, no stream in the server"
else
  fail "after the title music: $(audio_threads) audio threads, sink inputs: $(pactl list short sink-inputs | tr '\n' ' ')"
fi
# At the menu prompt every thread sleeps.
sleep 0.5
declare -A before
for t in /proc/"$app_pid"/task/*; do
  before[$t]=$(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$t/status")
done
sleep "$seconds"
woke=
for t in /proc/"$app_pid"/task/*; do
  n=$(($(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$t/status") - ${before[$t]:-0}))
  [ "$n" -eq 0 ] || woke="$woke $(cat "$t/comm"):$n"
done
if [ -z "$woke" ]; then
  pass "at the menu prompt none of the $(ls /proc/"$app_pid"/task | wc -l) threads wakes in $seconds s"
else
  fail "at the menu prompt threads woke in $seconds s:$woke"
fi
inputs=$(pactl list short sink-inputs 2>&1)
if [ -z "$inputs" ]; then
  pass "at the menu prompt the sound server has no stream of the program"
else
  fail "at the menu prompt the sound server still has: $inputs"
fi

# ---- The way out, each key when its wait begins, then the victory.
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
keys=(1 Return 2 Return 2 Return 3 Return 2 Return 1 Return 3 Return 2 Return)
for i in "${!keys[@]}"; do
  wait_for_count "$trace" '"for":"entry"' $((i + 1)) 30 || give_up "no wait for the key ${keys[$i]} (key $((i + 1)))"
  xdotool key "${keys[$i]}"
done
wait_for_count "$trace" '"for":"pause"' 1 30 || give_up "no pause after taking the key"
xdotool key space
wait_for_count "$trace" '"for":"pause"' 3 60 || give_up "no wait for the last key"
wait_for_count "$trace" '"ev":"speaker"' 2 60 || give_up "the scale did not end"
wait_closed || fail "the sound device stays open after the scale"
sleep 0.3
xdotool key x
wait_exit 30
status=$?
[ $status -eq 0 ] || fail "the last key: exit $status, stderr: $(head -c 300 "$work/win.err")"
kill "$recorder_pid" && wait "$recorder_pid"
recorder_pid=

# ---- The recording against the trace.
if python3 "$here/recorded_tones.py" --times "$work/times.json" "$trace" "$work/sound.raw" >"$work/sound.log" 2>&1; then
  pass "$(head -n 1 "$work/sound.log"): each at its pitch, length and tick"
  grep '^episode [0-9]*:\|^latency' "$work/sound.log"
else
  fail "the recorded sound: $(grep -v '^ok' "$work/sound.log" 2>/dev/null | head -n 12)"
fi
# The title's twelve tone entries (six of them sounding) and the victory's 98 (49 sounding).
tones=$(grep -c '"ev":"tone"' "$trace")
if [ "$tones" -ne 110 ] || ! grep -q '^recordings: .* the trace has 2 (6+49 tones)$' "$work/sound.log"; then
  fail "the trace should hold the title's 12 tone entries and the victory's 98: $tones, $(head -n 1 "$work/sound.log")"
fi

if [ $failures -ne 0 ]; then
  [ -n "${KEEP_WORK:-}" ] || echo "(KEEP_WORK=1 keeps the work files)" >&2
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "window pulse test passed"
