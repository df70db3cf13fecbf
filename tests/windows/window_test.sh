#!/usr/bin/env bash
# The Windows program's window under Wine on Xvfb: the title and the menu drawn as the headless
# run draws them (a screenshot against the headless picture), keys typed with xdotool reach the
# menu and the info screen, and the title's tones, recorded by SDL's disk audio driver, come at
# their ticks within one sample; the Swedish layout's letters, AltGr and dead keys; Pause,
# Ctrl+Print Screen and Ctrl+Pause as the headless run takes them; full screen and back, the
# monitors; Ctrl+C, the window closed and the session's end each end the run in order.
#   window_test.sh SOURCE_DIR NATIVE_BINARY WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
native=$2
out=$3
program=$out/dimmelborg.exe
here=$(cd "$(dirname "$0")" && pwd)
. "$root/tests/windows/wine_lib.sh"
need_windows_program "$program"
. "$root/tests/e2e/window_lib.sh"
need_tools Xvfb xdotool setxkbmap import convert compare identify python3
start_xvfb 121 150
# A Swedish keyboard layout, from the start (Wine reads the layout when its server starts).
setxkbmap se || { fail "setxkbmap cannot set the Swedish layout"; exit 1; }
# A prefix of the window tests' own, made (the first time) and started on this display before
# the program's first run is timed.
trap 'stop_server; cleanup' EXIT
start_own_prefix "$out/wineprefix-window"
# Not a function: started in the background it is the program's own process (windows-run
# execs Wine, which becomes the program), so that signals and the window's pid reach it.
wine_run=("$root/tools/windows-run" "$prefix" "$program")

# "whole" when the WAV file's header counts all of it; else what it counts.
wav_state() {
  python3 -c 'import struct, sys
w = open(sys.argv[1], "rb").read()
riff, data = struct.unpack("<I", w[4:8])[0], struct.unpack("<I", w[40:44])[0]
print("whole" if riff == len(w) - 8 and data == len(w) - 44 else "RIFF %d, data %d, %d bytes" % (riff, data, len(w)))' \
    "$1" 2>&1
}

# ---- The headless picture of the menu, and the trace of its title music.
"$native" --headless --screens "$work/headless_screens" --trace "$work/headless.jsonl" \
  >/dev/null 2>"$work/headless.err"
