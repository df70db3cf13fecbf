#!/usr/bin/env bash
# The Windows program's window titles in Swedish under Wine on Xvfb, as the native window's: the
# sound and monitor keys say what they did in the user's language, through SDL's Windows video
# driver, while the window's own name stays Dimmelborg.
#   window_messages_test.sh SOURCE_DIR WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
out=$2
program=$out/dimmelborg.exe
. "$root/tests/windows/wine_lib.sh"
need_windows_program "$program"
. "$root/tests/e2e/window_lib.sh"
need_tools Xvfb xdotool xprop
start_xvfb 171 179
# A prefix of this test's own, whose server keeps this test's display.
trap 'stop_server; cleanup' EXIT
start_own_prefix "$out/wineprefix-messages"

# The title as the window manager reads it (UTF-8); sets $title. False when it does not match
# PATTERN within ten seconds.
wait_for_title() {
  local pattern=$1 end=$((SECONDS + 10))
  while [ $SECONDS -lt $end ]; do
    title=$(LC_ALL=C.UTF-8 xprop -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
    [[ $title =~ $pattern ]] && return 0
    sleep 0.1
  done
  return 1
}

unset LANGUAGE LC_ALL LC_MESSAGES
trace=$work/window.jsonl
LANG=sv_SE.UTF-8 SDL_AUDIODRIVER=dummy "$root/tools/windows-run" "$prefix" "$program" --scale 1 \
  --trace "$trace" >"$work/window.out" 2>"$work/window.err" </dev/null &
app_pid=$!
wait_for_count "$trace" '"for":"entry"' 1 90 ||
  { fail "the window never reached the menu prompt: $(head -c 300 "$work/window.err")"; exit 1; }
id=
for _ in $(seq 100); do
  id=$(xdotool search --name '^Dimmelborg' 2>/dev/null | head -n 1)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { fail "no window named Dimmelborg"; exit 1; }
focus_window "$id"

wait_for_title '^Dimmelborg$' && pass "the window is named Dimmelborg" ||
  fail "the window's name: '$title'"
xdotool key alt+Delete
wait_for_title '^Dimmelborg - ljudet av$' && pass "Alt+Del: $title" || fail "Alt+Del: '$title'"
xdotool key alt+Home
wait_for_title '^Dimmelborg - bildskärm: grön$' && pass "Alt+Home: $title" || fail "Alt+Home: '$title'"

# 3 and Enter, then a space for the farewell: the program ends by itself.
xdotool type --delay 80 3
xdotool key Return
wait_for_count "$trace" '"result":3' 1 20 && sleep 1 && xdotool key space
wait_exit 60 || fail "the farewell: exit $?; stderr: $(head -c 300 "$work/window.err")"
[ $failures -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "the Windows window's titles in Swedish: all passed"
