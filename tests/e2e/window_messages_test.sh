#!/usr/bin/env bash
# The window's titles in the user's language, under Xvfb: the sound and monitor keys say what
# they did in Swedish where the locale is Swedish, while the window's own name stays Dimmelborg.
# Usage: window_messages_test.sh path/to/dimmelborg. Exit 77 (skipped) only where Xvfb cannot start.
set -uo pipefail

bin=${1:?usage: window_messages_test.sh path/to/dimmelborg}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/window_lib.sh"

need_tools Xvfb xdotool xprop
start_xvfb 441 470

# The title as the window manager reads it (UTF-8); sets $title. False when it does not match
# PATTERN within five seconds.
wait_for_title() {
  local pattern=$1 end=$((SECONDS + 5))
  while [ $SECONDS -lt $end ]; do
    title=$(LC_ALL=C.UTF-8 xprop -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
    [[ $title =~ $pattern ]] && return 0
    sleep 0.05
  done
  return 1
}

LANGUAGE=sv LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy \
  "$bin" --scale 1 --trace "$work/run.jsonl" >"$work/run.out" 2>"$work/run.err" &
app_pid=$!
wait_for_count "$work/run.jsonl" '"for":"entry"' 1 60 ||
  { fail "the window run never reached the menu prompt: $(head -c 300 "$work/run.err")"; exit 1; }
id=
for _ in $(seq 100); do
  id=$(xdotool search --pid "$app_pid" 2>/dev/null | head -n 1)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { fail "no window"; exit 1; }
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
sleep 0.2

wait_for_title '^Dimmelborg$' && pass "the window is named Dimmelborg" ||
  fail "the window's name: '$title'"
xdotool key alt+Delete
wait_for_title '^Dimmelborg - ljudet av$' && pass "Alt+Del: $title" || fail "Alt+Del: '$title'"
xdotool key alt+Delete
wait_for_title '^Dimmelborg - ljudet på, volym 50$' && pass "Alt+Del again: $title" ||
  fail "Alt+Del again: '$title'"
xdotool key alt+Home
wait_for_title '^Dimmelborg - bildskärm: grön$' && pass "Alt+Home: $title" || fail "Alt+Home: '$title'"

kill -TERM "$app_pid"
wait_exit 20 || fail "exit $? after SIGTERM: $(head -c 300 "$work/run.err")"
[ $failures -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
