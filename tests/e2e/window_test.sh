#!/usr/bin/env bash
# The real window, under Xvfb: it shows the same picture as the headless run (at 4:3), keys
# typed into it reach the program, Alt+Enter does not, SIGINT breaks and SIGTERM ends.
# Usage: window_test.sh path/to/dimmelborg. Exit 77 (skipped) only where Xvfb cannot start.
set -uo pipefail

bin=${1:?usage: window_test.sh path/to/dimmelborg}
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/window_lib.sh"

need_tools Xvfb xdotool import convert compare

# ---- No display: the screen cannot be set up, the program says so and ends with status 1;
# the line after the report says what happened and what to do, on standard error only.
DISPLAY= SDL_VIDEODRIVER=x11 timeout 30 "$bin" --mute </dev/null >"$work/nodisplay.out" 2>"$work/nodisplay.err"
status=$?
if [ $status -eq 1 ] && grep -q "Illegal function call" "$work/nodisplay.err"; then
  pass "without a display: Illegal function call, exit 1"
else
  fail "without a display: exit $status, stderr: $(head -c 300 "$work/nodisplay.err")"
fi
after_report=$(grep -A1 "^Illegal function call" "$work/nodisplay.err" | sed -n 2p)
if [ "$after_report" = "dimmelborg: the window cannot be opened: there is no display; dimmelborg --text plays in this terminal" ] &&
  ! grep -q "display" "$work/nodisplay.out"; then
  pass "without a display: the next line says so and points to --text"
else
  fail "without a display: the line after the report is '$after_report'"
fi

# ---- Xvfb
start_xvfb 91 120

# Starts the program in a window; its output goes to $work/NAME.*.
start_window() {
  local name=$1
  shift
  "$bin" "$@" --trace "$work/$name.jsonl" >"$work/$name.out" 2>"$work/$name.err" &
  app_pid=$!
}

find_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# ---- The picture: the menu, as the window shows it and as the headless run draws it.
# The sound device is SDL's dummy one, so the player's clock runs from the sound callback.
SDL_AUDIODRIVER=dummy start_window menu --scale 2 --screens "$work/window_screens"
if ! wait_for_line "$work/menu.jsonl" '"for":"entry"' 60; then
  fail "the window run never reached the menu prompt; stderr: $(head -c 300 "$work/menu.err")"
  exit 1
fi
if ! id=$(find_window); then
  fail "no window titled Dimmelborg"
  exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$id")"
if [ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 960 ]; then
  pass "window 1280x960 at --scale 2"
else
  fail "window is ${WIDTH}x${HEIGHT}, expected 1280x960"
fi

"$bin" --headless --screens "$work/headless_screens" >"$work/headless.out" 2>"$work/headless.err"
status=$?
ref=$(ls "$work/headless_screens"/*.png 2>/dev/null | tail -n 1)
if [ $status -ne 3 ] || [ -z "$ref" ]; then
  fail "headless run: exit $status (expected 3 at the menu prompt), no screens"
  exit 1
fi
# The window run recorded the same screens as the headless run.
wshot=$(ls "$work/window_screens"/*.png | head -n "$(ls "$work/headless_screens"/*.png | wc -l)" | tail -n 1)
ae=$(compare -metric AE "$wshot" "$ref" null: 2>&1)
[ "$ae" = 0 ] && pass "window run and headless run reach the same screen" || fail "screens differ in $ae pixels"

# The headless picture at the window's size: 4:3, whole-number scale first, then smooth.
convert "$ref" -filter point -resize '1280x800!' -filter triangle -resize '1280x960!' "$work/expected.png"
convert "$work/expected.png" -roll +0+38 "$work/misplaced.png"  # one text row lower
# The last change is drawn within a frame; a loaded machine may take longer: shoot until the
# picture is there, for up to 10 seconds.
shown= d_same= d_moved=
shoot_until=$((SECONDS + 10))
while [ -z "$shown" ] && [ $SECONDS -lt $shoot_until ]; do
  import -window "$id" "$work/shot.png" 2>/dev/null || { sleep 0.1; continue; }
  d_same=$(difference "$work/shot.png" "$work/expected.png")
  d_moved=$(difference "$work/shot.png" "$work/misplaced.png")
  awk -v s="$d_same" -v m="$d_moved" 'BEGIN { exit !(s < 0.02 && m > 4 * s && m > 0.02) }' && shown=1 ||
    sleep 0.1
done
echo "difference to the headless picture: $d_same; to it one row lower: $d_moved"
if [ -n "$shown" ]; then
  pass "the window shows the headless picture at 4:3"
else
  fail "the window's picture is not the headless one (difference $d_same, misplaced $d_moved)"
fi

# ---- Keys: Alt+Enter stays with the window; "3" and Enter reach the prompt (the farewell).
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
sleep 0.2
xdotool key alt+Return
sleep 0.5
if grep -q '"ev":"entry"' "$work/menu.jsonl"; then
  fail "Alt+Enter reached the program"
else
  pass "Alt+Enter does not reach the program"
fi
xdotool key alt+Return  # and back
sleep 0.5
xdotool windowfocus "$id" 2>/dev/null
xdotool type --delay 60 3
xdotool key Return
# The farewell waits for the space bar, then ends.
if wait_for_line "$work/menu.jsonl" '"for":"pause"' 20; then
  xdotool key space
fi
wait_exit 30
status=$?
if [ $status -eq 0 ] && grep -q '"ev":"entry","text":"3","result":3' "$work/menu.jsonl"; then
  pass "typed 3, Enter and the space bar: the farewell, exit 0"
else
  fail "typing into the window: exit $status; entries: $(grep '"ev":"entry"' "$work/menu.jsonl" | head -c 300)"
fi

# ---- Signals: SIGINT is Ctrl+Break (then the final key wait, in the window); SIGTERM ends.
start_window signals --mute --scale 1
if wait_for_line "$work/signals.jsonl" '"for":"entry"' 60; then
  kill -INT "$app_pid"
  if wait_for_line "$work/signals.jsonl" '"for":"key"' 10; then
    pass "SIGINT: the break, then the wait for a key"
  else
    fail "SIGINT did not break: $(tail -n 2 "$work/signals.jsonl" | head -c 300)"
  fi
  kill -TERM "$app_pid"
  wait_exit 10
  status=$?
  if [ $status -eq 0 ] && grep -q '"ev":"end","code":32781' "$work/signals.jsonl" &&
    grep -q '\*Break\*' "$work/signals.err" && grep -q 'Hit any key to return to system' "$work/signals.err"; then
    pass "SIGTERM during the final wait ends the program, exit 0"
  else
    fail "after SIGINT and SIGTERM: exit $status; stderr: $(head -c 300 "$work/signals.err")"
  fi
else
  fail "the second window run never reached the menu prompt"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "window test passed"
