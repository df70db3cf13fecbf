#!/usr/bin/env bash
# The Windows program started as from the Start menu or Explorer, under Wine on Xvfb: in a
# console of its own (desk_helper.c starts it so, as Windows does) it lets the console go, so
# that no console window stays behind the game's, and its window still plays; a bad settings
# file, or a run that fails once the console is gone, says so in a box. Started from a console
# that a shell shares, the console stays and no box opens. And a folder whose access list lets
# everyone make files in it is refused for the screens.
#   desk_test.sh SOURCE_DIR WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
out=$2
program=$out/dimmelborg.exe
. "$root/tests/windows/wine_lib.sh"
need_windows_program "$program"
. "$root/tests/e2e/window_lib.sh"
need_tools Xvfb xdotool
start_xvfb 161 169
trap 'stop_server; cleanup' EXIT
start_own_prefix "$out/wineprefix-desk"

helper=$work/desk_helper.exe
x86_64-w64-mingw32-gcc-posix -municode -O1 -o "$helper" "$root/tests/windows/desk_helper.c" ||
  { fail "the helper does not build"; exit 1; }
# Wine's own path for a file here.
win() { printf 'Z:%s' "${1//\//\\}"; }
exe=$(win "$program")
users=$(ls -d "$prefix"/drive_c/users/*/ | grep -v '/Public/$' | head -n 1)
settings=${users}AppData/Roaming/dimmelborg/dimmelborg.conf
rm -f "$settings"

# Runs the helper in the background: app_pid is its process, which ends with the program and
# takes on its exit status.
start() {
  "$root/tools/windows-run" "$prefix" "$helper" new-console "$1" >"$work/helper.out" \
    2>"$work/helper.err" </dev/null &
  app_pid=$!
}
# The id of a shown window whose whole name is $1, waited for up to $2 seconds while the
# program runs.
shown_window() {
  local end=$((SECONDS + $2)) id
  while [ $SECONDS -lt $end ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
# Wine's console window is named after the program it was opened for.
console_shown() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
# Plays the menu's way out through the window: 3, Enter, a key; the run's exit status.
leave_game() {
  focus_window "$1"
  xdotool type --delay 80 3
  xdotool key Return
  wait_for_line "$2" '"ev":"entry","text":" *3","result":3' 20 && sleep 1 && xdotool key space
  wait_exit 60
}
# Closes a message box with Enter; the run's exit status.
close_box() {
  focus_window "$1"
  xdotool key Return
  wait_exit 30
}
program_console='dimmelborg\.exe$'
shell_console='cmd\.exe$'

# ---- (a) As from the Start menu: the console goes, the window plays.
trace=$work/own.jsonl
start "$exe --trace $(win "$trace")"
if id=$(shown_window '^Dimmelborg$' 90) && wait_for_line "$trace" '"for":"entry"' 60; then
  sleep 1
  console_shown "$program_console" && fail "the program's own console window stays behind the game"
  leave_game "$id" "$trace"
  status=$?
  [ $status -eq 0 ] && ! console_shown "$program_console" &&
    pass "in a console of its own: no console window beside the game's, whose keys reach the menu" ||
    fail "in a console of its own: the way out through the menu ended with status $status"
else
  fail "in a console of its own: no window at the menu; $(head -c 300 "$work/helper.err")"
  wait_exit 1 >/dev/null
fi

# ---- (b) From a shell's console: it stays.
trace=$work/shared.jsonl
start "cmd /c $exe --trace $(win "$trace")"
if id=$(shown_window '^Dimmelborg$' 90) && wait_for_line "$trace" '"for":"entry"' 60; then
  console_shown "$shell_console" || fail "the shell's console window went"
  leave_game "$id" "$trace"
  status=$?
  [ $status -eq 0 ] && pass "from a shell's console: the console stays while the game plays" ||
    fail "from a shell's console: the way out ended with status $status"
else
  fail "from a shell's console: no window at the menu; $(head -c 300 "$work/helper.err")"
  wait_exit 1 >/dev/null
fi

# ---- (c) A bad settings file: in a box when nobody reads the console, not when a shell does.
mkdir -p "$(dirname "$settings")"
printf 'scale = 2\nvolume = loud\n' >"$settings"
start "$exe"
if box=$(shown_window '^Dimmelborg$' 60); then
  console_shown "$program_console" && fail "the console window stays behind the box"
  close_box "$box"
  status=$?
  [ $status -eq 2 ] && pass "a bad settings file, in a console of its own: a box, closed, status 2" ||
    fail "a bad settings file: after the box, status $status"
else
  fail "a bad settings file, in a console of its own: no box; $(head -c 300 "$work/helper.err")"
  wait_exit 1 >/dev/null
fi
start "cmd /c $exe"
box=$(shown_window '^Dimmelborg$' 30)
wait_exit 30
status=$?
[ -z "$box" ] && [ $status -eq 2 ] && pass "a bad settings file from a shell's console: no box, status 2" ||
  fail "a bad settings file from a shell's console: box '$box', status $status"
[ -n "$box" ] && xdotool windowfocus "$box" key Return 2>/dev/null
rm -f "$settings"

# What a window's run would have said in the console it let go: in a box when the run fails.
start "$exe --trace $(win "$work/no-such-folder/t.jsonl")"
if box=$(shown_window '^Dimmelborg$' 60); then
  close_box "$box"
  status=$?
  [ $status -eq 1 ] && pass "a run that cannot start, in a console of its own: a box, then status 1" ||
    fail "a run that cannot start: after the box, status $status"
else
  fail "a run that cannot start, in a console of its own: no box; $(head -c 300 "$work/helper.err")"
  wait_exit 1 >/dev/null
fi

# ---- (d) A folder everyone may make files in is refused for the screens; one of the user's
# own is not. Wine keeps what the helper grants as the folder's Unix mode.
mkdir -p "$work/own" "$work/open"
chmod 755 "$work/own" "$work/open"
kept=$("$root/tools/windows-run" "$prefix" "$helper" open-folder "$(win "$work/open")" 2>&1 | tr -d '\r')
if [ "$kept" != kept ]; then
  fail "Wine did not keep the access list the helper set: $kept"
else
  "$root/tools/windows-run" "$prefix" "$program" --headless --keys '3\r ' \
    --screens "$(win "$work/open")" >/dev/null 2>"$work/open.err"
  status=$?
  wanted="dimmelborg: cannot write into the screens directory $(win "$work/open"): another user may write into this folder"
  [ $status -eq 1 ] && [ "$(cat "$work/open.err")" = "$wanted" ] &&
    pass "a folder everyone may make files in is refused for the screens" ||
    fail "a folder open to everyone: status $status, $(head -c 300 "$work/open.err")"
  "$root/tools/windows-run" "$prefix" "$program" --headless --keys '3\r ' \
    --screens "$(win "$work/own")" >/dev/null 2>"$work/own.err"
  status=$?
  [ $status -eq 0 ] && ls "$work/own"/*.png >/dev/null 2>&1 &&
    pass "the user's own folder takes the screens" ||
    fail "the user's own folder: status $status, $(head -c 300 "$work/own.err")"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
