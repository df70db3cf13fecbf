#!/usr/bin/env bash
# The Windows program's window under Wine on Xvfb: the title and the menu drawn as the headless
# run draws them (a screenshot against the headless picture), keys typed with xdotool reach the
# menu and the info screen, and the title's tones, recorded by SDL's disk audio driver, come at
# their ticks within one sample.
#   window_test.sh SOURCE_DIR NATIVE_BINARY WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
native=$2
out=$3
program=$out/dimmelborg.exe
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$program" ]; then
  echo "SKIPPED: no Windows build of the program (mingw-w64 or Wine missing?): $program" >&2
  exit 77
fi
. "$root/tests/e2e/window_lib.sh"
need_tools Xvfb xdotool setxkbmap import convert compare identify python3
start_xvfb 121 150
# A Swedish keyboard layout, from the start (Wine reads the layout when its server starts).
setxkbmap se || { fail "setxkbmap cannot set the Swedish layout"; exit 1; }
# A prefix of the window tests' own: the Wine server's desktop process keeps the display it
# was started with, so this one's server runs only while this test's Xvfb does.
prefix=$out/wineprefix-window
stop_server() { [ -d "$prefix" ] && WINEPREFIX=$(cd "$prefix" && pwd) /usr/lib/wine/wineserver -k 2>/dev/null; }
stop_server
trap 'stop_server; cleanup' EXIT
# Not a function: started in the background it is the program's own process (windows-run
# execs Wine, which becomes the program), so that signals and the window's pid reach it.
wine_run=("$root/tools/windows-run" "$prefix" "$program")
# Made (the first time) and started on this display before the program's first run is timed.
"$root/tools/windows-run" "$prefix" cmd /c exit >/dev/null 2>&1 ||
  { fail "Wine cannot start in $prefix"; exit 1; }

wait_for_line() {
  local file=$1 pattern=$2 seconds=$3
  local end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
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
xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus "$id" 2>/dev/null
sleep 0.3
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
xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus "$id" 2>/dev/null
sleep 0.3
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
os.execvp(sys.argv[1], sys.argv[1:])' "${wine_run[@]}" --mute --trace "$trace" \
  >"$work/signals.out" 2>"$work/signals.err" </dev/null &
app_pid=$!
if wait_for_line "$trace" '"for":"entry"' 90; then
  # å, ä, ö and AltGr's @ typed on the Swedish layout reach the prompt as those characters.
  id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus "$id" 2>/dev/null
  sleep 0.3
  xdotool type --delay 100 'åäö@'
  xdotool key Return
  if wait_for_line "$trace" '"ev":"entry","text":"åäö@"' 15; then
    pass "å, ä, ö and @ (AltGr) typed on a Swedish layout reach the prompt"
  else
    fail "the Swedish letters: $(grep '"ev":"entry"' "$trace" | head -c 300)"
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
  if [ $status -eq 0 ] && [ "$(count "$trace" '"ev":"end"')" -eq 1 ] && [ -z "$(tail -c 1 "$trace")" ]; then
    pass "closing the window ends the run, its trace whole, exit 0"
  else
    fail "after closing the window: exit $status, the trace ends $(tail -c 200 "$trace")"
  fi
else
  fail "the second window run never reached the menu prompt"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "Windows window test passed"
