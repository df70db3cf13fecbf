#!/usr/bin/env bash
# The Windows program's screen form in Wine's console on a real terminal: tmux runs it (Wine's
# console then draws onto tmux's pane) and reads the screen. The menu as the native program
# draws it in a pane of the same size, its colours and cursor; keys typed (an edited entry, å
# and ä) reach the game; Ctrl+C is the break; the terminal is given back at the end, the trace
# whole.
#
# Wine's console on a terminal cannot show a change of the terminal's size (it keeps the size
# it started with and reports no event): that is played in Wine's console window on Xvfb, read
# back from inside the console (console_text.exe). Neither console sends the program an event
# when it is closed (Wine ends the process at once): that is not tried.
#   terminal_test.sh SOURCE_DIR NATIVE_BINARY WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
native=$2
out=$3
program=$out/dimmelborg.exe
. "$root/tests/windows/wine_lib.sh"
need_windows_program "$program"
command -v tmux >/dev/null 2>&1 || bash "$root/tools/install-deps" test >&2 || true
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed and could not be installed here" >&2
  exit 77
fi

# The work folder, fail and pass, Xvfb for the console window below.
. "$root/tests/e2e/window_lib.sh"
sock="dimwcon$$"
export LC_ALL=C.UTF-8
pane_wait=30  # Wine starts slower
. "$root/tests/e2e/tmux_lib.sh"
console_pid=
trap 'T kill-server 2>/dev/null; [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null; cleanup' EXIT

# start NAME PROGRAM ARGS...: the game in an 80x25 pane of its own, the terminal's settings
# recorded before and after, and the exit status; the pane stays a while for capture.
start() {
  local name=$1 run=$2
  shift 2
  mkdir -p "$work/$name"
  local cmd="cd $work/$name; stty -g > stty.before; $run --mute $*; "
  cmd+="echo \$? > status; stty -g > stty.after; sleep 120"
  T new-session -d -s "$name" -x 80 -y 25 "$cmd"
}
windows="$root/tools/windows-run $out/wineprefix $program"
cursor() { T display -p -t "$1" '#{cursor_x},#{cursor_y},#{cursor_flag}'; }

# ---- The menu as the native program draws it ----------------------------------------------------
start native "$native" --text=screen
start menu "$windows" --text=screen --trace trace.jsonl
# The prompt is the last of the menu to be drawn.
if wait_for native '^\? *$' && wait_for menu '^\? *$'; then
  screen native >"$work/native.txt"
  if [ "$(screen native)" = "$(screen menu)" ]; then
    pass "the menu drawn as the native program draws it"
  else
    fail "the menu differs from the native program's: $(diff <(screen native) <(screen menu) | head -n 8)"
  fi
  [ "$(cursor menu)" = "$(cursor native)" ] && pass "the cursor after the prompt, as natively" ||
    fail "cursor: $(cursor menu), natively $(cursor native)"
  T capture-pane -p -e -t menu | grep -q $'\e\[34m1\.STARTA' && pass "menu in blue" ||
    fail "menu not blue: $(T capture-pane -p -e -t menu | grep -m1 STARTA | cat -v)"

  # ---- Keys: an edited entry, then letters of the keyboard beyond ASCII ---------------------------
  # 12, two to the left, Del takes the 1, a 2 over the 2: the entry is 2, the info screen.
  T send-keys -t menu 1 2 Left Left Delete 2
  wait_for menu '^\? 2 *$' 10 && [ "$(T display -p -t menu '#{cursor_x}')" = 3 ] &&
    pass "edited entry on the screen" || fail "edited entry"
  T send-keys -t menu BSpace
  T send-keys -t menu -l 'åä'
  wait_for menu '^\? åä *$' 10 && pass "å and ä typed" || fail "å and ä not typed"
  T send-keys -t menu BSpace BSpace 2 Enter
  wait_for menu 'Info om spelet' 10 && pass "entry 2 gives the info screen" || fail "info screen"
  T send-keys -t menu ' '
  wait_for menu '^3\.AVSLUTA SPELET' 10

  # ---- The break: Ctrl+C, then any key; the terminal given back -----------------------------------
  T send-keys -t menu C-c
  wait_for menu 'Hit any key to return to system' 10 && pass "Ctrl+C breaks" || fail "no break"
  T send-keys -t menu x
  [ "$(wait_status menu)" = 0 ] && pass "break ends with status 0" || fail "break status"
  if [ -s "$work/menu/stty.after" ] && cmp -s "$work/menu/stty.before" "$work/menu/stty.after" &&
    [ "$(T display -p -t menu '#{cursor_flag}')" = 1 ]; then
    pass "the terminal given back: its settings as before, the cursor shown"
  else
    fail "terminal not given back: cursor $(cursor menu), settings $(cat "$work/menu/stty.before") -> $(cat "$work/menu/stty.after" 2>/dev/null)"
  fi
  # The break ends the program; the key that leaves its report is the trace's last wait.
  grep -q '"ev":"entry","text":"2","result":2' "$work/menu/trace.jsonl" &&
    grep -q '"ev":"end","code":' "$work/menu/trace.jsonl" &&
    python3 -c 'import json, sys; [json.loads(l) for l in open(sys.argv[1])]' "$work/menu/trace.jsonl" &&
    pass "the trace has the entry and the end, and is whole" ||
    fail "trace: $(tail -c 200 "$work/menu/trace.jsonl")"
