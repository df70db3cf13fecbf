#!/usr/bin/env bash
# Faults under a real window (Xvfb): the sound device that cannot be opened or goes away while
# the title music plays (a PulseAudio server of the test's own, killed), the display server
# killed at the menu prompt, and recordings that fill the disk (/dev/full).
# Usage: window_faults_test.sh path/to/dimmelborg. Exit 77 (skipped) only where Xvfb cannot start.
set -uo pipefail

bin=${1:?usage: window_faults_test.sh path/to/dimmelborg}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$(dirname "$0")/window_lib.sh"
pulse_pid=
trap '[ -n "$pulse_pid" ] && kill -KILL "$pulse_pid" 2>/dev/null; cleanup' EXIT

need_tools Xvfb xdotool pulseaudio pactl

lines() { grep -c -- "$2" "$1" 2>/dev/null; }

# The answer that ends the game at the menu, and the key for its goodbye.
keys='3\r '
"$bin" --headless --keys "$keys" --trace "$work/headless.jsonl" >/dev/null 2>"$work/headless.err" ||
  { fail "the headless run: $(head -c 300 "$work/headless.err")"; exit 1; }
[ "$(title_events "$work/headless.jsonl" | grep -c '"tone"')" -ge 9 ] ||
  { fail "the headless title has too few tones"; exit 1; }

start_xvfb 251 280

# ---- A sound driver that cannot be opened.
SDL_AUDIODRIVER=no-such-driver "$bin" --keys "$keys" --trace "$work/nodevice.jsonl" \
  >/dev/null 2>"$work/nodevice.err" &
app_pid=$!
wait_exit 60
status=$?
said=$(lines "$work/nodevice.err" 'cannot open the sound device')
timing=$(same_title_timing "$work/nodevice.jsonl" "$work/headless.jsonl") && timing= || timing=${timing:-differs}
if [ $status -eq 0 ] && [ "$said" = 1 ] && [ -z "$timing" ]; then
  pass "no sound device: said once, the title's ticks as headless, exit 0"
else
  fail "no sound device: exit $status, said $said times, stderr: $(head -c 300 "$work/nodevice.err"); ticks: ${timing:-as headless}"
fi

# ---- A PulseAudio server of our own, killed while the title music plays.
mkdir -p "$work/pulse"
cat >"$work/pulse/default.pa" <<PA
load-module module-null-sink sink_name=nowhere
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
PA
HOME=$work/pulse XDG_RUNTIME_DIR=$work/pulse XDG_CONFIG_HOME=$work/pulse \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit -F "$work/pulse/default.pa" \
  >"$work/pulse/log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER=unix:$work/pulse/native
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
if ! pactl info >/dev/null 2>&1; then
  fail "the PulseAudio server does not start: $(tail -n 3 "$work/pulse/log" | tr '\n' ' ')"
else
  SDL_AUDIODRIVER=pulseaudio "$bin" --keys "{Wait 6}$keys" --trace "$work/pulse.jsonl" \
    >/dev/null 2>"$work/pulse.err" &
  app_pid=$!
  # The first tone plays through the server (the device's thread is there) before it goes.
  opened=
  if wait_for_line "$work/pulse.jsonl" '"ev":"tone"' 30; then
    for _ in $(seq 40); do
      grep -q '^SDLAudio' /proc/"$app_pid"/task/*/comm 2>/dev/null && { opened=1; break; }
      sleep 0.05
    done
  fi
  sleep 0.3
  kill -KILL "$pulse_pid"
  wait "$pulse_pid" 2>/dev/null
  pulse_pid=
  wait_exit 60
  status=$?
  said=$(lines "$work/pulse.err" 'the sound device went away')
  timing=$(same_title_timing "$work/pulse.jsonl" "$work/headless.jsonl") && timing= || timing=${timing:-differs}
  if [ -n "$opened" ] && [ $status -eq 0 ] && [ "$said" = 1 ] && [ -z "$timing" ] &&
    [ "$(lines "$work/pulse.err" 'dimmelborg:')" = 1 ]; then
    pass "the sound server killed during the title music: said once, the ticks as headless, exit 0"
  else
    fail "the sound server killed: device opened '${opened}', exit $status, said $said times, stderr: $(head -c 300 "$work/pulse.err"); ticks: ${timing:-as headless}"
  fi
fi
unset PULSE_SERVER

# ---- Recordings on a full disk: the file named, exit 1, as headless.
for option in --trace --wav; do
  SDL_AUDIODRIVER=dummy "$bin" --keys "$keys" "$option" /dev/full >/dev/null 2>"$work/full.err" &
  app_pid=$!
  wait_exit 60
  status=$?
  if [ $status -eq 1 ] && grep -q '^dimmelborg: .*/dev/full' "$work/full.err"; then
    pass "$option /dev/full in the window: $(grep -m 1 /dev/full "$work/full.err"), exit 1"
  else
    fail "$option /dev/full in the window: exit $status, stderr: $(head -c 300 "$work/full.err")"
  fi
done

# ---- The display server killed at the menu prompt: the run ends at once, its recordings
# complete.
SDL_AUDIODRIVER=dummy "$bin" --trace "$work/gone.jsonl" --wav "$work/gone.wav" \
  >/dev/null 2>"$work/gone.err" &
app_pid=$!
if ! wait_for_line "$work/gone.jsonl" '"for":"entry"' 60; then
  fail "the run for the display's end never reached the menu prompt: $(head -c 300 "$work/gone.err")"
else
  sleep 0.3
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  wait_exit 2
  status=$?
  frames=$(python3 -c 'import sys, wave; print(wave.open(sys.argv[1]).getnframes())' "$work/gone.wav" 2>&1)
  if [ $status -eq 1 ] && [ "$(lines "$work/gone.err" 'lost the connection to the display')" = 1 ] &&
    [ "$(lines "$work/gone.err" .)" = 1 ] && [ "${frames:-0}" -gt 48000 ] 2>/dev/null; then
    pass "the display server killed at the prompt: ended within 2 s, said once, exit 1, the WAV file whole ($frames samples)"
  else
    fail "the display server killed: exit $status (124: still running), WAV: $frames, stderr: $(head -c 300 "$work/gone.err")"
  fi
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "window faults test passed"
