#!/usr/bin/env bash
# The text machine's sound: the winning run in the lines form, its transcript through a pipe,
# the sound recorded by SDL's disk audio driver and by --wav. The recordings hold the trace's
# tones at their pitches and exactly at their ticks, the trace holds the headless run's tones,
# and the interrupt from the terminal still breaks into the music while the device is open.
# In the screen form what the sound device's libraries write to standard error (the disk
# driver's notice) does not land on the screen; it is shown once the terminal is given back.
# With --mute no device opens.
# Usage: text_sound_test.sh path/to/dimmelborg
set -uo pipefail

bin=${1:?usage: text_sound_test.sh path/to/dimmelborg}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/window_lib.sh"
need_tools python3 tmux
# The audio libraries SDL loads keep allocations past the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

give_up() {
  fail "$*"
  [ -f "$work/text.err" ] && echo "program's stderr: $(grep -v '^CRITICAL' "$work/text.err" | head -c 500)" >&2
  exit 1
}

# Waits up to SECONDS until CONDITION (a command) holds while the program runs.
wait_until() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    "$@" && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

tones() { grep '"ev":"tone"' "$1" | sed 's/^{"t":[0-9]*,//'; }

# ---- The headless run: the trace to expect.
winning='1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x'
"$bin" --headless --keys "$winning" --trace "$work/headless.jsonl" >/dev/null 2>"$work/headless.err" ||
  give_up "the headless winning run failed: $(head -c 300 "$work/headless.err")"

# ---- The winning run in the lines form. The first key comes late enough for the device to
# close after the title music (the disk driver starts its file again at each opening).
trace=$work/text.jsonl
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" \
  "$bin" --text=lines --keys "{Wait 6}$winning" --trace "$trace" --wav "$work/sound.wav" \
  </dev/null > >(cat >"$work/transcript.txt") 2>"$work/text.err" &
app_pid=$!

title_over() { [ "$(count "$trace" '"ev":"speaker"')" -ge 1 ]; }
device_open() { [ "$(audio_threads)" -gt 0 ]; }
device_closed() { [ "$(audio_threads)" -eq 0 ]; }
wait_until 30 device_open || give_up "the sound device never opened for the title music"
pass "the sound device opens for the title music"
wait_until 30 title_over || give_up "the title music never ended"
if wait_until 5 device_closed; then
  pass "the sound device closes after the title music"
  cp "$work/sound.raw" "$work/title.raw"
else
  give_up "the sound device stays open after the title music"
fi
wait_exit 60
status=$?
[ $status -eq 0 ] || give_up "the lines form's winning run: exit $status"
pass "the lines form's winning run ends with status 0"
grep -q 'där finns alla spel som jag har gjort!' "$work/transcript.txt" ||
  fail "the transcript lacks the congratulation"

if [ "$(tones "$trace")" = "$(tones "$work/headless.jsonl")" ] && [ "$(tones "$trace" | wc -l)" -eq 110 ]; then
  pass "the 110 tone entries of the headless run"
else
  fail "the tone entries differ from the headless run's: $(diff <(tones "$trace") <(tones "$work/headless.jsonl") | head -c 400)"
fi
if python3 "$here/recorded_tones.py" "$trace" "$work/title.raw" "$work/sound.raw" >"$work/sound.log" 2>&1; then
  pass "the device: $(head -n 1 "$work/sound.log"): each at its pitch, length and tick"
  grep '^episode [0-9]*:' "$work/sound.log" | cut -c1-160
else
  fail "the device's sound: $(grep -v '^ok' "$work/sound.log" | head -n 12)"
fi
# The WAV file: its samples after the 44 bytes of its header, the whole run in one stream.
tail -c +45 "$work/sound.wav" >"$work/wav.raw"
if python3 "$here/recorded_tones.py" "$trace" "$work/wav.raw" >"$work/wav.log" 2>&1; then
  pass "the WAV file: $(head -n 1 "$work/wav.log")"
else
  fail "the WAV file's sound: $(grep -v '^ok' "$work/wav.log" | head -n 12)"
fi

# ---- An interrupt while the device plays the title: the break, as from the terminal.
trace=$work/break.jsonl
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/break.raw" \
  "$bin" --text=lines --trace "$trace" </dev/null >"$work/break.txt" 2>"$work/break.err" &
app_pid=$!
wait_until 30 device_open || give_up "the sound device never opened in the break run"
kill -INT "$app_pid"
wait_exit 20
status=$?
if [ $status -ne 124 ] && grep -q '\*Break\*' "$work/break.txt"; then
  pass "an interrupt during the title music is the break (status $status)"
else
  fail "an interrupt during the title music: status $status, transcript $(tail -c 200 "$work/break.txt")"
fi

# ---- The screen form in tmux, standard error on the terminal.
sock=dim-text-sound-$$
T() { tmux -u -L "$sock" "$@"; }
trap 'T kill-server 2>/dev/null; cleanup' EXIT
T new-session -d -x 80 -y 25 "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$work/screen.raw' '$bin' --text=screen; echo status=\$?; sleep 60"
app_pid=$(T list-panes -F '#{pane_pid}')
screen_raw_written() { [ -s "$work/screen.raw" ]; }
app_pid=$(pgrep -P "$app_pid" -x dimmelborg | head -n 1)
if [ -n "$app_pid" ] && wait_until 30 device_open && wait_until 10 screen_raw_written; then
  sleep 0.3
  during=$(T capture-pane -p)
  if grep -q 'Dimmelborg\|Dimmelborgs' <<<"$during" && ! grep -q CRITICAL <<<"$during"; then
    pass "the screen form shows the title, the disk driver's notice kept off it"
  else
    fail "the screen form during the title music: $(head -c 400 <<<"$during")"
  fi
  end=$((SECONDS + 30))
  while [ $SECONDS -lt $end ] && ! T capture-pane -p | grep -q 'status='; do
    T send-keys 3 Enter 2>/dev/null
    sleep 0.5
    T send-keys x 2>/dev/null
    sleep 0.5
  done
  after=$(T capture-pane -p)
  if grep -q 'status=0' <<<"$after" && grep -q 'CRITICAL: You are using the SDL disk' <<<"$after"; then
    pass "the notice is shown once the terminal is back"
  else
    fail "after the screen form: $(head -c 400 <<<"$after")"
  fi
else
  fail "the screen form's sound device never opened"
fi
T kill-server 2>/dev/null
app_pid=

# ---- Muted: the same timing, no device.
trace=$work/mute.jsonl
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/mute.raw" \
  "$bin" --text=lines --mute --trace "$trace" </dev/null >/dev/null 2>"$work/mute.err" &
app_pid=$!
wait_exit 30
status=$?
if [ $status -eq 3 ] && [ "$(count "$trace" '"ev":"tone"')" -eq 12 ] && [ ! -e "$work/mute.raw" ]; then
  pass "with --mute the title plays its 12 tone entries and no device opens"
else
  fail "with --mute: status $status, $(count "$trace" '"ev":"tone"') tone entries, device file $(ls "$work/mute.raw" 2>&1)"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "text sound test passed"