else
  fail "the menu was not drawn"
fi

# ---- A change of the console's size, in Wine's console window on Xvfb ------------------------------
if [ $failures -gt 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
need_tools Xvfb xdotool
start_xvfb 131 139
# A prefix of this part's own: the Wine server's desktop process keeps the display it was
# started with, so this one's server runs only while this Xvfb does.
trap 'T kill-server 2>/dev/null; [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null; stop_server; cleanup' EXIT
start_own_prefix "$out/wineprefix-console"
mkdir -p "$work/resize"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
text=$work/resize/screen.txt
"$root/tools/windows-run" "$prefix" wineconsole cmd /c "start /b $(winpath "$out/console_text.exe") \
$(winpath "$text") $(winpath "$work/resize/stop") & $(winpath "$program") --text=screen --mute \
--trace $(winpath "$work/resize/trace.jsonl")" >/dev/null 2>&1 &
console_pid=$!
shows() {  # REGEX [SECONDS]: until the console's text shows it
  local i
  for ((i = 0; i < ${2:-30} * 10; i++)); do
    grep -qP -- "$1" "$text" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "--- the console did not show /$1/; it shows:" >&2
  cat "$text" >&2
  return 1
}
window=
for ((i = 0; i < 300; i++)); do
  window=$(xdotool search --name 'cmd\.exe' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -n "$window" ] && shows '^3\.AVSLUTA SPELET'; then
  # The lines below the last entry and the prompt come a moment later.
  for ((i = 0; i < 100; i++)); do
    [ "$(tail -n +2 "$text")" = "$(cat "$work/native.txt")" ] && break
    sleep 0.1
  done
  [ "$(tail -n +2 "$text")" = "$(cat "$work/native.txt")" ] &&
    pass "the menu in Wine's console window as natively" ||
    fail "the console window's menu differs: $(diff "$work/native.txt" <(tail -n +2 "$text") | head -n 6)"
  xdotool windowsize "$window" 480 400  # 60 columns
  shows '^The game needs a terminal of 80 columns' 10 && pass "narrowed: the game asks for 80 columns" ||
    fail "no message in a narrow console"
  xdotool windowsize "$window" 660 440
  shows '^3\.AVSLUTA SPELET' 10 && ! grep -q 'needs a terminal' "$text" &&
    pass "widened again: the menu drawn anew" || fail "the menu not drawn anew"
  xdotool key --window "$window" 3 Return 2>/dev/null
  shows 'HEJ DÅ' 10 && pass "keys typed in the console window reach the game" || fail "keys not typed"
  xdotool key --window "$window" space 2>/dev/null
  for ((i = 0; i < 200; i++)); do
    grep -q '"ev":"end"' "$work/resize/trace.jsonl" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '"ev":"end","code":0' "$work/resize/trace.jsonl" && pass "the game ends in order" ||
    fail "no end in the trace: $(tail -c 200 "$work/resize/trace.jsonl")"
else
  fail "the console window did not show the menu"
fi
touch "$work/resize/stop"
wait "$console_pid" 2>/dev/null
console_pid=

if [ $failures -gt 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "all passed"