ref=$(ls "$work/headless_screens"/*.png 2>/dev/null | tail -n 1)
[ -n "$ref" ] || { fail "the native headless run drew no screens"; exit 1; }

# ---- The window at the menu, its sound into the disk driver's file.
trace=$work/window.jsonl
# (SDL_DISKAUDIODELAY stays unset: SDL on Windows reads every variable into one buffer, and the
# delay's would stand in for the file's name.)
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" \
  "${wine_run[@]}" --scale 2 --trace "$trace" --screens "$work/window_screens" \
  >"$work/window.out" 2>"$work/window.err" </dev/null &
app_pid=$!
if ! wait_for_line "$trace" '"for":"entry"' 90; then
  fail "the window never reached the menu prompt; stderr: $(head -c 400 "$work/window.err")"
  exit 1
fi
id=
for _ in $(seq 100); do
  id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { fail "no window titled Dimmelborg"; exit 1; }
pass "the window opens and reaches the menu prompt"

# The title's tones: the device closes about a second after the music, and its file holds them.
sleep 3
cp "$work/sound.raw" "$work/title.raw" 2>/dev/null
grep -v '"ev":"entry"' "$trace" >"$work/title.jsonl"
if python3 "$root/tests/e2e/recorded_tones.py" "$work/title.jsonl" "$work/title.raw" \
    >"$work/tones.log" 2>&1; then
  pass "the title's tones: $(head -n 1 "$work/tones.log"), each at its pitch and tick"
else
  fail "the title's tones: $(grep -v '^ok' "$work/tones.log" | head -n 8)"
fi

# The window's picture: the headless menu at 4:3, not one row off.
convert "$ref" -filter point -resize '1280x800!' -filter triangle -resize '1280x960!' "$work/expected.png"
convert "$work/expected.png" -roll +0+38 "$work/misplaced.png"
shown= d_same= d_moved=
until_s=$((SECONDS + 15))
while [ -z "$shown" ] && [ $SECONDS -lt $until_s ]; do
  import -window "$id" "$work/shot.png" 2>/dev/null || { sleep 0.2; continue; }
  d_same=$(difference "$work/shot.png" "$work/expected.png")
  d_moved=$(difference "$work/shot.png" "$work/misplaced.png")
  awk -v s="$d_same" -v m="$d_moved" 'BEGIN { exit !(s < 0.02 && m > 4 * s && m > 0.02) }' && shown=1 ||
    sleep 0.2
done
if [ -n "$shown" ]; then
  pass "the window shows the headless menu (difference $d_same; one row lower $d_moved)"
else
  fail "the window's picture is not the headless one (difference $d_same, misplaced $d_moved)"
fi
cmp -s "$(ls "$work/window_screens"/*.png | tail -n 1)" "$ref" &&
  pass "the window run's last screen is the headless run's, byte for byte" ||
  fail "the window run's screens differ from the headless run's"

# ---- Alt+Ins: a screenshot of the menu in the user's Pictures folder (the prefix's own).
user_dir=$(ls -d "$prefix"/drive_c/users/*/AppData 2>/dev/null | grep -v /Public/ | head -n 1)
user_dir=${user_dir%/AppData}
rm -rf "$user_dir/Pictures/dimmelborg" "$user_dir/AppData/Roaming/dimmelborg"
focus_window "$id"
xdotool key alt+Insert
shot= saved=
for _ in $(seq 50); do  # until it is there and whole
  shot=$(ls "$user_dir"/Pictures/dimmelborg/*.png 2>/dev/null | head -n 1)
  if [ -n "$shot" ] && [ "$(identify -format '%wx%h' "$shot" 2>/dev/null)" = 1280x960 ] &&
    awk -v d="$(difference "$shot" "$work/expected.png")" 'BEGIN { exit !(d < 0.02) }'; then
    saved=1
    break
  fi
  sleep 0.1
done
if [ -n "$saved" ]; then
  pass "Alt+Ins: the menu saved in Pictures\\dimmelborg\\$(basename "$shot")"
else
  fail "Alt+Ins: no screenshot of the menu in $user_dir/Pictures/dimmelborg ($(ls "$user_dir/Pictures" 2>&1 | head -c 200))"
fi

# ---- Keys: 2 and Enter at the menu, the info screen; a space, back to the menu.
focus_window "$id"
xdotool type --delay 80 2
xdotool key Return
if wait_for_line "$trace" '"for":"pause","screen":\[" Info om spelet' 20; then
  pass "2 and Enter typed into the window: the info screen"
else
  fail "the keys did not reach the menu: $(grep '"ev":"entry"' "$trace" | head -c 300)"
fi
entries=$(grep -c '"ev":"wait","for":"entry"' "$trace")
xdotool key space
until_s=$((SECONDS + 20))
while [ "$(grep -c '"ev":"wait","for":"entry"' "$trace")" -le "$entries" ] && [ $SECONDS -lt $until_s ]; do
  sleep 0.1
done
if [ "$(grep -c '"ev":"wait","for":"entry"' "$trace")" -gt "$entries" ]; then
  pass "the space bar: back to the menu"
else
  fail "the space bar did not end the info screen"
fi
# 3 and Enter, then a space for the farewell: the program ends by itself, status 0.
xdotool type --delay 80 3
xdotool key Return
wait_for_line "$trace" '"ev":"entry","text":" *3","result":3' 20 && sleep 1 && xdotool key space
wait_exit 60
status=$?
[ $status -eq 0 ] && pass "3, Enter and a space: the farewell, exit 0" ||
  fail "the farewell: exit $status; stderr: $(head -c 300 "$work/window.err")"

# The remembered window, in %APPDATA%\dimmelborg\.
if [ -s "$user_dir/AppData/Roaming/dimmelborg/window.conf" ]; then
  pass "the window remembered in AppData\\Roaming\\dimmelborg\\window.conf"
else
  fail "no window.conf in $user_dir/AppData/Roaming/dimmelborg"
fi

# ---- Ctrl+C (Wine turns SIGINT into the console's Ctrl+C) is the break; closing the window
# then ends the run through its end sequence, the trace whole, status 0.
need_xlib_python
trace=$work/signals.jsonl
# A script's background job starts with SIGINT ignored, and Wine keeps it so: the program gets
# it as a process started from a console does.
SDL_AUDIODRIVER=dummy python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])' "${wine_run[@]}" --mute --trace "$trace" --wav "$work/signals.wav" \
  >"$work/signals.out" 2>"$work/signals.err" </dev/null &
app_pid=$!
if wait_for_line "$trace" '"for":"entry"' 90; then
  # å, ä, ö and AltGr's @ typed on the Swedish layout reach the prompt as those characters.
  id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)
  focus_window "$id"
  xdotool type --delay 100 'åäö@'
  xdotool key Return
  if wait_for_line "$trace" '"ev":"entry","text":"åäö@"' 15; then
    pass "å, ä, ö and @ (AltGr) typed on a Swedish layout reach the prompt"
  else
    fail "the Swedish letters: $(grep '"ev":"entry"' "$trace" | head -c 300)"
  fi
  # The layout's dead keys: with a letter the accented letter, with a space the accent alone
  # (the acute and the diaeresis have none in code page 437), as on Linux.
  xdotool key --delay 100 dead_acute e dead_grave space dead_circumflex space dead_diaeresis o \
    dead_tilde space Return
  if wait_for_line "$trace" '"ev":"entry","text":"é`^ö~"' 15; then
    pass "dead keys on a Swedish layout: é, \`, ^, ö and ~ reach the prompt"
  else
    fail "the dead keys: $(grep '"ev":"entry"' "$trace" | tail -n 1 | head -c 300)"
  fi
  kill -INT "$app_pid"
  if wait_for_line "$trace" '"for":"key"' 15 && wait_for_line "$work/signals.err" '\*Break\*' 5; then
    pass "Ctrl+C: the break, then the wait for a key"
  else
    fail "Ctrl+C did not break: $(tail -c 300 "$trace")"
  fi
  # As a window manager closes it: WM_DELETE_WINDOW to the window named Dimmelborg (Wine's
  # process has other windows of its own).
  id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)
  $xpython - "${id:-0}" >/dev/null 2>"$work/close.err" <<'PY' ||
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
protocols, delete = d.intern_atom("WM_PROTOCOLS"), d.intern_atom("WM_DELETE_WINDOW")
w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols,
                                          data=(32, [delete, X.CurrentTime, 0, 0, 0])),
             event_mask=X.NoEventMask)
d.flush()
PY
    fail "the window could not be closed: $(head -c 200 "$work/close.err")"
  wait_exit 30
  status=$?
  wav=$(wav_state "$work/signals.wav")
  if [ $status -eq 0 ] && [ "$(count "$trace" '"ev":"end"')" -eq 1 ] && [ -z "$(tail -c 1 "$trace")" ] &&
    [ "$wav" = whole ]; then
    pass "closing the window ends the run, its trace and WAV whole, exit 0"
  else
    fail "after closing the window: exit $status, the WAV $wav, the trace ends $(tail -c 200 "$trace")"
  fi
else
  fail "the second window run never reached the menu prompt"
fi

# ---- The run-time's keys as on Linux: Pause pauses and a key goes on, Ctrl+Print Screen turns
# the printer copy on and off, Ctrl+Pause breaks (Wine names it Ctrl+Num Lock in its scan code,
# the pause key). The key waits and their screens are the headless run's for the same keys, the
# printer bytes on standard output too. Full screen with Alt+Enter on the way, and back.
keys='{Pause}a{Ctrl+PrintScreen}2\r {Ctrl+PrintScreen}{Ctrl+Break}x'
# Types KEY, then waits for one more line matching PATTERN in the trace.
step() {
  local n
  n=$(count "$trace" "$2")
  xdotool key "$1"
  wait_for_count "$trace" "$2" $((n + 1)) 15 || { fail "nothing came of the key $1"; return 1; }
}
# Ends a run that a failed check left behind, so that the next run's window is the only one.
end_leftover() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  app_pid=
}
end_leftover
"$native" --headless --keys "$keys" --trace "$work/keys-headless.jsonl" \
  >"$work/keys-headless.out" 2>/dev/null
# The waits for keys and the entries, in order, their screens too: a wait begun again on the
# same screen once (a key script's key begins the wait again where a keyboard's need not).
key_waits() {
  grep -E '"for":"(entry|pause|paused|key)"|"ev":"(entry|end)"' "$1" | sed 's/^{"t":[0-9]*,//' | uniq
}
trace=$work/keys.jsonl
SDL_AUDIODRIVER=dummy "${wine_run[@]}" --mute --scale 1 --trace "$trace" \
  >"$work/keys.out" 2>"$work/keys.err" </dev/null &
app_pid=$!
if wait_for_line "$trace" '"for":"entry"' 90; then
  id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)
  focus_window "$id"
  # Full screen: the window covers the screen, the menu sharp at 4:3 between black bands.
  eval "$(xdotool getwindowgeometry --shell "$id")"
  window_before="${WIDTH}x${HEIGHT}+$X+$Y"
  xdotool key alt+Return
  full= d_sharp= d_smooth= bands=
  convert "$ref" -filter triangle -resize '1280x960!' "$work/smooth.png"
  until_s=$((SECONDS + 15))
  while [ -z "$full" ] && [ $SECONDS -lt $until_s ]; do
    sleep 0.3
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "${WIDTH}x${HEIGHT}+$X+$Y" = 1280x1024+0+0 ] || continue
    import -window root "$work/full.png" 2>/dev/null || continue
    convert "$work/full.png" -crop 1280x960+0+32 +repage "$work/full-picture.png"
    d_sharp=$(compare -metric RMSE "$work/full-picture.png" "$work/expected.png" null: 2>&1 |
      sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p')
    d_smooth=$(compare -metric RMSE "$work/full-picture.png" "$work/smooth.png" null: 2>&1 |
      sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p')
    bands=$(convert "$work/full.png" \( +clone -crop 1280x32+0+0 \) \( -clone 0 -crop 1280x32+0+992 \) \
      -delete 0 -append -format '%[fx:maxima]' info:)
    awk -v s="$d_sharp" -v m="$d_smooth" -v b="$bands" \
      'BEGIN { exit !(s != "" && s < 0.002 && m > 10 * s && b == 0) }' && full=1
  done
  if [ -n "$full" ]; then
    pass "Alt+Enter: full screen, 1280x1024, the menu sharp in the middle (difference $d_sharp; smoothed all over $d_smooth)"
  else
    fail "Alt+Enter: the window is ${WIDTH}x${HEIGHT}+$X+$Y; the picture's difference $d_sharp (smoothed $d_smooth), the bands' brightest $bands"
  fi
  xdotool key alt+Return
  back=
  for _ in $(seq 50); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "${WIDTH}x${HEIGHT}+$X+$Y" = "$window_before" ] && { back=1; break; }
    sleep 0.1
  done
  [ -n "$back" ] && pass "Alt+Enter again: the window as it was, $window_before" ||
    fail "out of full screen the window is ${WIDTH}x${HEIGHT}+$X+$Y, not $window_before"
  # Alt+Home cycles the monitors, each named in the title, back to colour.
  monitors=
  for kind in green amber white colour; do
    xdotool key alt+Home
    for _ in $(seq 50); do
      title=$(xdotool getwindowname "$id" 2>/dev/null)
      [ "$title" = "Dimmelborg - monitor: $kind" ] && break
      sleep 0.1
    done
    monitors+="${title#Dimmelborg - monitor: }; "
  done
  [ "$monitors" = "green; amber; white; colour; " ] && pass "Alt+Home: the monitors $monitors" ||
    fail "Alt+Home: the titles say $monitors"
  # The keys, each once what the one before did shows. What shows nothing goes in order before
  # the next key: the key that ends the pause (the entry's wait goes on), Ctrl+Print Screen.
  step Pause '"for":"paused"' && xdotool key a ctrl+Print && step 2 '"for":"entry"' &&
    step Return '"for":"pause"' && step space '"for":"entry"' && xdotool key ctrl+Print &&
    step ctrl+Pause '"for":"key"'
  # The final wait ended as Windows closes a window (its close button, taskkill): WM_CLOSE to
  # each of the process's top-level windows.
  "$root/tools/windows-run" "$prefix" taskkill /im dimmelborg.exe >/dev/null 2>&1
  wait_exit 30
  status=$?
  diff <(key_waits "$work/keys-headless.jsonl") <(key_waits "$trace") >"$work/keys.diff"
  if [ $status -eq 0 ] && [ ! -s "$work/keys.diff" ] && [ -z "$(tail -c 1 "$trace")" ]; then
    pass "Pause, a key, Ctrl+Print Screen, Ctrl+Pause: the headless run's $(key_waits "$trace" | wc -l) waits and entries; WM_CLOSE at the last: exit 0"
  else
    fail "the run-time's keys: exit $status; against the headless run: $(head -c 600 "$work/keys.diff")"
  fi
  cmp -s "$work/keys.out" "$work/keys-headless.out" &&
    pass "Ctrl+Print Screen: the printer copy is the headless run's, $(wc -c <"$work/keys.out") bytes" ||
    fail "the printer copy differs from the headless run's: $(cmp "$work/keys.out" "$work/keys-headless.out" 2>&1)"
  grep -q '\*Break\*' "$work/keys.err" || fail "Ctrl+Pause: no *Break* on standard error"
else
  fail "the keys' run never reached the menu prompt"
fi

# ---- The session's end (Wine's `wineboot --end-session` sends WM_QUERYENDSESSION, then
# WM_ENDSESSION, to the top-level windows, and no console event to a process with windows):
# the run ends in order, its trace, printer copy, WAV and last screen whole.
end_leftover
trace=$work/session.jsonl
SDL_AUDIODRIVER=dummy "${wine_run[@]}" --scale 1 --trace "$trace" --wav "$work/session.wav" \
  --screens "$work/session_screens" >"$work/session.out" 2>"$work/session.err" </dev/null &
app_pid=$!
if wait_for_line "$trace" '"for":"entry"' 90; then
  "$native" --headless --keys '{Ctrl+PrintScreen}2\r' --screens "$work/session_headless" \
    >"$work/session-headless.out" 2>/dev/null
  id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)
  focus_window "$id"
  if xdotool key ctrl+Print && step 2 '"for":"entry"' && step Return '"for":"pause"'; then
    "$root/tools/windows-run" "$prefix" wineboot --end-session >/dev/null 2>&1
    wait_exit 30
    status=$?
    wav=$(wav_state "$work/session.wav")
    if [ $status -eq 0 ] && [ "$(count "$trace" '"ev":"end","code":0')" -eq 1 ] &&
      [ -z "$(tail -c 1 "$trace")" ] && [ "$wav" = whole ]; then
      pass "the session's end: the run ends in order, exit 0, its trace and WAV whole"
    else
      fail "the session's end: exit $status, the WAV $wav, the trace ends $(tail -c 200 "$trace")"
    fi
    cmp -s "$work/session.out" "$work/session-headless.out" &&
      pass "the session's end: the printer copy whole, the headless run's $(wc -c <"$work/session.out") bytes" ||
      fail "the session's end: the printer copy differs: $(cmp "$work/session.out" "$work/session-headless.out" 2>&1)"
    cmp -s "$(ls "$work/session_screens"/*.png | tail -n 1)" "$(ls "$work/session_headless"/*.png | tail -n 1)" &&
      pass "the session's end: the last screen is the info screen, as the headless run draws it" ||
      fail "the session's end: the last screen is not the headless run's"
  else
    fail "the session's run: 2 and Enter did not bring the info screen"
  fi
else
  fail "the session's run never reached the menu prompt"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "Windows window test passed"
